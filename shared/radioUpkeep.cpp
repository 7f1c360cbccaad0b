#include "radioUpkeep.h"

bool radioSetUp = false;
bool radioAnswered = false;

namespace {

constexpr uint8_t kRegVersion = 0x10;  // reads the chip's revision, never 0, in every mode

}  // namespace

void radioBringUp(RFM69* rfm, int8_t powerDbm) {
  radioSetUp = true;
  radioAnswered = false;
  rfm69_reset(rfm);
  rfm69_init(rfm);
  rfm69_sleep(rfm);
  rfm69_setPowerDBm(rfm, powerDbm);
  rfm69_setCSMA(rfm, true);
  rfm69_setAutoReadRSSI(rfm, true);
  radioSetUp = radioSetUp && radioAnswered;
}

void radioRestore(RFM69* rfm, int8_t powerDbm) {
  // One register read asks whether a module answers at all; a failed transfer
  // leaves it 0 too.
  if (rfm69_readRegister(rfm, kRegVersion) != 0U) {
    radioBringUp(rfm, powerDbm);
  }
}
