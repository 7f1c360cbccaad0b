#include "radioUpkeep.h"

bool radioSetUp = false;

namespace {

constexpr uint8_t kRegVersion = 0x10;  // the chip's revision, never 0, in every mode

bool radioAnswers(RFM69* rfm) { return rfm69_readRegister(rfm, kRegVersion) != 0U; }

}  // namespace

void radioBringUp(RFM69* rfm, int8_t powerDbm) {
  radioSetUp = true;
  rfm69_reset(rfm);
  rfm69_init(rfm);
  rfm69_sleep(rfm);
  rfm69_setPowerDBm(rfm, powerDbm);
  rfm69_setCSMA(rfm, true);
  rfm69_setAutoReadRSSI(rfm, true);
  // Without a transfer that failed on the way, and with a module that answers.
  radioSetUp = radioSetUp && radioAnswers(rfm);
}

void radioRestore(RFM69* rfm, int8_t powerDbm) {
  if (radioAnswers(rfm)) {
    radioBringUp(rfm, powerDbm);
  }
}
