// The accelerated ways from firmware code into the virtual chip, for GCC on x86-64
// (switched on by the build's probe, HostCore.cmake): the basic-block hook, the
// tick read and the register read. Each saves the registers a call must keep
// beside the firmware's return address before the chip takes over, so that the
// chip can compare the firmware's whole state between two passes and tell where
// an endless loop sits; the tick read also proves a repeat by itself where the
// store marks allow (TickPlace in firmware_frame.h). Every offset and constant
// comes from the generated include, made from the C++ declarations.
#include "host_core_constants.s"

    .text

// Pushes the kept registers (with their unwind rules, so that a fiber can be
// unwound through it), passes their address as the frame, aligns the stack (a
// loop made of nothing but the hook's call may call it unaligned) and calls the
// target in r11, which no call keeps.
    .hidden kitEnterWithFrame
    .type kitEnterWithFrame, @function
kitEnterWithFrame:
    .cfi_startproc
    pushq %rbp
    .cfi_adjust_cfa_offset KIT_WORD_BYTES
    .cfi_rel_offset %rbp, 0
    pushq %rbx
    .cfi_adjust_cfa_offset KIT_WORD_BYTES
    .cfi_rel_offset %rbx, 0
    pushq %r12
    .cfi_adjust_cfa_offset KIT_WORD_BYTES
    .cfi_rel_offset %r12, 0
    pushq %r13
    .cfi_adjust_cfa_offset KIT_WORD_BYTES
    .cfi_rel_offset %r13, 0
    pushq %r14
    .cfi_adjust_cfa_offset KIT_WORD_BYTES
    .cfi_rel_offset %r14, 0
    pushq %r15
    .cfi_adjust_cfa_offset KIT_WORD_BYTES
    .cfi_rel_offset %r15, 0
    movq %rsp, %rdi
    movq %rsp, %rbx
    .cfi_def_cfa_register %rbx
    andq $-KIT_STACK_ALIGNMENT, %rsp
    callq *%r11
    movq %rbx, %rsp
    .cfi_def_cfa_register %rsp
    popq %r15
    .cfi_adjust_cfa_offset -KIT_WORD_BYTES
    popq %r14
    .cfi_adjust_cfa_offset -KIT_WORD_BYTES
    popq %r13
    .cfi_adjust_cfa_offset -KIT_WORD_BYTES
    popq %r12
    .cfi_adjust_cfa_offset -KIT_WORD_BYTES
    popq %rbx
    .cfi_adjust_cfa_offset -KIT_WORD_BYTES
    popq %rbp
    .cfi_adjust_cfa_offset -KIT_WORD_BYTES
    retq
    .cfi_endproc
    .size kitEnterWithFrame, . - kitEnterWithFrame

// Where a block's count reaches the hook's stop, in the hook below or written out
// in the firmware's code (inline-hook.awk): the frame taken, the chip entered.
    .globl kitBlockStop
    .hidden kitBlockStop
    .type kitBlockStop, @function
kitBlockStop:
    .cfi_startproc
    leaq kitBlockLimitAt(%rip), %r11
    jmp kitEnterWithFrame
    .cfi_endproc
    .size kitBlockStop, . - kitBlockStop

// The hook as a call, under its three names: the compiler's, the one an empty
// endless loop calls, and the chip's own (firmware-object.sh). One count in memory
// and one compare.
    .globl __sanitizer_cov_trace_pc
    .hidden __sanitizer_cov_trace_pc
    .type __sanitizer_cov_trace_pc, @function
    .globl kitLoopHook
    .hidden kitLoopHook
    .type kitLoopHook, @function
    .globl kitBlockHook
    .hidden kitBlockHook
    .type kitBlockHook, @function
__sanitizer_cov_trace_pc:
kitLoopHook:
kitBlockHook:
    .cfi_startproc
    movq kitBlockClock(%rip), %rax
    addq $KIT_CYCLES_PER_BASIC_BLOCK, %rax
    movq %rax, kitBlockClock(%rip)
    addq kitBlockClock+KIT_BLOCK_CLOCK_DIRECT(%rip), %rax
    cmpq kitBlockClock+KIT_BLOCK_CLOCK_LIMIT(%rip), %rax
    jae kitBlockStop
    retq
    .cfi_endproc
    .size __sanitizer_cov_trace_pc, . - __sanitizer_cov_trace_pc

