// How a fuzz target reports a check that failed: a finding, like a crash.
#pragma once

#include <string>

namespace fuzz {

// Prints `message` and stops the run.
[[noreturn]] void fail(const std::string& message);

}  // namespace fuzz
