// What firmware actions cost in virtual time, in core clock cycles.
//
// The firmware's own code is charged per basic block: host builds compile firmware
// objects with a hook at the start of every block (GCC's
// -fsanitize-coverage=trace-pc, see host_core/src/entries.cpp), which counts them and
// stops at the next event, so an interrupt can enter any loop. A platform call is
// charged for what the chip does beyond the caller's instructions: the bus access,
// the body of a core function that the host implements natively. Cycles become
// time exactly (the fraction of a nanosecond is carried), so the same work takes
// the same time however it is split.
//
// Idle passes that provably repeat are skipped: at a tick read (except near the
// hook's stop, where it is taken directly: firmware_frame.h), an input-pin read,
// a quiet status read (RegisterModel::readIsQuiet), or the hook's check in a loop
// that calls nothing, the chip compares the firmware's whole state (its RAM, its
// stack from the call up, the registers the call keeps, the place) with the
// earlier ones taken since anything else changed. The RAM is compared only after
// a store that may have reached it (the firmware objects mark them); otherwise it
// is known to be as it was. Where the marks show no store at all and a stack
// pointer that stayed below the call's frame since the same place was last seen,
// nothing is compared: the state is the same (place_repeats.h).
// An equal one means every following pass repeats it in the same cycles until the
// next event, so the chip charges the whole passes that end before that event and
// the firmware runs on from the same state. A loop that counts its passes never
// repeats and is never skipped. BoardConfig::skipRepeatedPasses turns it off.
#pragma once

#include <cstdint>

namespace vchip::cost {

// A host basic block of firmware code as core cycles of the chip, calibrated on the
// chip images. In the locator's digital screen a block stands for about four
// Thumb-2 instructions of the chip image (95,841 for 21,800 blocks) at about two
// cycles each with the branches' pipeline refills and the flash's two wait states
// at 72 MHz: the emulated image takes 203,319 cycles (bench/workloads/chip_figures.h),
// 9.3 per block; this figure gives 0.965 of that, and the locator's whole pass of
// its loop on the host build within 1 % of the image's (locator_image_bench).
inline constexpr std::uint64_t kCyclesPerBasicBlock = 9;
// Blocks between the hook's checks where no event is due: how soon an endless
// loop is found, and a spinning loop can be compared.
inline constexpr std::uint64_t kBlocksBetweenChecks = 1024;

inline constexpr std::uint32_t kRegisterAccessCycles = 4;  // a load or store over the peripheral bus
inline constexpr std::uint32_t kGetTickCycles = 10;        // HAL_GetTick's call, two loads and return
inline constexpr std::uint32_t kIncTickCycles = 12;        // HAL_IncTick's call, load, add, store, return
inline constexpr std::uint32_t kNopCycles = 1;
inline constexpr std::uint32_t kInterruptEntryCycles = 12;  // Cortex-M3 exception entry
inline constexpr std::uint32_t kInterruptExitCycles = 10;

}  // namespace vchip::cost
