#!/usr/bin/env bash
# Runs every fuzz target of a KOLP_FUZZ build for the given number of
# seconds each, one after the other, and fails on the first finding.
# usage: tests/fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# The corpus each run grows is kept in BUILD_DIR/fuzz-corpus/<target>, so a
# later run goes on from it; the seeds in tests/fuzz/corpus are only read.
# A finding is written to BUILD_DIR/fuzz-findings/ and its log shown.
# KOLP_FUZZ_SEED fixes the fuzzer's seed (1 by default, so a run can be
# repeated; 0 lets the fuzzer choose one).
set -u
# The build directory as an absolute path: a target may work in a scratch
# directory of its own.
build=$(cd "$1" && pwd) seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/tests/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi
mkdir -p "$build/fuzz-findings"
status=0
for target in "${targets[@]}"; do
  seeds=${target#fuzz_}
  seeds=${seeds%_*}
  corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus"
  log="$build/fuzz-findings/$target.log"
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -seed="${KOLP_FUZZ_SEED:-1}" -artifact_prefix="$build/fuzz-findings/$target-" "$corpus" "$here/corpus/$seeds" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "$target: ${runs:-?} executions, exit $rc"
  if [ $rc -ne 0 ]; then
    tail -n 60 "$log"
    status=1
  fi
done
exit $status
