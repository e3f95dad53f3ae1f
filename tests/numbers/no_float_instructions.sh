#!/bin/sh
# The number conversions run between engine operations, also on the emulation path: their
# object code must hold no x87 instruction and no SSE floating-point arithmetic or conversion.
# Arguments: the object files of the numbers library, every one of which is checked.
status=0
checked=0
for object in "$@"; do
  checked=$((checked + 1))
  found=$(objdump -d --no-show-raw-insn "$object" | awk -F'\t' 'NF >= 2 { split($2, word, " "); print word[1] }' |
    grep -E '^(f[a-z0-9]+|v?(add|sub|mul|div|sqrt|min|max|cmp|round|ucomi|comi)[a-z]*(ss|sd|ps|pd)|v?cvt[a-z0-9]+)$' | sort -u)
  if [ -n "$found" ]; then
    echo "$object: $found"
    status=1
  fi
done
[ "$checked" -gt 0 ] || { echo "no conversion objects given"; exit 1; }
exit $status
