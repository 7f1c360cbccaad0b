// Everything a virtual chip showed at its boundary, one line per item: pin changes,
// SPI transactions on both buses, the faults it noticed, with their times. Two runs
// that must be the same compare as text, and a difference reads as a diff.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vchip/mcu.h"

namespace test {

std::string chipTrace(vchip::Mcu& mcu);
// A trace too long to keep in the tree, as a 64-bit FNV-1a digest.
std::uint64_t traceDigest(std::string_view trace);

}  // namespace test
