#!/usr/bin/env bash
# Runs one script case headless and compares what it printed with the expected file.
# usage: run_case.sh PROGRAM VARIANT CASE.script
# The compared text is standard output, then standard error with each line
# behind "stderr: ", then "[exit N]". KOLP_RECORD=1 rewrites the expected file.
set -u
program=$1 variant=$2 script=$3
dir=$(dirname "$script")
name=$(basename "$script" .script)
expected="$dir/$name.$variant.expected"
[ -f "$expected" ] || expected="$dir/$name.expected"
actual=$(mktemp)
trap 'rm -f "$actual" "$actual.err"' EXIT
cd "$dir" || exit 1
# A "# arguments:" line gives the command line after the script (a
# netlist, a graphics driver and mode).
arguments=$(sed -n 's/^# arguments:[ ]*//p' "$name.script" | head -n 1)
# shellcheck disable=SC2086
"$program" --script "$name.script" $arguments </dev/null >"$actual" 2>"$actual.err"
rc=$?
sed 's/^/stderr: /' "$actual.err" >>"$actual"
echo "[exit $rc]" >>"$actual"
if [ "${KOLP_RECORD:-0}" = 1 ]; then
  own="$name.$variant.expected"
  cp "$actual" "$own"
  programs=$(sed -n 's/^# programs:[ ]*//p' "$name.script" | head -n 1)
  [ -n "$programs" ] || programs="kolp kolpx kolps"
  same=1
  first=""
  for p in $programs; do
    [ -f "$name.$p.expected" ] || { same=0; break; }
    [ -z "$first" ] && first="$name.$p.expected"
    cmp -s "$first" "$name.$p.expected" || same=0
  done
  if [ "$same" = 1 ]; then
    cp "$first" "$name.expected"
    for p in $programs; do rm -f "$name.$p.expected"; done
  fi
  echo "recorded $own"
  exit 0
fi
if [ ! -f "$expected" ]; then
  echo "no expected file for $name ($variant); got:"
  cat "$actual"
  exit 1
fi
if ! diff -u "$expected" "$actual"; then
  echo "case $name ($variant) differs from $expected"
  exit 1
fi
