// What the firmware leaves on its stack when it enters the virtual chip through
// one of the calls that can end an idle pass (a tick read, a register read, the
// basic-block hook): the registers a call must keep, saved beside the return
// address, and above them the firmware's own frames. From there up, the stack
// and the firmware's RAM hold everything the firmware's future depends on.
#pragma once

#include <array>
#include <cstdint>

namespace vchip {

struct FirmwareFrame {
  std::array<std::uint64_t, 6> keptRegisters;  // r15, r14, r13, r12, rbx, rbp as the call found them
  const void* returnAddress;                   // where the firmware goes on; its stack follows
  friend bool operator==(const FirmwareFrame&, const FirmwareFrame&) = default;
};

// The highest stack pointer the firmware's marks saw since the chip last looked,
// past which it may have risen: by 8 bytes above `plus8` (at a return, a tail call
// or another rise) and by 16 above `plus16` (at an indirect jump, which may be a
// tail call into a function without marks).
struct StackPeak {
  std::uint64_t plus8;
  std::uint64_t plus16;
};
// How far above each word of the peak the stack pointer may have risen.
inline constexpr std::uint64_t kPeakRiseAtExit = 8;       // a return address popped
inline constexpr std::uint64_t kPeakRiseAtIndirect = 16;  // and the flags the mark saved

// The core cycles the firmware ran since the chip last charged them, in two counts
// that the hook and the direct reads each add to on their own, so that neither
// waits for the other's store: the basic blocks' (with the passes a tick read
// skipped, `skipped` of them) and the direct reads' and tick reads'. Where their sum
// would reach `limit`, the hook or the read stops and lets the chip take them as
// time. Read and written by the hook itself and, with the accelerator, by the
// counts written out in the firmware's code (inline-hook.awk); one per image.
struct BlockClock {
  std::uint64_t count;
  std::uint64_t limit;
  std::uint64_t direct;
  std::uint64_t skipped;
  [[nodiscard]] std::uint64_t ran() const { return count + direct; }
};

// The place of a tick read noted as the start of a pass, so that the read's next
// visit may prove the repeat without entering the chip: the frame's address and
// content, and the hook's count then. Coming back to the same frame at the same
// stack address, with no store marked and the stack pointer never above the frame,
// means the state came back (the proof of place_repeats.h); the read then adds the
// whole passes that end before the hook's stop to the count and notes itself as
// the next start. Every charge of the count and every change of the world withdraws
// the place, so that a noted pass never spans an entry into the chip. The chip
// notes the place of a tick read that entered it; while `mayNote` holds (set by
// such a read where passes may be skipped, cleared as a handler or a bus span
// starts and as the firmware's fiber yields), a read that finds nothing noted
// notes itself, and holds the marks made so far for the chip (HeldMarks) so that
// its pass starts with none.
struct TickPlace {
  const FirmwareFrame* at;  // null: nothing noted
  FirmwareFrame frame;
  std::uint64_t count;
  std::uint8_t mayNote;
};

// The marks a tick read that noted its place took over from the live ones: the chip
// takes them with those, as if they had stayed.
struct HeldMarks {
  std::uint8_t ram;
  std::uint8_t stack;
  StackPeak peak;
};

// A tick read enters the chip so that an idle wait can be compared with its earlier
// passes. Within this many cycles of the hook's stop, skipping could win only the
// few passes that fit before it, less than entering costs: there the read takes
// the tick directly, like a direct register read, and charges its cycles on the
// hook's count. About five passes of a tight wait: a wait for a short frame runs
// whole, a longer one is proven a repeat and only its last passes run. Far wider,
// the long waits run pass by pass, which takes the host longer than the proof (as
// wide as a byte to the panel, 512 cycles, the locator's pass took a fifth longer).
inline constexpr std::uint64_t kDirectTickWindowCycles = 128;

// Whether the firmware objects mark their stores and the tick read proves repeats
// by itself (the host core's accelerator, HostCore.cmake). Without the marks the
// chip takes every visit as one after a store.
#if defined(KIT_HOST_CORE_ACCELERATOR)
inline constexpr bool kStoresMarked = true;
#else
inline constexpr bool kStoresMarked = false;
#endif

}  // namespace vchip

// Called at the start of every basic block of firmware code (the compilers'
// -fsanitize-coverage=trace-pc in host builds of firmware objects). An empty
// endless loop, which the compilers leave without it, calls kitLoopHook, the same
// hook under a name the chip recognises (firmware-object.sh). In the fuzz build
// libFuzzer has the compiler's name, and the launcher sends the firmware's calls
// to kitBlockHook, the chip's hook under its own name.
extern "C" void __sanitizer_cov_trace_pc(void);  // NOLINT(bugprone-reserved-identifier): the compiler's name
extern "C" void kitLoopHook(void);
extern "C" void kitBlockHook(void);

extern "C" __attribute__((visibility("hidden"))) vchip::BlockClock kitBlockClock;
extern "C" __attribute__((visibility("hidden"))) vchip::TickPlace kitTickPlace;
extern "C" __attribute__((visibility("hidden"))) vchip::HeldMarks kitHeldMarks;
// The millisecond tick as a tick read returns it, kept by the chip as it changes.
extern "C" __attribute__((visibility("hidden"))) std::uint32_t kitTickCount;

// Set by the firmware before each store that may reach its RAM (the accelerator
// marks them in the firmware objects' assembly, mark-stores.awk), and by whatever
// else writes that RAM; cleared by the chip when it has looked. One per image.
// Without the accelerator nothing is marked, and the chip looks at every visit
// (kStoresMarked).
extern "C" __attribute__((visibility("hidden"))) std::uint8_t kitRamTouched;
// Set by the firmware before each store addressed from its stack pointer; the
// peak where its stack pointer may rise (mark-stores.awk). Pushes and calls
// write only below the stack pointer: while the peak stays below a frame and no
// store is marked, nothing above that frame was written. One of each per image.
extern "C" __attribute__((visibility("hidden"))) std::uint8_t kitStackTouched;
extern "C" __attribute__((visibility("hidden"))) vchip::StackPeak kitStackPeak;
