// The radio bench with the beacon's own driver glue (txunit's radio module) pointed
// at its SPI1, and the bring-up that both firmwares give their radio.
#pragma once

#include "radio_bench.h"
#include "rfm69.h"

namespace test {

struct Bringup {
  bool highPower = false;
  int8_t dBm = 13;
  bool listenBeforeTalk = true;
  bool autoReadRssi = true;
};

class DriverBench : public RadioBench {
 protected:
  DriverBench() {
    rfm69Spi = &spi;
    rfm69Base.transfer = rfm69SpiTransfer;  // as digitalBeaconInit sets it
  }

  // Constructor, pins, reset, register table, sleep, power, listen-before-talk and
  // automatic RSSI, in the firmwares' order; the module is left asleep.
  static void bringUp(RFM69& radio, const RadioPins& pins, const Bringup& options = {}) {
    rfm69_ctor(&radio, &rfm69Base, pins.csPort, pins.csPin, options.highPower);
    rfm69_setResetPin(&radio, pins.resetPort, pins.resetPin);
    rfm69_setDataPin(&radio, GPIOB, GPIO_PIN_0);
    rfm69_reset(&radio);
    rfm69_init(&radio);
    rfm69_sleep(&radio);
    rfm69_setPowerDBm(&radio, options.dBm);
    rfm69_setCSMA(&radio, options.listenBeforeTalk);
    rfm69_setAutoReadRSSI(&radio, options.autoReadRssi);
  }
};

}  // namespace test
