#!/usr/bin/env bash
# Compiler launcher for firmware objects in host builds. It compiles to assembly,
# gives every empty endless loop a call to the basic-block hook, marks the stores
# that may reach the firmware's RAM, writes the other calls of the hook out in
# place, assembles, and moves the object's writable data into two sections of
# their own.
#
# The hook: GCC's -fsanitize-coverage=trace-pc calls it at the start of every basic
# block that holds anything, so `for (;;) {}` (one empty block jumping to itself)
# would run without it, taking no virtual time and never letting the chip see it.
# With the call it becomes `call hook; jmp back`, which the chip recognises as a
# loop nothing can end (platform/vchip/src/code_location.cpp).
#
# The compiler's own calls of the hook are then written out in place, the hook's
# count kept in r11 (tools/count-blocks.awk): firmware objects are compiled with
# -ffixed-r11, and one compiled with the hook but without it is refused.
#
# The marks (tools/mark-stores.awk): a store first sets a flag that the virtual
# chip clears, and where the stack pointer may rise its highest value is kept, so
# that the chip compares the firmware's memory only when it may have changed.
#
# The sections, kit_fw_data and kit_fw_bss: the virtual chip gives the firmware
# the RAM it has after a reset, .data as loaded and .bss zeroed, at every power-on
# of a new chip, and compares it when it looks for idle passes that repeat.
set -euo pipefail
arguments=("$@")
output=""
source=""
for ((i = 0; i + 1 < ${#arguments[@]}; i++)); do
  case "${arguments[i]}" in
    -o) output="${arguments[i + 1]}" ;;
    -c) source="${arguments[i + 1]}" ;;
  esac
done
[ -n "$output" ] && [ -n "$source" ] || exec "$@"

assembly="$output.s"
to_assembly=()
for ((i = 0; i < ${#arguments[@]}; i++)); do
  case "${arguments[i]}" in
    -c) to_assembly+=(-S) ;;
    -o) to_assembly+=(-o "$assembly"); i=$((i + 1)) ;;
    *) to_assembly+=("${arguments[i]}") ;;
  esac
done
"${to_assembly[@]}"

tools="$(dirname "$0")"
# Code compiled to leave r11 alone keeps the hook's count there (count-blocks.awk).
# The fuzz build's clang has no such option: its code counts in memory instead.
counted=0
in_memory=0
for argument in "${arguments[@]}"; do
  if [ "$argument" = "-ffixed-r11" ]; then counted=1; fi
  case "$argument" in -fsanitize=fuzzer-no-link*) in_memory=1 ;; esac
done
cycles=$(sed -n 's/^inline constexpr std::uint64_t kCyclesPerBasicBlock = \([0-9][0-9]*\);$/\1/p' \
  "$tools/../platform/vchip/include/vchip/cost_model.h")
[ -n "$cycles" ] || { echo "firmware-object.sh: no kCyclesPerBasicBlock in vchip/cost_model.h" >&2; exit 1; }

# Labels, then only directives, then a jump to one of those labels: an empty loop.
# Its call keeps the plain form, which the counts below leave as a call. (Clang
# writes a comment after some labels.)
awk '
  /^[^\t #][^ \t]*:([ \t]+#.*)?$/ { pending[substr($1, 1, index($1, ":") - 1)] = 1; print; next }
  /^\t\./ || /^#/ || /^[ \t]*$/ { print; next }
  /^\tjmp\t/ && ($2 in pending) { print "\tcall\t__sanitizer_cov_trace_pc" }
  { split("", pending); print }
' "$assembly" | awk -f "$tools/mark-stores.awk" |
  awk -v cycles="$cycles" -v counted="$counted" -v in_memory="$in_memory" -f "$tools/count-blocks.awk" > "$output.hooked.s"
"${arguments[0]}" -c "$output.hooked.s" -o "$output"
rm -f "$assembly" "$output.hooked.s"

objcopy \
  --rename-section .data=kit_fw_data \
  --rename-section .data.rel=kit_fw_data \
  --rename-section .data.rel.local=kit_fw_data \
  --rename-section .bss=kit_fw_bss \
  "$output"
