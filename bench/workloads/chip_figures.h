// What the workloads cost on the chip itself, measured on the chip image in the
// instruction-set emulator; the host's cost model (vchip/cost_model.h) is checked
// against these figures.
#pragma once

#include <cstdint>

// Core cycles of one benchDrawDigitalScreen() in the chip image (-Os with link-time
// optimisation, Thumb-2) at 72 MHz with two flash wait states: emu_screen_bench's
// figure (97,459 instructions; 203,319 cycles before link-time optimisation).
inline constexpr std::uint64_t kChipCyclesPerDigitalScreen = 206'136;
