// Register word on the chip: a volatile 32-bit memory location.
#pragma once

#include <cstdint>

using PlatformRegister = volatile uint32_t;

// A read made only for its side effect (clearing a flag): one volatile load.
inline void platformDummyRead(const PlatformRegister& reg) { [[maybe_unused]] const uint32_t value = reg; }
