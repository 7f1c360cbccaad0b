// Keeps a firmware's one radio module set up through faults on its bus. The glue's
// byte transfer notes what each exchange tells (radioNoteTransfer); before each use
// of the radio, radioKeepUp brings the module back with a reset and its set-up
// after a transfer that failed, which may have cut a write short or left a byte to
// be taken as an address, and sets up a module that never answered its set-up once
// it answers. While the bus works and the module answers, it adds no bus traffic.
#pragma once

#include <cstdint>

#include "rfm69.h"
#include "stm32f1xx_hal.h"

// Whether the module took its set-up: false after a failed transfer, and after a
// set-up in which it never answered.
extern bool radioSetUp;
// Some byte the module sent back since its set-up began was not 0: something drives
// the bus's data-in line.
extern bool radioAnswered;

// The glue's record of one exchange. Without branches: it runs for every byte, and
// must cost no more than the instructions themselves.
inline void radioNoteTransfer(HAL_StatusTypeDef status, uint8_t reply) {
  radioSetUp &= status == HAL_OK;
  radioAnswered |= reply != 0U;
}

// The bring-up both firmwares use: reset pulse, register table, asleep, the output
// power, listen-before-talk and the strength read with every packet.
void radioBringUp(RFM69* rfm, int8_t powerDbm);

// Sets the module up again, if it answers, when it is not set up.
void radioRestore(RFM69* rfm, int8_t powerDbm);

// Before each use of the radio.
inline void radioKeepUp(RFM69* rfm, int8_t powerDbm) {
  if (!radioSetUp) {
    radioRestore(rfm, powerDbm);
  }
}
