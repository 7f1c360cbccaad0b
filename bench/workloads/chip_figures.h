// What the workloads cost on the chip itself, measured on the chip image in the
// instruction-set emulator; the host's cost model (vchip/cost_model.h) is checked
// against these figures.
#pragma once

#include <cstdint>

// Core cycles of one benchDrawDigitalScreen() in the chip image (-Os, Thumb-2) at
// 72 MHz with two flash wait states: emu_screen_bench's figure (95,841 instructions).
inline constexpr std::uint64_t kChipCyclesPerDigitalScreen = 203'319;
