#!/bin/bash
# The engine has one factorisation: none of the functions of the tests'
# dense reference solver is defined in the engine's library, under any
# namespace. The names are the reference's own, from its object files, so a
# dense solve copied back into the engine is found whatever file holds it.
# Usage: one_factorisation.sh NM LIBRARY "REFERENCE_OBJECTS" (objects separated by semicolons)
set -u
nm=$1 library=$2 objects=$3

# Defined functions by name, without the parameter list and clone
# suffixes, and without an anonymous namespace.
functions() {
  "$nm" -C --defined-only "$@" 2>/dev/null | awk '$2 ~ /^[TtWw]$/ { $1 = ""; $2 = ""; print }' |
    sed -E 's/^ +//; s/ \[clone [^]]*\]//g; s/\(.*$//; s/\(anonymous namespace\):://g' |
    grep -v -e '^_' -e '^$' | sort -u
}

# The reference's own functions (the inline steps it shares with the engine
# are not its own), as the engine would name them.
reference=$(functions ${objects//;/ } | sed -n 's/^reference:://p' | sort -u)
if ! grep -qx 'solveEquilibrated' <<<"$reference"; then
  echo "the reference's objects name no dense solve: nothing to compare"
  exit 1
fi
found=$(comm -12 <(echo "$reference") <(functions "$library"))
if [ -n "$found" ]; then
  echo "the engine defines functions of the dense reference solver:"
  echo "$found"
  exit 1
fi
exit 0
