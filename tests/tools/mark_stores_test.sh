#!/usr/bin/env bash
# The marking of stores in firmware assembly (tools/mark-stores.awk): each line
# below is an instruction and whether it must get the mark before it. A store the
# mark misses would let the virtual chip skip a loop that changes the RAM.
set -euo pipefail
script="$1"
failures=0
while IFS='|' read -r expected instruction; do
  [ -n "$instruction" ] || continue
  output=$(printf '\t%s\n' "$instruction" | awk -f "$script")
  if grep -q 'kitRamTouched(%rip)' <<<"$output"; then got=marked; else got=plain; fi
  if [ "$got" != "$expected" ]; then
    echo "expected $expected, got $got: $instruction"
    failures=$((failures + 1))
  fi
done <<'CASES'
marked|movl	$1, counter(%rip)
marked|addq	$1, 8(%rdi)
marked|movb	%al, (%rdx,%rcx)
marked|movups	%xmm0, 16(%rax)
marked|incl	counter(%rip)
marked|setne	63(%rbx)
marked|popq	8(%rdi)
marked|xchgl	(%rdx), %eax
marked|lock cmpxchgl	%ecx, (%rdi)
marked|rep stosq
marked|rep;stosq
marked|movsb
marked|call	memset@PLT
marked|jmp	memcpy@PLT
marked|call	__memcpy_chk@PLT
marked|call	__asan_memset@PLT
marked|movl	%eax, %es:(%rdi)
marked|movl	%eax, counter
plain|movl	%eax, 8(%rsp)
plain|movq	%rax, (%rsp,%rcx,8)
plain|movl	(%rdi), %eax
plain|movl	$1, %eax
plain|cmpb	$0, 63(%rbx)
plain|testl	$1, (%rdi)
plain|btl	$3, (%rdi)
plain|leaq	8(%rdi), %rax
plain|nopw	0x0(%rax,%rax,1)
plain|pushq	8(%rdi)
plain|call	*8(%rbx)
plain|call	strlen@PLT
plain|call	_Z11softimPassedP9SoftTimer
plain|jmp	.L3
plain|jne	.L7
CASES
if [ "$failures" -ne 0 ]; then
  exit 1
fi
# A prefix on a line of its own keeps its instruction: the mark goes before both.
output=$(printf '\trep\n\tstosq\n' | awk -f "$script" | grep -v '\.hidden')
[ "$(printf '%s\n' "$output" | head -1)" = $'\tmovb\t$1, kitRamTouched(%rip)' ] || { echo "prefix split: $output"; exit 1; }
[ "$(printf '%s\n' "$output" | sed -n 2p)" = $'\trep' ] || { echo "prefix split: $output"; exit 1; }
echo "mark-stores: all cases as expected"
