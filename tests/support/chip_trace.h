// Everything a virtual chip showed at its boundary: pin changes, SPI transactions on
// both buses and the faults it noticed, with their times.
#pragma once

#include <string>

#include "vchip/mcu.h"

namespace test {

// One line per item, kind by kind and to the nanosecond: two runs that must be the
// same compare as this text.
std::string chipTrace(vchip::Mcu& mcu);

// The same boundary in time order, written to be read and kept as a golden trace:
// a chip select's edges go into the transaction they frame, a run of identical
// transactions at a steady pace is one line with its count and its last end, and a
// byte list longer than 16 bytes is written as its change from the previous one of
// that length on the same line. docs/golden-traces.md describes the lines.
std::string boundaryLog(vchip::Mcu& mcu);

}  // namespace test
