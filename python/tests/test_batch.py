"""Selection by name, the batch Monte Carlo, pickling and the distributed
run, measurements and the reader's notes, against independent
computations: closed forms, direct analyses one sample at a time, numerical
differentiation of the response."""
import pickle

import numpy as np
import pytest

import kolp
from conftest import EXAMPLES

SC_LOWPASS = (EXAMPLES / "sc_lowpass.net").read_text()
SI_BIQUAD = (EXAMPLES / "si_biquad.net").read_text()
SI_MOSFET = kolp.Mosfet(proportional_capacitances=True, cgs=1e-9, cgd=0)
# Output node 5 sampled in phase 2 of an input sampled in phase 1.
PARTIAL = dict(kind="partial", input_phase=1, output_phase=2)


def si_biquad():
    return kolp.read_text(SI_BIQUAD, phases=2, mosfet=SI_MOSFET)


def lowpass_sensitivities(f, fs):
    """dLn H / dLn C of H = C1 z^(-1/2) / (C2 + C3 - C2 z^-1), by hand."""
    C1, C2, C3 = 1e-12, 10e-12, 1e-12
    zi = np.exp(-2j * np.pi * f / fs)
    d = C2 + C3 - C2 * zi
    return {"C1": 1.0 + 0j, "C2": -C2 * (1 - zi) / d, "C3": -C3 / d}


def test_sc_sensitivities_and_groups_by_name_match_the_closed_form():
    f = kolp.read_text(SC_LOWPASS).analyze(output_node=5)
    freqs = np.array([0.001, 0.02, 0.1, 0.3])
    for fk in freqs:
        S = f.sensitivities(fk, elements=["C1", "c2", "C3"], fs=1.0, **PARTIAL)
        want = lowpass_sensitivities(fk, 1.0)
        assert set(S) == set(want)
        for name in want:
            assert S[name] == pytest.approx(want[name], abs=1e-9)
    # Statistical: C1 and C3 in group a add first, C2 uncorrelated.
    gain, phase = f.deviations(freqs, groups={"a": ["C1", "C3"]}, selected=["C2"], fs=1.0, **PARTIAL)
    S = lowpass_sensitivities(freqs, 1.0)
    a = S["C1"] + S["C3"]
    np.testing.assert_allclose(gain, 8.685889638 * np.hypot(a.real, S["C2"].real), rtol=1e-9)
    np.testing.assert_allclose(phase, 57.29577951 * np.hypot(a.imag, S["C2"].imag), rtol=1e-9, atol=1e-12)
    # The older form, a letter per name, says the same.
    old, _ = f.deviations(freqs, groups={"C1": "a", "C3": "a"}, elements=["C1", "C2", "C3"], fs=1.0, **PARTIAL)
    np.testing.assert_array_equal(old, gain)


def test_nothing_selected_is_said_not_zero():
    f = kolp.read_text(SC_LOWPASS).analyze(output_node=5)
    for call in (lambda: f.deviations([0.1], fs=1.0), lambda: f.sensitivities(0.1, fs=1.0),
                 lambda: f.deviations([0.1], selected=[], fs=1.0)):
        with pytest.raises(kolp.ParameterError, match="No element selected for sensitivity"):
            call()
    with pytest.raises(kolp.ParameterError, match="Invalid group"):
        f.deviations([0.1], groups={"A": ["C1"]}, fs=1.0)
    with pytest.raises(kolp.ParameterError, match="No element C9"):
        f.deviations([0.1], groups={"a": ["C9"]}, fs=1.0)
    with pytest.raises(kolp.ParameterError, match="No element selected"):
        kolp.read_text(SC_LOWPASS).monte_carlo(2, sigma=0.01, freqs=[0.1], fs=1.0, output_node=5)


def test_sc_deviations_of_capacitors_named_match_a_monte_carlo():
    c = kolp.read_text(SC_LOWPASS)
    f = c.analyze(output_node=5)
    freqs = np.array([0.005, 0.02, 0.05, 0.1, 0.2, 0.4])
    sigma = 1e-3
    names = ["C1", "C2", "C3"]
    estimate = sigma * f.deviations(freqs, selected=names, fs=1.0)[0]
    run = c.monte_carlo(4000, sigma=sigma, seed=11, freqs=freqs, fs=1.0, elements=names, output_node=5)
    spread = kolp.gain_db(run["response"]).std(axis=0, ddof=1)
    np.testing.assert_allclose(spread, estimate, rtol=0.05)


