// Where in the firmware's code the core is, for the chip's own judgement and its
// diagnostics.
#pragma once

#include <string>

namespace vchip {

// Whether the basic-block hook returning to `returnAddress` sits in an endless loop
// that does nothing else: the call to the hook followed by a jump straight back to
// it. Such a loop can never end, whatever an interrupt does. Known on x86-64 and
// AArch64; elsewhere such a loop runs on, charged like any other.
[[nodiscard]] bool isEndlessHookLoop(const void* returnAddress);

// "in NAME" with the function's readable name, or the address and the object that
// holds it where no name is known.
[[nodiscard]] std::string describeCodeAddress(const void* address);

}  // namespace vchip
