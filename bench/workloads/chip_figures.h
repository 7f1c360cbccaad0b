// What the workloads cost on the chip itself, measured on the chip image in the
// instruction-set emulator; the host's cost model (sim/cost_model.h) is checked
// against these figures.
#pragma once

#include <cstdint>

// Core cycles of one benchDrawDigitalScreen() in the chip image (-Os, Thumb-2), at
// 72 MHz with two flash wait states. Until the emulator's own cycle count replaces
// it, an estimate from counting in the emulated image: 94,036 instructions, 16,630
// taken branches and 13,163 loads make about 140,000 cycles with a free flash and
// 174,000 with the wait states paid at every branch target; this is between the two.
inline constexpr std::uint64_t kChipCyclesPerDigitalScreen = 157'000;
