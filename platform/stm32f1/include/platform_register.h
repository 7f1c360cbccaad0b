// Register word on the chip: a volatile 32-bit memory location.
#pragma once

#include <cstdint>

using PlatformRegister = volatile uint32_t;
