// Exception entry and return as ARMv7-M does them: the eight-word frame on the
// stack (padded to 8 bytes when CCR.STKALIGN asks), EXC_RETURN in LR, the handler
// from the vector table at VTOR, IPSR; the return unstacks the frame unless
// another exception is waiting, which is then tail-chained.
#include <algorithm>
#include <cstring>

#include "core_internal.h"

namespace vchip::emu {

namespace {

// Moves the core between interrupted code and handlers by writing unicorn's registers and copying
// the stack frame through host memory. Entry saves the frame, puts a return code in LR and jumps
// to the handler; the return either passes that same frame to a waiting exception or restores it.
// Both paths keep ipsr_ in step with the emulated xPSR, and a state the model cannot follow ends
// in halt(), which records the reason, so each such path also returns at once.
constexpr std::uint32_t kFrameWords = 8;
constexpr std::uint32_t kReturnToHandler = 0xFFFFFFF1U;
constexpr std::uint32_t kReturnToThread = 0xFFFFFFF9U;
constexpr std::uint32_t kReturnToThreadPsp = 0xFFFFFFFDU;
constexpr int kHardFault = 3;  // this and the lower numbers ignore PRIMASK
constexpr std::uint32_t kControlSpsel = 2U;

// The frame in stacking order, lowest address first.
constexpr std::array<int, kFrameWords - 1> kFramedRegisters = {
    UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR, UC_ARM_REG_PC};

}  // namespace

// With PRIMASK set, exception 3 is still taken while 15 has to wait; priorities are not compared
// here.
bool Core::mayTake(int exception) const { return exception <= kHardFault || !primask(); }

void Core::enterException(int exception, bool tailChained) {
  // considerRepeat() compares this count between visits, so a loop pass that an exception
  // interrupted is not taken for an exact repeat.
  ++coreChanges_;  // the core stacks a frame in SRAM and changes mode
  if (!tailChained) {
    if (ipsr_ == 0 && (readReg(UC_ARM_REG_CONTROL) & kControlSpsel) != 0U) {
      halt("exception " + std::to_string(exception) + " taken while thread mode runs on the process stack, " +
           "which the core model does not switch");
      return;
    }
    const std::uint32_t stack = sp();
    const bool pad = bus_.alignsStackFrames() && (stack & 4U) != 0U;
    // With padding on, a stack pointer of 0x20000FFC gives 0x20000FDC after the subtraction and
    // 0x20000FD8 once bit 2 is cleared.
    const std::uint32_t frame = (stack - (kFrameWords * 4U)) & ~(pad ? 4U : 0U);
    std::uint8_t* memory = hostAddress(frame, kFrameWords * 4U);
    // hostAddress() also resolves flash, so the comparison with kSramBase is what keeps a frame
    // from being written there.
    if (memory == nullptr || frame < kSramBase) {
      halt("exception " + std::to_string(exception) + " entry at " + hex(pc()) + ": the stack pointer " + hex(stack) +
           " leaves no room for the frame in SRAM");
      return;
    }
    std::array<std::uint32_t, kFrameWords> words{};
    for (std::size_t i = 0; i < kFramedRegisters.size(); ++i) {
      words.at(i) = readReg(kFramedRegisters.at(i));
    }
    words.back() = xpsr() | (pad ? kStackedAlignment : 0U);
    std::memcpy(memory, words.data(), sizeof words);
    writeReg(UC_ARM_REG_SP, frame);
    // No block of emulated code made this push, so noteStackDepth() would not know to look for it.
    stats_.lowestStackPointer = std::min(stats_.lowestStackPointer, frame);
    // The interrupted LR is already in the frame by now, and ipsr_ still names the interrupted
    // context: zero means thread mode.
    writeReg(UC_ARM_REG_LR, ipsr_ == 0 ? kReturnToThread : kReturnToHandler);
  }
  // Exception 15 has its vector 60 bytes into the table.
  const std::uint32_t slot = bus_.vectorTableOffset() + (static_cast<std::uint32_t>(exception) * 4U);
  if (hostAddress(slot, 4U) == nullptr) {
    halt("vector table entry " + std::to_string(exception) + " at " + hex(slot) + " is outside flash and SRAM");
    return;
  }
  const std::uint32_t handler = word(slot);
  if ((handler & kThumbBit) == 0U) {
    halt("vector " + std::to_string(exception) + " holds " + hex(handler) + ", not a Thumb address");
    return;
  }
  chargeCycles((tailChained ? cycles::kTailChain : cycles::kExceptionEntry) +
               (inFlash(slot) ? clock_.flashWaitStates : 0U));
  // Only the condition flags survive into the handler; the Thumb state is set here, which is why
  // the PC is written without bit 0.
  writeReg(UC_ARM_REG_XPSR, (xpsr() & kXpsrFlags) | kXpsrThumb | static_cast<std::uint32_t>(exception));
  writeReg(UC_ARM_REG_PC, handler & ~kThumbBit);
  ipsr_ = exception;
  blockEnd_ = 0;  // the handler's first block is a jump
  ++stats_.exceptions;
  bus_.exceptionEntered(exception);
}

void Core::returnFromException(std::uint32_t excReturn) {
  ++coreChanges_;
  if (excReturn == kReturnToThreadPsp) {
    halt("EXC_RETURN " + hex(excReturn) + " returns to the process stack, which the core model does not switch");
    return;
  }
  if (excReturn != kReturnToHandler && excReturn != kReturnToThread) {
    halt("invalid EXC_RETURN " + hex(excReturn) + " from exception " + std::to_string(ipsr_));
    return;
  }
  // The bus hears that this exception has ended before it is asked for the next, so its choice
  // already accounts for that.
  bus_.exceptionReturned(ipsr_);
  const int next = bus_.exceptionToTake();
  if (next != 0 && mayTake(next)) {
    writeReg(UC_ARM_REG_LR, excReturn);  // the frame stays: the next handler returns through it
    enterException(next, true);
    return;
  }
  const std::uint32_t frame = sp();
  const std::uint8_t* memory = hostAddress(frame, kFrameWords * 4U);
  if (memory == nullptr) {
    halt("exception return from " + std::to_string(ipsr_) + ": the stack pointer " + hex(frame) +
         " does not point at a frame in memory");
    return;
  }
  std::array<std::uint32_t, kFrameWords> words{};
  std::memcpy(words.data(), memory, sizeof words);
  for (std::size_t i = 0; i < kFramedRegisters.size(); ++i) {
    writeReg(kFramedRegisters.at(i), words.at(i));
  }
  const std::uint32_t stackedXpsr = words.back();
  const int returnedTo = static_cast<int>(stackedXpsr & kXpsrIpsr);
  // 0xFFFFFFF9 needs a stacked exception number of zero, 0xFFFFFFF1 a nonzero one.
  if ((excReturn == kReturnToThread) != (returnedTo == 0)) {
    halt("EXC_RETURN " + hex(excReturn) + " does not match the stacked IPSR " + std::to_string(returnedTo));
    return;
  }
  // Undoes the entry's padding: a padded frame at 0x20000FD8 gives back 0x20000FFC, 32 bytes plus
  // 4.
  writeReg(UC_ARM_REG_SP, frame + (kFrameWords * 4U) + ((stackedXpsr & kStackedAlignment) != 0U ? 4U : 0U));
  writeReg(UC_ARM_REG_XPSR, stackedXpsr & ~kStackedAlignment);
  chargeCycles(cycles::kExceptionReturn);
  ipsr_ = returnedTo;
  // The resumed code does not follow on from the handler's last block, so onBlock() charges it as
  // jumped to.
  blockEnd_ = 0;
}

}  // namespace vchip::emu