// With no interrupt waiting, the tick is read directly near the hook's stop, and
// where the read comes back to the noted place (kitTickPlace) with nothing stored,
// the read skips the whole passes that end before the stop and notes itself. With
// nothing noted, it notes itself where it may, holding the marks so far for the
// chip. Otherwise it enters the chip. The frame the chip would see is the kept
// registers pushed below the return address, r15 first (`kept` walks their
// offsets in kitTickPlace): its address is rsp - KIT_FRAME_KEPT_BYTES here, and
// the stack above it starts at rsp + KIT_WORD_BYTES.
    .globl HAL_GetTick
    .hidden HAL_GetTick
    .type HAL_GetTick, @function
HAL_GetTick:
    .cfi_startproc
    cmpb $0, kitDirectReads+KIT_DIRECT_READS_INTERRUPT_WAITS(%rip)
    jne 1f
    movq kitBlockClock(%rip), %rax
    addq kitBlockClock+KIT_BLOCK_CLOCK_DIRECT(%rip), %rax
    addq $KIT_GET_TICK_CYCLES, %rax
    movq kitBlockClock+KIT_BLOCK_CLOCK_LIMIT(%rip), %rcx
    subq %rax, %rcx
    jbe 1f
    cmpq $KIT_DIRECT_TICK_WINDOW_CYCLES, %rcx
    ja 2f
3:
    addq $KIT_GET_TICK_CYCLES, kitBlockClock+KIT_BLOCK_CLOCK_DIRECT(%rip)
    movl kitTickCount(%rip), %eax
    retq
2:
    movq kitTickPlace(%rip), %rdx
    testq %rdx, %rdx
    jz 4f
    leaq -KIT_FRAME_KEPT_BYTES(%rsp), %r8
    cmpq %r8, %rdx
    jne 1f
    movq (%rsp), %rdx
    cmpq kitTickPlace+KIT_TICK_PLACE_FRAME+KIT_FRAME_RETURN_ADDRESS(%rip), %rdx
    jne 1f
    .set kept, KIT_TICK_PLACE_FRAME
    .irp reg, r15, r14, r13, r12, rbx, rbp
    cmpq kitTickPlace+kept(%rip), %\reg
    jne 1f
    .set kept, kept + KIT_WORD_BYTES
    .endr
    cmpb $0, kitRamTouched(%rip)
    jne 1f
    cmpb $0, kitStackTouched(%rip)
    jne 1f
    leaq KIT_WORD_BYTES(%rsp), %rdx
    movq kitStackPeak(%rip), %r8
    addq $KIT_PEAK_RISE_AT_EXIT, %r8
    cmpq %rdx, %r8
    ja 1f
    movq kitStackPeak+KIT_STACK_PEAK_PLUS16(%rip), %r8
    addq $KIT_PEAK_RISE_AT_INDIRECT, %r8
    cmpq %rdx, %r8
    ja 1f
    movq %rax, %r8
    subq kitTickPlace+KIT_TICK_PLACE_COUNT(%rip), %r8
    jbe 1f
    movq %rax, %r9
    leaq -1(%rcx), %rax
    xorl %edx, %edx
    divq %r8
    imulq %r8, %rax
    addq %rax, kitBlockClock+KIT_BLOCK_CLOCK_SKIPPED(%rip)
    addq %rax, kitBlockClock(%rip)
    addq %r9, %rax
    movq %rax, kitTickPlace+KIT_TICK_PLACE_COUNT(%rip)
    jmp 3b
