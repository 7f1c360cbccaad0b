#!/usr/bin/env bash
# The host core's guard against numbers written by hand (check-numbers.awk): an
# offset typed into the assembly, or into what a script prints, would outlive a
# change of the structures it points into, so the build must stop on it. The real
# sources pass; each planted number is refused, naming its line.
set -euo pipefail
checker="$1"
entries="$2"
shift 2
scripts=("$@")
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! awk -f "$checker" "$entries" || ! awk -v strings=1 -f "$checker" "${scripts[@]}"; then
  echo "the host core's own sources are refused"
  failures=$((failures + 1))
fi

# A wrong offset planted where the real file names a generated one.
sed 's/kitBlockClock+KIT_BLOCK_CLOCK_LIMIT(%rip)/kitBlockClock+16(%rip)/' "$entries" >"$scratch/planted.S"
if cmp -s "$entries" "$scratch/planted.S"; then
  echo "the planted offset found no place: the test needs a new one"
  failures=$((failures + 1))
elif awk -f "$checker" "$scratch/planted.S" 2>"$scratch/message"; then
  echo "a planted offset passes"
  failures=$((failures + 1))
elif ! grep -q 'planted.S:[0-9]*: a number written by hand' "$scratch/message"; then
  echo "the refusal names no line: $(cat "$scratch/message")"
  failures=$((failures + 1))
fi

# Lines of assembly: refused (1) or let through (0).
while IFS='|' read -r verdict mode line; do
  [ -n "$line" ] || continue
  printf '%s\n' "$line" >"$scratch/case"
  status=0
  awk -v strings="$mode" -f "$checker" "$scratch/case" 2>/dev/null || status=$?
  if [ "$status" != "$verdict" ]; then
    printf 'expected %s, got %s: %s\n' "$verdict" "$status" "$line"
    failures=$((failures + 1))
  fi
done <<'CASES'
1|0|    movq 8(%rdi), %rax
1|0|    addq $9, %rax
1|0|    .set KIT_SOMETHING, 64
0|0|    movq KIT_CORE_STACK(%rdi), %rax
0|0|1:  jb 1f
0|0|    movq $0, %rax
0|0|    cmpb $1, %al // 72 bytes in a comment
1|1|  print "\tmovq\t8(%rdi), %rax"
0|1|  print "\tmovq\tKIT_CORE_STACK(%rdi), %rax"
0|1|  count = 64  # a number the script computes with, not one it prints
CASES

[ "$failures" -eq 0 ] || exit 1
echo "check-numbers: all cases pass"
