#!/usr/bin/env bash
# Counts the mutable variables of libraries as engine_state.sh finds them in
# the engine: objects in writable data sections (.data, .bss and the
# thread-local ones; .data.rel.ro holds constants), without the compiler's
# own (guard variables of function statics, the personality reference, the
# address sanitizer's markers) and
# the standard library's (the stream initialiser of <iostream>).
# Reports the total of each library and a count per object file (with -v
# every variable under its file). With --allow, a check: every variable must
# be one of the named process-wide places given (a regular expression on the
# name, e.g. 'processErrors'; '' allows none), else the status is 1.
# Usage: state_count.sh [-v] [--allow NAMES] OBJDUMP LIBRARY...
#   e.g. tests/layers/state_count.sh objdump build/libkolpapp_kolp.a build/libkolpui_kolp.a build/libkolp_platform.a
set -u
verbose=0 check=0 allowed=''
if [ "${1:-}" = "-v" ]; then verbose=1; shift; fi
if [ "${1:-}" = "--allow" ]; then check=1 verbose=1 allowed=$2; shift 2; fi
objdump=$1
shift
failed=0
for library in "$@"; do
  if [ $check = 1 ]; then
    unexpected=$("$objdump" -t -C "$library" | awk '/ O / && /[ \t]\.(data|bss|tdata|tbss)/ && !/\.data\.rel\.ro/ && !/DW\.ref\.__gxx_personality_v0/ && !/guard variable for/ && !/std::__ioinit/ && !/__odr_asan/ && !/___asan_gen/ {
        name = $0; sub(/^.*[ \t]0[0-9a-f]+[ \t]+/, "", name); print name }' |
      { if [ -n "$allowed" ]; then grep -vE "^((\(anonymous namespace\)::)?($allowed))$"; else cat; fi; })
    if [ -n "$unexpected" ]; then
      echo "mutable variables in $(basename "$library") (objects hold the state; only '${allowed}' may be process-wide):"
      echo "$unexpected" | sed 's/^/    /'
      failed=1
    fi
    continue
  fi
  "$objdump" -t -C "$library" | awk -v library="$(basename "$library")" -v verbose=$verbose '
    / file format / {
      object = $1; sub(/:$/, "", object)
      # Members of the same name (actions.cpp of several folders) apart.
      if (++seen[object] > 1) object = object " (" seen[object] ")"
      next
    }
    / O / && /[ \t]\.(data|bss|tdata|tbss)/ && !/\.data\.rel\.ro/ && !/DW\.ref\.__gxx_personality_v0/ && !/guard variable for/ && !/std::__ioinit/ && !/__odr_asan/ && !/___asan_gen/ {
      name = $0; sub(/^.*[ \t]0[0-9a-f]+[ \t]+/, "", name)
      count[object]++; total++
      if (verbose) names[object] = names[object] "    " name "\n"
    }
    END {
      for (o in count) {
        printf "  %4d  %s\n", count[o], o
        if (verbose) printf "%s", names[o]
      }
      printf "%6d  mutable variables in %s\n", total, library
    }' | if [ $verbose = 1 ]; then cat; else sort -k1,1nr; fi
done
exit $failed
