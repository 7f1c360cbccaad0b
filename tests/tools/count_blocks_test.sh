#!/usr/bin/env bash
# The hook's count written out in firmware assembly (tools/count-blocks.awk). A
# count left in r11 where the chip reads memory, or taken from memory where r11
# is ahead of it, would lose or repeat the firmware's cycles; a load placed after
# a loop's label would start the count again at every pass.
set -euo pipefail
script="$1"
failures=0

# The script's output for `lines` (instructions separated by ";;", a leading tab
# added to each that is no label), without the closing .hidden directives, lines
# again joined by ";;".
rewrite() {
  printf '%s\n' "$1" | sed 's/;;/\n/g' | sed '/:$/!s/^/\t/' |
    awk -v cycles=9 -v counted="$2" -f "$script" | sed '/^\t\.hidden/d; s/^\t//' | paste -sd ';' - |
    sed 's/;/;;/g'
}

load='movq	kitBlockClock(%rip), %r11'
store='movq	%r11, kitBlockClock(%rip)'
count='addq	$9, %r11;;cmpq	kitBlockClock+8(%rip), %r11'

check() {
  local name="$1" lines="$2" expected="$3" got
  got=$(rewrite "$lines" 1)
  if [ "$got" != "$expected" ]; then
    printf '%s:\n  expected %s\n  got      %s\n' "$name" "$expected" "$got"
    failures=$((failures + 1))
  fi
}

check "the count is taken at the function's start, before the loop's label" \
  '.type	f, @function;;f:;;.LFB0:;;.cfi_startproc;;.L2:;;call	__sanitizer_cov_trace_pc@PLT;;jmp	.L2' \
  ".type	f, @function;;f:;;.LFB0:;;.cfi_startproc;;$load;;.L2:;;$count;;jb	.Lkit_block_1;;call	kitBlockStop;;.Lkit_block_1:;;jmp	.L2"
check "a call finds the count in memory and leaves it there" \
  'call	g@PLT;;call	*8(%rax)' \
  "$store;;call	g@PLT;;$load;;$store;;call	*8(%rax);;$load"
check "the tick and register reads take it in r11" \
  'call	HAL_GetTick@PLT;;call	_ZN5vchip12readRegisterERK16PlatformRegister' \
  'call	kitGetTickCounted;;call	kitReadRegisterCounted'
check "a return and a jump out of the function put it back, a jump inside does not" \
  'jmp	.L4;;jmp	g@PLT;;jmp	*%rax;;ret' \
  "jmp	.L4;;$store;;jmp	g@PLT;;$store;;jmp	*%rax;;$store;;ret"
check "a function that ends with its last block's hook counts it and returns" \
  'jmp	__sanitizer_cov_trace_pc@PLT' \
  "$count;;jb	.Lkit_block_1;;jmp	kitBlockStop;;.Lkit_block_1:;;$store;;ret"
check "an empty endless loop calls the hook's entry that counts in r11" \
  'call	__sanitizer_cov_trace_pc;;jmp	.L3' \
  'call	kitBlockHookCounted;;jmp	.L3'

# Code compiled without the hook passes unchanged; with the hook, it must leave r11 alone.
plain='call	__sanitizer_cov_trace_pc;;movq	%r11, %rax;;ret'
if [ "$(rewrite "$plain" 0)" != "$plain" ]; then
  echo "code kept without the count changed"
  failures=$((failures + 1))
fi
for refused in 'call	__sanitizer_cov_trace_pc@PLT|0' 'movq	%r11, %rax|1'; do
  if printf '\t%s\n' "${refused%|*}" | awk -v cycles=9 -v counted="${refused#*|}" -f "$script" >/dev/null 2>&1; then
    echo "not refused: ${refused%|*} (counted=${refused#*|})"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
