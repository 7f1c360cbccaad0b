#!/usr/bin/env bash
# Compiler launcher for firmware objects in host builds. After compiling, it moves
# the object's writable data into two sections of their own, kit_fw_data and
# kit_fw_bss, so that the virtual chip can give the firmware the RAM it has after
# a reset: .data as loaded, .bss zeroed, at every power-on of a new chip.
set -euo pipefail
"$@"
output=""
previous=""
for argument in "$@"; do
  [ "$previous" = "-o" ] && output="$argument"
  previous="$argument"
done
[ -n "$output" ] || exit 0
objcopy \
  --rename-section .data=kit_fw_data \
  --rename-section .data.rel=kit_fw_data \
  --rename-section .data.rel.local=kit_fw_data \
  --rename-section .bss=kit_fw_bss \
  "$output"
