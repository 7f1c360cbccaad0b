// The practice field: the kit in the terminal, in real time. The locator's
// screen at its true shape, its LED and tone, the beacon's state and the last
// packet beside it; keys for the knob, the button, walking, lift-off, a jammer,
// pause, speed and quit. Wall time only paces the display: the world runs in its
// own virtual time, to where the wall clock says it should be.
#pragma once

#include <cstdint>

#include "world/board_images.h"

namespace kit {

struct FieldOptions {
  std::uint64_t seed = 1;
  double distanceM = 30.0;
  double speed = 1.0;  // virtual seconds per wall second
  bool sound = true;   // the tone through the host's sound device, when there is one
};

// Returns the exit status: 0 after 'q', 2 when the terminal cannot be used.
int runField(BoardMaker& maker, const FieldOptions& options);

}  // namespace kit
