#!/usr/bin/env bash
# The hook's calls written out in firmware assembly (inline-hook.awk). A block
# left as a call would still be charged, only slower; a count that skipped the
# stop's compare would let an event pass unseen; a use of the hook the script does
# not know must fail the build rather than stay uncounted.
set -euo pipefail
script="$1"
failures=0

# The script's output for `lines` (instructions separated by ";;", a leading tab
# added to each that is no label), without the closing .hidden directives, lines
# again joined by ";;".
rewrite() {
  printf '%s\n' "$1" | sed 's/;;/\n/g' | sed '/:$/!s/^/\t/' |
    awk -f "$script" | sed '/^\t\.hidden/d; s/^\t//' | paste -sd ';' - | sed 's/;/;;/g'
}

count='movq	kitBlockClock(%rip), %rax;;addq	$KIT_CYCLES_PER_BASIC_BLOCK, %rax;;movq	%rax, kitBlockClock(%rip)'
count="$count;;addq	kitBlockClock+KIT_BLOCK_CLOCK_DIRECT(%rip), %rax;;cmpq	kitBlockClock+KIT_BLOCK_CLOCK_LIMIT(%rip), %rax"

while IFS='|' read -r name lines expected; do
  [ -n "$lines" ] || continue
  got=$(rewrite "$lines")
  expected="${expected//COUNT/$count}"
  if [ "$got" != "$expected" ]; then
    printf '%s:\n  expected %s\n  got      %s\n' "$name" "$expected" "$got"
    failures=$((failures + 1))
  fi
done <<'CASES'
a call through the PLT is counted in place|.L2:;;call	__sanitizer_cov_trace_pc@PLT;;jmp	.L2|.L2:;;COUNT;;jb	.Lkit_block_1;;call	kitBlockStop;;.Lkit_block_1:;;jmp	.L2
a direct call too|call	__sanitizer_cov_trace_pc;;call	__sanitizer_cov_trace_pc|COUNT;;jb	.Lkit_block_1;;call	kitBlockStop;;.Lkit_block_1:;;COUNT;;jb	.Lkit_block_2;;call	kitBlockStop;;.Lkit_block_2:
a function that ends with its last block's hook counts it and returns|jmp	__sanitizer_cov_trace_pc@PLT|COUNT;;jb	.Lkit_block_1;;jmp	kitBlockStop;;.Lkit_block_1:;;ret
an empty loop's call and other calls stay|call	kitLoopHook;;jmp	.L3;;call	g@PLT|call	kitLoopHook;;jmp	.L3;;call	g@PLT
CASES

for refused in 'leaq	__sanitizer_cov_trace_pc(%rip), %rax' 'call	*__sanitizer_cov_trace_pc@GOTPCREL(%rip)'; do
  if printf '\t%s\n' "$refused" | awk -f "$script" >/dev/null 2>&1; then
    echo "not refused: $refused"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "inline-hook: all cases as expected"
