/*
 * Answers the chip's ADC reads with a code computed from a signal strength. One replaceable source
 * function serves the reads: setLevel() installs a constant and listenTo() a computation that
 * looks up keying, strength and gain control at each read.
 */
#include "devices/analog_receiver.h"

#include <algorithm>
#include <cmath>

namespace kit {

AnalogReceiver::AnalogReceiver(Chip& chip, int adcChannel, Pin agc) : chip_(chip), agc_(agc) {
  // A source must be in place before the chip can ask for a level, since calling an empty
  // std::function throws.
  setLevel(levelFor(std::nullopt));
  chip_.setAnalogInput(adcChannel, [this](Nanos now) { return levelNow(now); });
}

void AnalogReceiver::setLevel(std::uint16_t code) {
  source_ = [code](Nanos) { return code; };
}

void AnalogReceiver::listenTo(const RadioMedium& medium, RadioId receiver, AnalogTransmitter transmitter) {
  // The medium is held by reference and must outlive this source.
  source_ = [this, &medium, receiver, transmitter = std::move(transmitter)](Nanos now) {
    std::optional<double> strength;
    if (transmitter.keyed(now)) {
      strength = medium.meanLevelDbm(transmitter.radio, receiver, transmitter.powerDbm, transmitter.carrierHz);
    }
    return levelFor(strength);
  };
}

std::uint16_t AnalogReceiver::levelFor(std::optional<double> strengthDbm) const {
  double aboveFloor = std::max(strengthDbm.value_or(kFloorDbm), kFloorDbm) - kFloorDbm;
  const double knee = kAgcKneeDbm - kFloorDbm;
  // At -50 dBm, 65 dB above the floor, gain control leaves 45 + 20 / 2 = 55 dB, so 1625 mV and
  // code 2016; without it, 1875 mV and code 2327.
  if (agcOn() && aboveFloor > knee) {
    aboveFloor = knee + ((aboveFloor - knee) / 2.0);
  }
  const double millivolts = kFloorMillivolts + (aboveFloor * kMillivoltsPerDb);
  const double code = std::round(millivolts / kReferenceMillivolts * kFullScale);
  return static_cast<std::uint16_t>(std::clamp(code, 0.0, static_cast<double>(kFullScale)));
}

std::uint16_t AnalogReceiver::levelNow(Nanos now) const { return source_(now); }

}  // namespace kit
