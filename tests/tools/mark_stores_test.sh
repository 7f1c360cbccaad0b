#!/usr/bin/env bash
# The marks in firmware assembly (mark-stores.awk). A store the marks miss,
# or a rise of the stack pointer they do not see, would let the virtual chip skip
# a loop that changed the firmware's memory; a mark that changes the flags where
# code may read them would change what the firmware does.
set -euo pipefail
script="$1"
failures=0

# The marks the script puts around `lines` (instructions separated by ";;"), in
# order: ram, stack, peak (flags changed), saved-peak (flags saved, first word),
# far-peak (flags saved, second word).
marks_of() {
  printf '%s\n' "$1" | sed 's/;;/\n/g' | sed 's/^/\t/' | awk -f "$script" | awk '
    /kitRamTouched\(%rip\)/ { out = out sep "ram"; sep = "," }
    /kitStackTouched\(%rip\)/ { out = out sep "stack"; sep = "," }
    /^\tpushfq$/ { saved = 1 }
    /^\tcmpq\t%rsp, kitStackPeak\(%rip\)/ { out = out sep (saved ? "saved-peak" : "peak"); sep = ","; saved = 0 }
    /^\tcmpq\t%rsp, kitStackPeak\+KIT_STACK_PEAK_PLUS16\(/ { out = out sep (saved ? "far-peak" : "peak-8"); sep = ","; saved = 0 }
    END { print out == "" ? "none" : out }'
}

while IFS='|' read -r expected lines; do
  [ -n "$lines" ] || continue
  got=$(marks_of "$lines")
  if [ "$got" != "$expected" ]; then
    echo "expected $expected, got $got: $lines"
    failures=$((failures + 1))
  fi
done <<'CASES'
ram|movl	$1, counter(%rip)
ram|addq	$1, 8(%rdi)
ram|movb	%al, (%rdx,%rcx)
ram|movups	%xmm0, 16(%rax)
ram|incl	counter(%rip)
ram|setne	63(%rbx)
ram,peak|popq	8(%rdi);;ret
ram|xchgl	(%rdx), %eax
ram|lock cmpxchgl	%ecx, (%rdi)
ram|rep stosq
ram|rep;stosq
ram|movsb
ram|call	memset@PLT
ram,peak|jmp	memcpy@PLT
ram|call	__memcpy_chk@PLT
ram|call	__asan_memset@PLT
ram|movl	%eax, %es:(%rdi)
ram|movl	%eax, counter
stack|movl	%eax, 8(%rsp)
stack|movq	%rax, (%rsp,%rcx,8)
stack|xchgq	%rax, 16(%rsp)
none|movl	(%rdi), %eax
none|movl	8(%rsp), %eax
none|movl	$1, %eax
none|cmpb	$0, 63(%rbx)
none|testl	$1, (%rdi)
none|btl	$3, (%rdi)
none|leaq	8(%rdi), %rax
none|nopw	0x0(%rax,%rax,1)
none|pushq	8(%rdi)
none|call	*8(%rbx)
none|call	strlen@PLT
none|call	_Z11softimPassedP9SoftTimer
none|jmp	.L3
none|jne	.L7
none|subq	$24, %rsp
peak|ret
peak|rep ret
peak|jmp	_Z9piezoStopv@PLT
far-peak|jmp	*%rax
far-peak|notrack jmp	*%rdx
peak|addq	$8, %rsp;;.cfi_def_cfa_offset 24;;popq	%rbx;;.LVL3:;;popq	%rbp;;ret
peak|popq	%rbx;;movq	40(%rbx), %rax;;jmp	_Z4CS_Hv
saved-peak|addq	$16, %rsp;;movl	%eax, %edi;;call	f
saved-peak|popq	%rdx;;testl	%eax, %eax;;jne	.L4
saved-peak|leave;;pushq	%rbx
saved-peak,peak|popq	%rbx;;leaq	-8(%rsp), %rsp;;ret
CASES

# A prefix on a line of its own keeps its instruction: the marks go before both.
output=$(printf '\trep\n\tstosq\n' | awk -f "$script" | grep -v '\.hidden\|\.include')
[ "$(printf '%s\n' "$output" | head -1)" = $'\tmovb\t$1, kitRamTouched(%rip)' ] || { echo "prefix split: $output"; failures=$((failures + 1)); }
[ "$(printf '%s\n' "$output" | sed -n 3p)" = $'\trep' ] || { echo "prefix split: $output"; failures=$((failures + 1)); }

# Code the marks cannot be placed in is refused rather than marked wrongly.
for refused in $'\tjne\t_Z4stopv' $'\trep\n\tret'; do
  if printf '%s\n' "$refused" | awk -f "$script" >/dev/null 2>&1; then
    echo "not refused: $refused"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "mark-stores: all cases as expected"
