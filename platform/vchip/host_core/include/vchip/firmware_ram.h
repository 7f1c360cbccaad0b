// The firmware's RAM as a reset leaves it. On the host the firmware's writable
// data is gathered into two sections (see firmware-object.sh); their
// contents at program start are the image that a chip's start-up code would copy
// from flash. Each new virtual chip puts that image back, so a firmware booted on
// it starts as after a power-on, whatever ran in the process before.
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace vchip {

// .data as loaded, .bss zeroed.
void restoreFirmwareRam();
// Bytes of firmware RAM with initial values, and zero-filled.
std::size_t firmwareDataBytes();
std::size_t firmwareBssBytes();
// The two sections as they are now, for comparing the firmware's state.
std::array<std::span<const std::byte>, 2> firmwareRam();

}  // namespace vchip