4:
    cmpb $0, kitTickPlace+KIT_TICK_PLACE_MAY_NOTE(%rip)
    je 1f
    movzbl kitRamTouched(%rip), %edx
    orb %dl, kitHeldMarks+KIT_HELD_MARKS_RAM(%rip)
    movzbl kitStackTouched(%rip), %edx
    orb %dl, kitHeldMarks+KIT_HELD_MARKS_STACK(%rip)
    movb $0, kitRamTouched(%rip)
    movb $0, kitStackTouched(%rip)
    movq kitStackPeak(%rip), %rdx
    cmpq %rdx, kitHeldMarks+KIT_HELD_MARKS_PEAK(%rip)
    jae 5f
    movq %rdx, kitHeldMarks+KIT_HELD_MARKS_PEAK(%rip)
5:
    movq kitStackPeak+KIT_STACK_PEAK_PLUS16(%rip), %rdx
    cmpq %rdx, kitHeldMarks+KIT_HELD_MARKS_PEAK+KIT_STACK_PEAK_PLUS16(%rip)
    jae 6f
    movq %rdx, kitHeldMarks+KIT_HELD_MARKS_PEAK+KIT_STACK_PEAK_PLUS16(%rip)
6:
    movq $0, kitStackPeak(%rip)
    movq $0, kitStackPeak+KIT_STACK_PEAK_PLUS16(%rip)
    leaq -KIT_FRAME_KEPT_BYTES(%rsp), %rdx
    movq %rdx, kitTickPlace(%rip)
    .set kept, KIT_TICK_PLACE_FRAME
    .irp reg, r15, r14, r13, r12, rbx, rbp
    movq %\reg, kitTickPlace+kept(%rip)
    .set kept, kept + KIT_WORD_BYTES
    .endr
    movq (%rsp), %rdx
    movq %rdx, kitTickPlace+KIT_TICK_PLACE_FRAME+KIT_FRAME_RETURN_ADDRESS(%rip)
    movq %rax, kitTickPlace+KIT_TICK_PLACE_COUNT(%rip)
    jmp 3b
1:
    leaq kitTickReadAt(%rip), %r11
    jmp kitEnterWithFrame
    .cfi_endproc
    .size HAL_GetTick, . - HAL_GetTick

// A word that may be read directly (direct_reads.h) is taken from the register file
// with its access's cycles on the hook's count, unless they reach the hook's stop;
// any other read enters the chip. The name is vchip::readRegister's, mangled.
    .globl _ZN5vchip12readRegisterERK16PlatformRegister
    .hidden _ZN5vchip12readRegisterERK16PlatformRegister
    .type _ZN5vchip12readRegisterERK16PlatformRegister, @function
_ZN5vchip12readRegisterERK16PlatformRegister:
    .cfi_startproc
    movq %rdi, %rax
    subq kitDirectReads(%rip), %rax
    cmpq kitDirectReads+KIT_DIRECT_READS_BYTES(%rip), %rax
    jae 1f
    shrq $KIT_REGISTER_WORD_SHIFT, %rax
    leaq kitDirectReads+KIT_DIRECT_READS_ALLOWED(%rip), %rcx
    cmpb $0, (%rcx,%rax)
    je 1f
    cmpb $0, kitDirectReads+KIT_DIRECT_READS_INTERRUPT_WAITS(%rip)
    jne 1f
    movq kitBlockClock(%rip), %rax
    addq kitBlockClock+KIT_BLOCK_CLOCK_DIRECT(%rip), %rax
    addq $KIT_REGISTER_ACCESS_CYCLES, %rax
    cmpq kitBlockClock+KIT_BLOCK_CLOCK_LIMIT(%rip), %rax
    jae 1f
    addq $KIT_REGISTER_ACCESS_CYCLES, kitBlockClock+KIT_BLOCK_CLOCK_DIRECT(%rip)
    movl (%rdi), %eax
    retq
1:
    movq %rdi, %rsi
    leaq kitRegisterReadAt(%rip), %r11
    jmp kitEnterWithFrame
    .cfi_endproc
    .size _ZN5vchip12readRegisterERK16PlatformRegister, . - _ZN5vchip12readRegisterERK16PlatformRegister

    .section .note.GNU-stack, "", @progbits
