"""A short run of the entry fuzzer in the plain build (CI runs it longer
under the sanitizers): every entry point reached, none failing."""
import fuzz_entries


def test_random_arguments_into_every_entry():
    calls, outcomes = fuzz_entries.run(3, 1)
    reached = {name for name, _ in outcomes}
    accepted = {name for (name, outcome) in outcomes if outcome == "ok"}
    assert len(reached) == len(fuzz_entries.entries(fuzz_entries.Subjects(None))) and calls > 1000
    # Every entry also took values it accepted, not only refusals.
    assert accepted == reached
