#!/usr/bin/env bash
# Compiler launcher for firmware objects in host builds (HostCore.cmake):
#   firmware-object.sh [--accelerated CONSTANTS_DIR] OBJCOPY -- COMPILER ARGS...
# It compiles to assembly, gives every empty endless loop a call to the hook,
# assembles, and moves the object's writable data into two sections of its own.
# With the accelerator (GCC on x86-64) it also marks the stores that may reach the
# firmware's RAM (mark-stores.awk) and writes the hook's calls out in place
# (inline-hook.awk), with the offsets and cycles of host_core_constants.s.
#
# The loops: the compilers call the hook at the start of every basic block that
# holds anything, so `for (;;) {}` (one empty block jumping to itself) would run
# without it, taking no virtual time and never letting the chip see it. With a call
# of kitLoopHook it becomes `call kitLoopHook; jmp back` (x86-64) or
# `bl kitLoopHook; b back` (AArch64), which the chip recognises as a loop nothing
# can end (code_location.cpp). Such a loop never returns, so the link register
# the AArch64 call overwrites is never used again.
#
# The sections, kit_fw_data and kit_fw_bss: the virtual chip gives the firmware
# the RAM it has after a reset, .data as loaded and .bss zeroed, at every power-on
# of a new chip, and compares it when it looks for idle passes that repeat.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
constants=""
if [ "${1:-}" = "--accelerated" ]; then
  constants="$2"
  shift 2
fi
objcopy="$1"
[ "${2:-}" = "--" ] || { echo "firmware-object.sh: usage: [--accelerated DIR] OBJCOPY -- COMPILER ARGS..." >&2; exit 2; }
shift 2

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

# Labels (a comment may follow), then only directives and comments, then a jump to
# one of those labels: an empty loop.
loops() {
  awk '
    /^[^\t #][^ \t]*:([ \t]*#.*)?$/ { label = $0; sub(/:.*/, "", label); pending[label] = 1; print; next }
    /^\t\./ || /^[ \t]*#/ || /^[ \t]*(\/\/.*)?$/ { print; next }
    /^\tjmp\t/ && ($2 in pending) { print "\tcall\tkitLoopHook" }
    /^\tb\t/ && ($2 in pending) { print "\tbl\tkitLoopHook" }
    { split("", pending); print }
  ' "$1"
}

# libFuzzer defines the compiler's name for the hook itself: a fuzz build's objects
# call the chip's hook by its own name.
fuzzing=0
for argument in "${arguments[@]}"; do
  case "$argument" in -fsanitize=fuzzer-no-link*) fuzzing=1 ;; esac
done
own_hook() {
  if [ "$fuzzing" = 1 ]; then
    sed -E 's/^(\t(callq?|jmp|bl|b)\t)__sanitizer_cov_trace_pc(@PLT)?$/\1kitBlockHook/'
  else
    cat
  fi
}

rewritten="$output.hooked.s"
if [ -n "$constants" ]; then
  loops "$assembly" | awk -f "$here/mark-stores.awk" | awk -f "$here/inline-hook.awk" > "$rewritten"
  "${arguments[0]}" -c "-Wa,-I$constants" "$rewritten" -o "$output"
else
  loops "$assembly" | own_hook > "$rewritten"
  "${arguments[0]}" -c "$rewritten" -o "$output"
fi
rm -f "$assembly" "$rewritten"

"$objcopy" \
  --rename-section .data=kit_fw_data \
  --rename-section .data.rel=kit_fw_data \
  --rename-section .data.rel.local=kit_fw_data \
  --rename-section .bss=kit_fw_bss \
  "$output"
