#!/usr/bin/env bash
# Counts the mutable variables of libraries as engine_state.sh finds them in
# the engine: objects in writable data sections (.data, .bss and the
# thread-local ones; .data.rel.ro holds constants), without the compiler's
# own (guard variables of function statics, the personality reference).
# Reports only: the total of each library and a count per object file (with
# -v every variable under its file); the status is 0 whatever the count.
# Usage: state_count.sh [-v] OBJDUMP LIBRARY...
#   e.g. tests/layers/state_count.sh objdump build/libkolpapp_kolp.a build/libkolpui_kolp.a build/libkolp_platform.a
set -u
verbose=0
if [ "${1:-}" = "-v" ]; then verbose=1; shift; fi
objdump=$1
shift
for library in "$@"; do
  "$objdump" -t -C "$library" | awk -v library="$(basename "$library")" -v verbose=$verbose '
    / file format / {
      object = $1; sub(/:$/, "", object)
      # Members of the same name (actions.cpp of several folders) apart.
      if (++seen[object] > 1) object = object " (" seen[object] ")"
      next
    }
    / O / && /[ \t]\.(data|bss|tdata|tbss)/ && !/\.data\.rel\.ro/ && !/DW\.ref\.__gxx_personality_v0/ && !/guard variable for/ {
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
