#!/usr/bin/env bash
# No mutable state outside the objects a caller owns. The engine's libraries'
# object files hold nothing in writable data sections but what the compiler
# itself puts there, and the sources declare no namespace-scope or
# function-static variable that is not a constant.
# Usage: engine_state.sh OBJDUMP "LIBRARIES" SOURCE_DIR (libraries separated by semicolons)
set -u
objdump=$1 library=$2 source=$3
failed=0

# .data, .bss and thread-local sections; .data.rel.ro holds constants.
writable=$("$objdump" -t ${library//;/ } | awk '/ O / && /\.(data|bss|tdata|tbss)/ && !/\.data\.rel\.ro/ && !/DW\.ref\.__gxx_personality_v0/')
if [ -n "$writable" ]; then
  echo "mutable data in the engine library:"; echo "$writable"; failed=1
fi

cd "$source"
# Function statics and thread-locals that are not constants.
statics=$(grep -rnE '^\s+(static|thread_local)\s' engine --include='*.cpp' --include='*.h' |
  grep -vE '\s(static|thread_local)\s+(inline\s+)?(constexpr|const)\b' | grep -vE '^[^=;{]*\(')
# Namespace-scope variables start in the first column in this code's style.
globals=$(grep -rnE '^(extern\s+|static\s+|thread_local\s+)?[A-Za-z_][A-Za-z0-9_:<>,* &]*\s[*&]?[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])*\s*(=[^=].*|\{.*\})?;\s*(//.*)?$' \
  engine --include='*.cpp' --include='*.h' |
  grep -vE ':[0-9]+:(inline\s+)?(constexpr|const|using|typedef|return|struct|class|enum|namespace|template|friend|static_assert)\b' |
  grep -vE ':[0-9]+:[^=]*\(')
if [ -n "$statics$globals" ]; then
  echo "mutable variables in the engine sources:"; printf '%s\n%s\n' "$statics" "$globals" | grep -v '^$'; failed=1
fi
exit $failed
