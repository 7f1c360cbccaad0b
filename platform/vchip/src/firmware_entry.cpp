// The firmware's ways into the virtual chip that can end an idle pass: the
// basic-block hook, the tick read and the register read. On x86-64 each saves the
// registers a call must keep beside the firmware's return address before the chip
// takes over, so that the chip can compare the firmware's whole state between two
// passes and tell where an endless loop sits. Elsewhere they pass no frame: time
// is still charged, but no pass is ever skipped.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "stm32f1xx_hal.h"
#include "vchip/cost_model.h"
#include "vchip/direct_reads.h"
#include "vchip/firmware_frame.h"
#include "vchip/mcu.h"

// Kept for the hook's and the register read's assembly, which link-time
// optimisation cannot see.
__attribute__((used)) vchip::BlockClock kitBlockClock{0, std::numeric_limits<std::uint64_t>::max(), 0, 0};
__attribute__((used)) vchip::TickPlace kitTickPlace{nullptr, {}, 0, 0};
__attribute__((used)) vchip::HeldMarks kitHeldMarks{0, 0, {0, 0}};
__attribute__((used)) vchip::DirectReads kitDirectReads{nullptr, 0, 0, {}};
__attribute__((used)) std::uint32_t kitTickCount = 0;

// The chip's side of the three ways in; hidden, so that an image's own hook and
// entries always reach its own chip.
extern "C" {

__attribute__((visibility("hidden"), used)) void kitBlockLimitAt(const vchip::FirmwareFrame* frame) {
  vchip::Mcu* mcu = vchip::activeMcu();
  if (mcu == nullptr) {
    kitBlockClock.limit = std::numeric_limits<std::uint64_t>::max();  // no chip, no time to charge
    return;
  }
  mcu->blockLimitReached(frame);
}

__attribute__((visibility("hidden"), used)) uint32_t kitTickReadAt(const vchip::FirmwareFrame* frame) {
  return vchip::activeChip().readTick(frame);
}

__attribute__((visibility("hidden"), used)) uint32_t kitRegisterReadAt(const vchip::FirmwareFrame* frame,
                                                                       const PlatformRegister* reg) {
  vchip::Mcu* mcu = vchip::activeMcu();
  return mcu != nullptr ? mcu->readRegister(*reg, frame) : reg->raw();
}

}  // extern "C"

#if defined(__x86_64__)

// The cycles below are written out in the assembly.
static_assert(vchip::cost::kCyclesPerBasicBlock == 9 && vchip::cost::kRegisterAccessCycles == 4 &&
              vchip::cost::kGetTickCycles == 10 && vchip::kDirectTickWindowCycles == 128);
static_assert(offsetof(vchip::BlockClock, limit) == 8 && offsetof(vchip::BlockClock, direct) == 16 &&
              offsetof(vchip::BlockClock, skipped) == 24);
static_assert(offsetof(vchip::TickPlace, frame) == 8 && sizeof(vchip::FirmwareFrame) == 56 &&
              offsetof(vchip::TickPlace, count) == 64 && offsetof(vchip::TickPlace, mayNote) == 72 &&
              offsetof(vchip::StackPeak, plus16) == 8 && offsetof(vchip::HeldMarks, stack) == 1 &&
              offsetof(vchip::HeldMarks, peak) == 8);
static_assert(offsetof(vchip::DirectReads, bytes) == 8 && offsetof(vchip::DirectReads, interruptWaits) == 16 &&
              offsetof(vchip::DirectReads, allowed) == 17);
static_assert(std::is_standard_layout_v<PlatformRegister> && sizeof(PlatformRegister) == 4,
              "a register's stored word is its only member");

// Firmware code keeps the hook's count in r11 (tools/count-blocks.awk). The
// hook's fast path is one count and one compare; at the limit it enters the chip
// like the other two. Each way in puts the count back in memory, loads its target
// into r11 and jumps to kitEnterWithFrame, which pushes the kept registers (with
// their unwind rules, so that a fiber can be unwound through it), passes their
// address as the frame, aligns the stack (a loop made of nothing but the hook's
// call may call it unaligned), calls the target and hands the count, as the chip
// left it, back in r11.
// NOLINTBEGIN(hicpp-no-assembler,readability-identifier-naming)
extern "C" __attribute__((naked, visibility("hidden"))) void kitEnterWithFrame() {
  asm(R"(
    pushq %rbp
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %rbp, 0
    pushq %rbx
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %rbx, 0
    pushq %r12
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r12, 0
    pushq %r13
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r13, 0
    pushq %r14
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r14, 0
    pushq %r15
    .cfi_adjust_cfa_offset 8
    .cfi_rel_offset %r15, 0
    movq %rsp, %rdi
    movq %rsp, %rbx
    .cfi_def_cfa_register %rbx
    andq $-16, %rsp
    callq *%r11
    movq %rbx, %rsp
    .cfi_def_cfa_register %rsp
    popq %r15
    .cfi_adjust_cfa_offset -8
    popq %r14
    .cfi_adjust_cfa_offset -8
    popq %r13
    .cfi_adjust_cfa_offset -8
    popq %r12
    .cfi_adjust_cfa_offset -8
    popq %rbx
    .cfi_adjust_cfa_offset -8
    popq %rbp
    .cfi_adjust_cfa_offset -8
    movq kitBlockClock(%rip), %r11
    retq
  )");
}

