#!/bin/bash
# A headless run loads no window library: the program starts without SDL
# and what it pulls in, which only a window needs.
# Usage: headless_libraries.sh PROGRAM
set -u
program=$1
directory=$(mktemp -d)
trap 'rm -rf "$directory"' EXIT
: > "$directory/empty.kls"
loaded=$(cd "$directory" && LD_DEBUG=libs "$program" --script empty.kls 2>&1 >/dev/null | grep 'calling init:')
if ! grep -q 'libc\.so' <<<"$loaded"; then
  echo "the dynamic loader did not list the libraries (LD_DEBUG=libs)"
  exit 1
fi
if grep -qiE 'sdl|libX|wayland|pulse|asound' <<<"$loaded"; then
  echo "a headless run loaded window libraries:"
  grep -iE 'sdl|libX|wayland|pulse|asound' <<<"$loaded"
  exit 1
fi
exit 0