def test_monte_carlo_rows_depend_on_the_seed_and_sample_only():
    c = si_biquad()
    freqs = np.linspace(0.01, 0.49, 7)
    args = dict(sigma=0.02, seed=5, freqs=freqs, fs=1.0, output_node=8)
    one = c.monte_carlo(60, threads=1, **args)
    for threads in (2, 5, 0):
        many = c.monte_carlo(60, threads=threads, **args)
        np.testing.assert_array_equal(many["response"], one["response"])
        np.testing.assert_array_equal(many["values"], one["values"])
    # Split into parts by start: the same rows.
    parts = [c.monte_carlo(n, start=s, threads=3, **args) for s, n in ((0, 25), (25, 35))]
    np.testing.assert_array_equal(np.vstack([p["response"] for p in parts]), one["response"])
    assert not np.array_equal(c.monte_carlo(60, **{**args, "seed": 6})["values"], one["values"])
    assert not one["failed"].any() and not one["inaccurate"].any()
    # A value drawn beyond what the reader takes fails its sample, not the run.
    wild = c.monte_carlo(200, sigma=1e70, seed=5, freqs=freqs, fs=1.0, output_node=8, threads=1000)
    assert wild["failed"].all() and np.isnan(wild["response"]).all()
    assert set(wild["messages"]) == {"Value out of range (its magnitude must be 0 or from 1E-60 to 1E+60)"}
    assert one["elements"] == [e["name"] for e in c.elements if e["kind"] == "transconductor"]


def test_monte_carlo_samples_are_analyses_of_their_values():
    c = si_biquad()
    freqs = np.array([0.02, 0.1, 0.3])
    run = c.monte_carlo(8, sigma=0.05, seed=1, freqs=freqs, fs=1.0, output_node=8, kind="partial",
                        input_phase=1, output_phase=2)
    for k in range(8):
        values = dict(zip(run["elements"], run["values"][k]))
        direct = c.with_values(values).analyze(output_node=8).frequency_response(
            freqs, fs=1.0, kind="partial", input_phase=1, output_phase=2)
        np.testing.assert_allclose(run["response"][k], direct, rtol=1e-12)
    # The deviates are standard normal: the drawn values' relative spread.
    big = c.monte_carlo(3000, sigma=0.1, seed=3, freqs=[], fs=1.0, output_node=8)
    nominal = np.array([e["value"] for e in c.elements if e["kind"] == "transconductor"])
    g = (big["values"] / nominal - 1) / 0.1
    assert abs(g.mean()) < 0.02 and abs(g.std() - 1) < 0.02
    assert abs(np.corrcoef(g[:, 0], g[:, 1])[0, 1]) < 0.05


def test_circuits_and_functions_pickle():
    c = si_biquad().with_values({"Gm_M4": 51e-6})
    back = pickle.loads(pickle.dumps(c))
    assert back.listing == c.listing and back.elements == c.elements and back.name == c.name
    f = c.analyze(output_node=8, radius=1.2)
    g = pickle.loads(pickle.dumps(f))
    freqs = np.array([0.01, 0.1])
    np.testing.assert_array_equal(g.frequency_response(freqs, fs=1.0), f.frequency_response(freqs, fs=1.0))
    np.testing.assert_array_equal(g.denominator, f.denominator)
    assert g.output_node == 8


def test_monte_carlo_on_a_local_cluster_equals_the_local_run():
    distributed = pytest.importorskip("distributed")
    c = si_biquad()
    freqs = np.array([0.05, 0.1, 0.2])
    args = dict(sigma=0.01, seed=2026, freqs=freqs, fs=1.0, output_node=8, threads=1)
    local = c.monte_carlo(40, **args)

    def part(circuit, start, n):
        return circuit.monte_carlo(n, start=start, **args)

    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        futures = [client.submit(part, c, s, 10) for s in range(0, 40, 10)]
        parts = client.gather(futures)
    np.testing.assert_array_equal(np.vstack([p["response"] for p in parts]), local["response"])


