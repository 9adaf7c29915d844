#!/usr/bin/env bash
# A layer sees only what it may include. Every file of the layer is
# preprocessed as its library compiles it (its include directories, its
# definitions), and every file it depends on, links and `..` resolved, must
# lie in what the layer may include; the layer's headers compile together.
# Then planted includes show that the fence holds: each one either does not
# compile or is caught reaching outside.
# Usage: layer_includes.sh CXX SOURCE_DIR "ALLOWED" "INCLUDE_DIRS" "DEFINITIONS" "FILES" "PROBES"
#   ALLOWED  paths under SOURCE_DIR, a directory with its trailing slash
#   FILES    the layer's sources and headers
#   PROBES   include texts that must not pass; @SOURCE@ stands for SOURCE_DIR
# Lists are separated by spaces or semicolons.
set -u
cxx=$1 source=$(realpath "$2") allowed=${3//;/ } includes=${4//;/ } definitions=${5//;/ }
files=${6//;/ } probes=${7//;/ }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(-std=c++20)
for d in $includes; do flags+=("-I$d"); done
for d in $definitions; do flags+=("-D$d"); done
failed=0

# The dependencies of a file that lie in the source tree but outside what the
# layer may include, one a line; status 2, the compiler's words in
# $work/log, when the file does not preprocess. Headers outside the source
# tree (the system's, the packages') are not the fence's business.
outside() {
  local file deps dep real relative a ok
  file=$(realpath "$1")
  deps=$(cd "$work" && "$cxx" "${flags[@]}" -x c++ -MM "$file" 2> "$work/log") || return 2
  deps=${deps#*:}
  deps=${deps//\\/ }
  for dep in $deps; do
    real=$(cd "$work" && realpath -m "$dep")
    [ "$real" = "$file" ] && continue
    case $real in "$source"/*) ;; *) continue ;; esac
    relative=${real#"$source"/}
    ok=0
    for a in $allowed; do
      case $a in
        */) [[ $relative == "$a"* ]] && ok=1 ;;
        *) [[ $relative == "$a" ]] && ok=1 ;;
      esac
    done
    [ $ok = 1 ] || echo "$relative"
  done
  return 0
}

headers="$work/all_headers.cpp"
: > "$headers"
for file in $files; do
  bad=$(outside "$file")
  status=$?
  if [ $status -ne 0 ]; then
    echo "${file#"$source"/} does not preprocess as its layer compiles it:"; cat "$work/log"; failed=1
  elif [ -n "$bad" ]; then
    echo "${file#"$source"/} depends on files outside its layer:"; printf '  %s\n' $bad; failed=1
  fi
  case $file in *.h) printf '#include "%s"\n' "$file" >> "$headers" ;; esac
done
if [ -s "$headers" ] && ! (cd "$work" && "$cxx" "${flags[@]}" -fsyntax-only "$headers" 2> "$work/log"); then
  echo "the layer's headers do not compile on their own:"; cat "$work/log"; failed=1
fi

count=0
for probe in $probes; do
  count=$((count + 1))
  probe=${probe//@SOURCE@/$source}
  file="$work/probe_$count.cpp"
  printf '#include "%s"\n' "$probe" > "$file"
  bad=$(outside "$file")
  status=$?
  if [ $status -ne 0 ]; then
    if ! grep -qE "(No such file|file not found)" "$work/log"; then
      echo "a file including $probe fails for another reason than the fence:"; cat "$work/log"; failed=1
    fi
  elif [ -z "$bad" ]; then
    echo "a file of the layer including $probe passes the fence"; failed=1
  fi
done
if [ "$count" -eq 0 ]; then
  echo "no planted include shows that the fence holds"; failed=1
fi
exit $failed
