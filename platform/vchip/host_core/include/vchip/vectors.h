// The vector table of the virtual chip: the firmware's handlers where it defines
// them, the default handler elsewhere.
#pragma once

namespace vchip {

using Handler = void (*)();

// Handler of exception number `exception` (16 + IRQn for peripheral interrupts).
Handler vectorHandler(int exception);

}  // namespace vchip