def test_measurements_against_the_response():
    f = si_biquad().analyze(output_node=8)
    fs = 1.0
    m = f.measure(fs=fs, band=(0.001, 0.05), delay=0.05)
    grid = np.linspace(0, 0.5, 200001)
    gain = kolp.gain_db(f.frequency_response(grid, fs=fs))
    assert m["dc_gain"] == pytest.approx(gain[0], abs=1e-9)
    assert m["peak_gain"] >= gain.max() - 1e-9 and m["peak_gain"] == pytest.approx(gain.max(), abs=1e-6)
    assert m["peak_frequency"] == pytest.approx(grid[gain.argmax()], abs=1e-5)
    level = m["peak_gain"] - 10 * np.log10(2)
    crossings = grid[np.nonzero(np.diff(np.sign(gain - level)))[0]]
    np.testing.assert_allclose(m["half_power_frequencies"], crossings, atol=1e-5)
    band = gain[(grid >= 0.001) & (grid <= 0.05)]
    assert m["band_gain"] == pytest.approx((band.min(), band.max()), abs=1e-6)
    assert m["ripple"] == pytest.approx(band.max() - band.min(), abs=1e-6)
    # tau = -d phase / d omega by a central difference of the response.
    h = 1e-6
    T = f.frequency_response([0.05 - h, 0.05 + h], fs=fs)
    assert m["group_delay"] == pytest.approx(-np.angle(T[1] / T[0]) / (2 * np.pi * 2 * h), rel=1e-6)
    poles = f.poles(fs=fs)
    pairs = [(f0, q) for f0, q, z in zip(poles.natural_frequency, poles.q, poles.z) if z.imag > 0]
    np.testing.assert_allclose(np.column_stack([m["pole_f0"], m["pole_q"]]), sorted(pairs), rtol=1e-9)
    assert m["log"][0] == "Measurements of N(8):"
    with pytest.raises(kolp.ParameterError, match="Invalid ripple band"):
        f.measure(fs=fs, band=(0.2, 0.1))


def test_reader_notes_come_as_warnings():
    with pytest.warns(kolp.NetlistWarning, match=r'line 2: "pF" ignored: .* write 1.25e-12'):
        c = kolp.read_text("3\nCIN 2 3 1.25 pF\nR1 3 0 1\n")
    assert c.elements[0]["value"] == 1.25
    assert c.listing[3].startswith('* line 2: "pF" ignored')


def test_measurements_of_the_sc_lowpass_match_its_textbook_function():
    f = kolp.read_text(SC_LOWPASS).analyze(output_node=5)
    fs = 1.0

    def H(freq):
        """C1/C2 z^(-1/2) / (1 + C3/C2 - z^-1) / P, times the hold of one phase."""
        theta = 2 * np.pi * np.asarray(freq, dtype=float) / fs
        x = theta / 2
        hold = np.where(x == 0, 1, (1 - np.exp(-1j * x)) / (1j * np.where(x == 0, 1, x)))
        return 0.1 * np.exp(-0.5j * theta) / (1.1 - np.exp(-1j * theta)) / 2 * hold

    m = f.measure(fs=fs, band=(0.001, 0.01), delay=0.02, **PARTIAL)
    gain = lambda freq: 20 * np.log10(np.abs(H(freq)))
    assert m["dc_gain"] == pytest.approx(gain(0.0), abs=1e-9)
    assert m["peak_frequency"] == 0 and m["peak_gain"] == pytest.approx(gain(0.0), abs=1e-9)
    # The half-power frequency of the textbook function, by bisection.
    low, high = 1e-6, 0.5
    for _ in range(100):
        mid = (low + high) / 2
        low, high = (mid, high) if gain(mid) > gain(0.0) - 10 * np.log10(2) else (low, mid)
    np.testing.assert_allclose(m["half_power_frequencies"], [low], rtol=1e-9)
    assert m["ripple"] == pytest.approx(gain(0.001) - gain(0.01), abs=1e-9)
    h = 1e-6
    delay = -np.angle(H(0.02 + h) / H(0.02 - h)) / (2 * np.pi * 2 * h)
    assert m["group_delay"] == pytest.approx(delay, rel=1e-7)
    assert len(m["pole_f0"]) == 0
