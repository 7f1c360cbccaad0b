// What firmware actions cost in virtual time, in core clock cycles. Busy-wait
// loops always make progress because every platform access costs something.
// The firmware's own instructions between platform calls are not charged; the
// call costs include a share for them.
//
// One shortcut: a firmware that, since the tick last changed, has only read the
// tick and its input pins and written outputs to the levels they already have,
// sees nothing change until the next event, so its idle loop skips ahead to that
// event. Only the number of idle loop passes changes, nothing that crosses a pin
// or a bus. A loop that counts its own passes to measure time would run fast.
#pragma once

#include <cstdint>

namespace sim::cost {

inline constexpr std::uint32_t kRegisterAccessCycles = 4;  // a load or store over the peripheral bus
inline constexpr std::uint32_t kGetTickCycles = 20;        // call, load, return and the caller's test
inline constexpr std::uint32_t kIncTickCycles = 10;
inline constexpr std::uint32_t kIdleAccesses = 32;  // idle accesses within one tick that make a wait
inline constexpr std::uint32_t kNopCycles = 1;
inline constexpr std::uint32_t kInterruptEntryCycles = 12;  // Cortex-M3 exception entry
inline constexpr std::uint32_t kInterruptExitCycles = 10;

}  // namespace sim::cost
