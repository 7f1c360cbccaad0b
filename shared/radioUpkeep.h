// Keeps a firmware's one radio module set up through faults on its bus. Each
// firmware's glue notes a transfer that failed (radioTransferFailed), which may
// have cut a write short or left a byte to be taken as an address; the bring-up
// ends by asking the module for its revision, which a module that answers never
// reads as 0. Before each use of the radio, radioKeepUp brings a module that is not
// set up back with a reset and its set-up, once it answers. While the bus works and
// the module answers, it adds one flag test per use and no bus traffic.
#pragma once

#include <cstdint>

#include "rfm69.h"

// Whether the module took its set-up: false after a failed transfer, and after a
// set-up that it did not answer.
extern bool radioSetUp;

inline void radioTransferFailed() { radioSetUp = false; }

// The bring-up both firmwares use: reset pulse, register table, asleep, the output
// power, listen-before-talk and the strength read with every packet; then the
// question whether the module answered.
void radioBringUp(RFM69* rfm, int8_t powerDbm);

// Sets the module up again, if it answers.
void radioRestore(RFM69* rfm, int8_t powerDbm);

// Before each use of the radio.
inline void radioKeepUp(RFM69* rfm, int8_t powerDbm) {
  if (!radioSetUp) {
    radioRestore(rfm, powerDbm);
  }
}
