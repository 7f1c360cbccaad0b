// What the fuzz board's HAL offers its targets beyond the HAL itself.
#pragma once

#include <cstdint>

namespace fuzz {

// The locator's bus clocks: SPI1 at 72 MHz / 32, SPI2 at 36 MHz / 32.
inline constexpr std::uint32_t kRadioClockHz = 2'250'000;
inline constexpr std::uint32_t kDisplayClockHz = 1'125'000;

// The piezo's channel is running.
bool toneOn();

}  // namespace fuzz
