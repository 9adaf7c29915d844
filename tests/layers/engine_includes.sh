#!/usr/bin/env bash
# The engine sees only itself. Compiled as the engine library compiles its
# files (its one include directory, its definitions), every engine header
# compiles, and a file that includes a toolkit, platform or application
# header does not. No engine source reaches beyond engine/ by a relative
# path either.
# Usage: engine_includes.sh CXX SOURCE_DIR "INCLUDE_DIRS" "DEFINITIONS"
set -u
cxx=$1 source=$2 includes=$3 definitions=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(-std=c++20 -fsyntax-only)
for d in ${includes//;/ }; do flags+=("-I$d"); done
for d in ${definitions//;/ }; do flags+=("-D$d"); done
failed=0

probe="$work/all_headers.cpp"
(cd "$source" && find engine -name '*.h' | sort | sed 's/.*/#include "&"/') > "$probe"
if ! (cd "$work" && "$cxx" "${flags[@]}" "$probe" 2> "$work/log"); then
  echo "engine headers do not compile on their own:"; cat "$work/log"; failed=1
fi

for header in ui/object.h platform/memory.h app/core/log.h; do
  probe="$work/includes_${header//\//_}.cpp"
  printf '#include "engine/build.h"\n#include "%s"\n' "$header" > "$probe"
  if (cd "$work" && "$cxx" "${flags[@]}" "$probe" 2> "$work/log"); then
    echo "an engine file including $header compiles"; failed=1
  elif ! grep -qE "$header'?:? (No such file|file not found)" "$work/log"; then
    echo "an engine file including $header fails for another reason:"; cat "$work/log"; failed=1
  fi
done

outside=$(cd "$source" && grep -rn '#include "' engine | grep -v '#include "engine/')
if [ -n "$outside" ]; then
  echo "engine includes from outside engine/:"; echo "$outside"; failed=1
fi
exit $failed
