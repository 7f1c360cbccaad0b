// The firmware's ways into the virtual chip that can end an idle pass: the
// basic-block hook, the tick read and the register read. Each passes the chip the
// firmware's frame, so that the chip can compare the firmware's whole state between
// two passes and tell where an endless loop sits. With the accelerator these three
// are assembly (entries_x86_64.S); here, without it, they are portable C++.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "stm32f1xx_hal.h"
#include "vchip/cost_model.h"
#include "vchip/direct_reads.h"
#include "vchip/firmware_frame.h"
#include "vchip/host_core.h"

// Kept for the accelerator's assembly, which link-time optimisation cannot see.
__attribute__((used)) vchip::BlockClock kitBlockClock{0, std::numeric_limits<std::uint64_t>::max(), 0, 0};
__attribute__((used)) vchip::TickPlace kitTickPlace{nullptr, {}, 0, 0};
__attribute__((used)) vchip::HeldMarks kitHeldMarks{0, 0, {0, 0}};
__attribute__((used)) vchip::DirectReads kitDirectReads{nullptr, 0, 0, {}};
__attribute__((used)) std::uint32_t kitTickCount = 0;

static_assert(std::is_standard_layout_v<PlatformRegister> && sizeof(PlatformRegister) == sizeof(std::uint32_t),
              "a register's stored word is its only member");

// The chip's side of the three ways in; hidden, so that an image's own hook and
// entries always reach its own chip.
extern "C" {

__attribute__((visibility("hidden"), used)) void kitBlockLimitAt(const vchip::FirmwareFrame* frame) {
  vchip::HostCore* core = vchip::HostCore::active();
  if (core == nullptr) {
    kitBlockClock.limit = std::numeric_limits<std::uint64_t>::max();  // no chip, no time to charge
    return;
  }
  core->blockLimitReached(frame);
}

__attribute__((visibility("hidden"), used)) uint32_t kitTickReadAt(const vchip::FirmwareFrame* frame) {
  return vchip::activeHostCore().readTick(frame);
}

__attribute__((visibility("hidden"), used)) uint32_t kitRegisterReadAt(const vchip::FirmwareFrame* frame,
                                                                       const PlatformRegister* reg) {
  vchip::HostCore* core = vchip::HostCore::active();
  return core != nullptr ? core->readRegister(*reg, frame) : reg->raw();
}

}  // extern "C"

#if !defined(KIT_HOST_CORE_ACCELERATOR)

namespace {

enum class Way : std::uint8_t { BlockStop, TickRead, RegisterRead };

// The frame, taken without assembly. The caller spilled every register a call must
// keep into its own frame (__builtin_unwind_init), above this one: the stack from
// `frame` up, which the chip compares, holds them with the firmware's own frames.
// The kept registers themselves stay zero; the return address tells the place.
__attribute__((noinline)) std::uint32_t enterWithFrame(Way way, const void* returnAddress,
                                                       const PlatformRegister* reg) {
  const vchip::FirmwareFrame frame{{}, returnAddress};
  switch (way) {
    case Way::BlockStop:
      kitBlockLimitAt(&frame);
      return 0;
    case Way::TickRead:
      return kitTickReadAt(&frame);
    case Way::RegisterRead:
      break;
  }
  return kitRegisterReadAt(&frame, reg);
}

// Out of line, so that the quick paths keep no spilled registers. The fence keeps
// the call from becoming a jump, which would drop the spilled registers' frame.
__attribute__((noinline)) std::uint32_t enterChip(Way way, const void* returnAddress, const PlatformRegister* reg) {
  __builtin_unwind_init();
  const std::uint32_t value = enterWithFrame(way, returnAddress, reg);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return value;
}

}  // namespace

// An empty endless loop calls kitLoopHook with whatever alignment its function left
// the stack in: on x86 the hook realigns it.
#if defined(__x86_64__)
#define KIT_REALIGNED_ENTRY __attribute__((force_align_arg_pointer))
#else
#define KIT_REALIGNED_ENTRY
#endif

namespace {

inline void countBlock(const void* returnAddress) {
  kitBlockClock.count += vchip::cost::kCyclesPerBasicBlock;
  if (kitBlockClock.ran() >= kitBlockClock.limit) {
    static_cast<void>(enterChip(Way::BlockStop, returnAddress, nullptr));
  }
}

}  // namespace

extern "C" __attribute__((visibility("hidden"), noinline)) KIT_REALIGNED_ENTRY void kitBlockHook(void) {
  countBlock(__builtin_return_address(0));
}

// The compiler's name for the hook; weak, since libFuzzer defines it too in the fuzz
// build, where the firmware's calls go to kitBlockHook instead.
extern "C" __attribute__((weak, visibility("hidden"), noinline)) KIT_REALIGNED_ENTRY void __sanitizer_cov_trace_pc(
    void) {
  countBlock(__builtin_return_address(0));
}

extern "C" __attribute__((visibility("hidden"), noinline)) KIT_REALIGNED_ENTRY void kitLoopHook(void) {
  countBlock(__builtin_return_address(0));
}

extern "C" __attribute__((noinline)) uint32_t HAL_GetTick(void) {
  const std::uint64_t ran = kitBlockClock.ran() + vchip::cost::kGetTickCycles;
  if (kitDirectReads.interruptWaits == 0U && ran < kitBlockClock.limit &&
      kitBlockClock.limit - ran <= vchip::kDirectTickWindowCycles) {
    kitBlockClock.direct += vchip::cost::kGetTickCycles;
    return kitTickCount;
  }
  return enterChip(Way::TickRead, __builtin_return_address(0), nullptr);
}

namespace vchip {

// A word that may be read directly (direct_reads.h) is taken from the register file
// with its access's cycles on the hook's count, unless they reach the hook's stop;
// any other read enters the chip.
__attribute__((noinline)) uint32_t readRegister(const PlatformRegister& reg) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): positions within one object, compared as numbers
  const std::uintptr_t offset =
      reinterpret_cast<std::uintptr_t>(&reg) - reinterpret_cast<std::uintptr_t>(kitDirectReads.file);
  if (offset < kitDirectReads.bytes && kitDirectReads.allowed[offset / sizeof(PlatformRegister)] != 0U &&
      kitDirectReads.interruptWaits == 0U) {
    if (kitBlockClock.ran() + cost::kRegisterAccessCycles < kitBlockClock.limit) {
      kitBlockClock.direct += cost::kRegisterAccessCycles;
      return reg.raw();
    }
  }
  return enterChip(Way::RegisterRead, __builtin_return_address(0), &reg);
}

}  // namespace vchip

#endif
