// How a fuzz target reports a check that failed: a finding, like a crash.
#pragma once

#include <string>

#include "vchip/mcu.h"

namespace fuzz {

// Sets a chip up for the build: in the fuzz build it runs every pass, since the
// store marks of clang's instrumented code would make it compare the firmware's
// RAM at every idle call, which costs more than the passes themselves. The same
// either way for the firmware.
void prepare(vchip::Mcu& chip);

// Prints `message` and stops the run.
[[noreturn]] void fail(const std::string& message);

}  // namespace fuzz