// Where a block's count reaches the hook's stop, in the hook below or written out in
// the firmware's code (tools/count-blocks.awk): the count taken from r11, the frame
// taken, the chip entered.
extern "C" __attribute__((naked, visibility("hidden"), used)) void kitBlockStop() {
  asm(R"(
    movq %r11, kitBlockClock(%rip)
    leaq kitBlockLimitAt(%rip), %r11
    jmp kitEnterWithFrame
  )");
}

// The hook as a call: code that keeps no count takes it from memory, code that
// keeps it in r11 enters at kitBlockHookCounted; both leave it in r11 and memory.
// libFuzzer defines a hook of the same name, which wins in the fuzz build: there the
// firmware's calls are renamed to kitBlockHook (tools/count-blocks.awk).
extern "C" __attribute__((naked, weak, visibility("hidden"))) void __sanitizer_cov_trace_pc(void) {
  asm(R"(
    .globl kitBlockHook
    .hidden kitBlockHook
    .type kitBlockHook, @function
kitBlockHook:
    movq kitBlockClock(%rip), %r11
    .globl kitBlockHookCounted
    .hidden kitBlockHookCounted
    .type kitBlockHookCounted, @function
kitBlockHookCounted:
    addq $9, %r11
    movq %r11, kitBlockClock(%rip)
    cmpq kitBlockClock+8(%rip), %r11
    jae kitBlockStop
    retq
  )");
}

// With no interrupt waiting, the tick is read directly near the hook's stop, and
// where the read comes back to the noted place (kitTickPlace) with nothing stored:
// the read skips the whole passes that end before the stop and notes itself. With
// nothing noted, it notes itself where it may, holding the marks so far for the
// chip. Otherwise it enters the chip. The
// frame the chip would see is the six kept registers pushed below the return
// address, r15 first (`kept` walks their offsets in kitTickPlace): its address is
// rsp - 48 here, and the stack above it starts at rsp + 8. Firmware code calls it
// at kitGetTickCounted, with the count in r11; other code at HAL_GetTick, which
// takes the count from memory. Both leave it in r11 and in memory.
extern "C" __attribute__((naked)) uint32_t HAL_GetTick(void) {
  asm(R"(
    movq kitBlockClock(%rip), %r11
    .globl kitGetTickCounted
    .hidden kitGetTickCounted
    .type kitGetTickCounted, @function
kitGetTickCounted:
    cmpb $0, kitDirectReads+16(%rip)
    jne 1f
    leaq 10(%r11), %rax
    movq kitBlockClock+8(%rip), %rcx
    subq %rax, %rcx
    jbe 1f
    cmpq $128, %rcx
    ja 2f
3:
    movq %rax, %r11
    movq %rax, kitBlockClock(%rip)
    addq $10, kitBlockClock+16(%rip)
    movl kitTickCount(%rip), %eax
    retq
2:
    movq kitTickPlace(%rip), %rdx
    testq %rdx, %rdx
    jz 4f
    leaq -48(%rsp), %r8
    cmpq %r8, %rdx
    jne 1f
    movq (%rsp), %rdx
    cmpq kitTickPlace+56(%rip), %rdx
    jne 1f
    .set kept, 8
    .irp reg, r15, r14, r13, r12, rbx, rbp
    cmpq kitTickPlace+kept(%rip), %\reg
    jne 1f
    .set kept, kept + 8
    .endr
    cmpb $0, kitRamTouched(%rip)
    jne 1f
    cmpb $0, kitStackTouched(%rip)
    jne 1f
    leaq 8(%rsp), %rdx
    movq kitStackPeak(%rip), %r8
    addq $8, %r8
    cmpq %rdx, %r8
    ja 1f
    movq kitStackPeak+8(%rip), %r8
    addq $16, %r8
    cmpq %rdx, %r8
    ja 1f
    movq %rax, %r8
    subq kitTickPlace+64(%rip), %r8
    jbe 1f
    movq %rax, %r9
    leaq -1(%rcx), %rax
    xorl %edx, %edx
    divq %r8
    imulq %r8, %rax
    addq %rax, kitBlockClock+24(%rip)
    addq %r9, %rax
    movq %rax, kitTickPlace+64(%rip)
    jmp 3b
4:
    cmpb $0, kitTickPlace+72(%rip)
    je 1f
    movzbl kitRamTouched(%rip), %edx
    orb %dl, kitHeldMarks(%rip)
    movzbl kitStackTouched(%rip), %edx
    orb %dl, kitHeldMarks+1(%rip)
    movb $0, kitRamTouched(%rip)
    movb $0, kitStackTouched(%rip)
    movq kitStackPeak(%rip), %rdx
    cmpq %rdx, kitHeldMarks+8(%rip)
    jae 5f
    movq %rdx, kitHeldMarks+8(%rip)
5:
    movq kitStackPeak+8(%rip), %rdx
    cmpq %rdx, kitHeldMarks+16(%rip)
    jae 6f
    movq %rdx, kitHeldMarks+16(%rip)
6:
    movq $0, kitStackPeak(%rip)
    movq $0, kitStackPeak+8(%rip)
    leaq -48(%rsp), %rdx
    movq %rdx, kitTickPlace(%rip)
    .set kept, 8
    .irp reg, r15, r14, r13, r12, rbx, rbp
    movq %\reg, kitTickPlace+kept(%rip)
    .set kept, kept + 8
    .endr
    movq (%rsp), %rdx
    movq %rdx, kitTickPlace+56(%rip)
    movq %rax, kitTickPlace+64(%rip)
    jmp 3b
1:
    movq %r11, kitBlockClock(%rip)
    leaq kitTickReadAt(%rip), %r11
    jmp kitEnterWithFrame
  )");
}

