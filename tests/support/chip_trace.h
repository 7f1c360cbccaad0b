// Everything a virtual chip showed at its boundary, one line per item: pin changes,
// SPI transactions on both buses, the faults it noticed, with their times. Two runs
// that must be the same compare as text, and a difference reads as a diff.
#pragma once

#include <string>

#include "sim/mcu.h"

namespace test {

std::string chipTrace(sim::Mcu& mcu);

}  // namespace test