namespace vchip {

// A word that may be read directly (direct_reads.h) is taken from the register file
// with its access's cycles on the hook's count, unless they reach the hook's stop;
// any other read enters the chip. Firmware code enters at kitReadRegisterCounted,
// with the count in r11, as at the tick read.
__attribute__((naked)) uint32_t readRegister(const PlatformRegister& /*reg*/) {
  asm(R"(
    movq kitBlockClock(%rip), %r11
    .globl kitReadRegisterCounted
    .hidden kitReadRegisterCounted
    .type kitReadRegisterCounted, @function
kitReadRegisterCounted:
    movq %rdi, %rax
    subq kitDirectReads(%rip), %rax
    cmpq kitDirectReads+8(%rip), %rax
    jae 1f
    shrq $2, %rax
    leaq kitDirectReads+17(%rip), %rcx
    cmpb $0, (%rcx,%rax)
    je 1f
    cmpb $0, kitDirectReads+16(%rip)
    jne 1f
    leaq 4(%r11), %rax
    cmpq kitBlockClock+8(%rip), %rax
    jae 1f
    movq %rax, %r11
    movq %rax, kitBlockClock(%rip)
    addq $4, kitBlockClock+16(%rip)
    movl (%rdi), %eax
    retq
1:
    movq %r11, kitBlockClock(%rip)
    movq %rdi, %rsi
    leaq kitRegisterReadAt(%rip), %r11
    jmp kitEnterWithFrame
  )");
}

}  // namespace vchip
// NOLINTEND(hicpp-no-assembler,readability-identifier-naming)

#else

extern "C" __attribute__((visibility("hidden"))) void kitBlockHook(void) {
  kitBlockClock.count += vchip::cost::kCyclesPerBasicBlock;
  if (kitBlockClock.count >= kitBlockClock.limit) {
    kitBlockLimitAt(nullptr);
  }
}

extern "C" __attribute__((weak, visibility("hidden"))) void __sanitizer_cov_trace_pc(void) { kitBlockHook(); }

extern "C" uint32_t HAL_GetTick(void) {
  const std::uint64_t count = kitBlockClock.count + vchip::cost::kGetTickCycles;
  if (kitDirectReads.interruptWaits == 0U && count < kitBlockClock.limit &&
      kitBlockClock.limit - count <= vchip::kDirectTickWindowCycles) {
    kitBlockClock.count = count;
    kitBlockClock.direct += vchip::cost::kGetTickCycles;
    return kitTickCount;
  }
  return kitTickReadAt(nullptr);
}

namespace vchip {

uint32_t readRegister(const PlatformRegister& reg) { return kitRegisterReadAt(nullptr, &reg); }

}  // namespace vchip

#endif
