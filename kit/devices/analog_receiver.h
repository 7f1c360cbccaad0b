// The external analog receiver on the locator board: a separate 433 MHz receiver
// module whose signal-strength output drives ANL_LEVEL (ADC1 channel 0), and whose
// gain control the locator sets through ANL_AGC (low: automatic gain control on).
//
// Its level output rises by kMillivoltsPerDb from kFloorMillivolts at the noise
// floor. With automatic gain control on, the gain is turned back above
// kAgcKneeDbm, so the output rises at half the slope there and strong signals
// stay inside the ADC's range; with it off the output saturates sooner.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "devices/chip_names.h"
#include "radio/radio_medium.h"
#include "vchip/chip.h"
#include "vchip/pin.h"
#include "vchip/time.h"

namespace kit {

// A beacon's analog transmitter as the receiver hears it: keyed or not at a time,
// at a place on the medium, with its power and carrier.
struct AnalogTransmitter {
  RadioId radio = 0;
  double powerDbm = 10.0;
  double carrierHz = 433.92e6;
  std::function<bool(Nanos)> keyed;
};

class AnalogReceiver {
 public:
  static constexpr double kFloorDbm = -115.0;
  static constexpr double kFloorMillivolts = 250.0;
  static constexpr double kMillivoltsPerDb = 25.0;
  static constexpr double kAgcKneeDbm = -70.0;
  static constexpr double kReferenceMillivolts = 3300.0;  // the ADC's full scale
  static constexpr std::uint16_t kFullScale = 4095;

  AnalogReceiver(Chip& chip, int adcChannel, Pin agc);
  AnalogReceiver(const AnalogReceiver&) = delete;
  AnalogReceiver& operator=(const AnalogReceiver&) = delete;
  ~AnalogReceiver() = default;

  // A level that stays until changed: the 12-bit code the ADC reads, whatever the air.
  void setLevel(std::uint16_t code);
  // Hears `transmitter` on `medium` at the receiver's own place `receiver`.
  void listenTo(const RadioMedium& medium, RadioId receiver, AnalogTransmitter transmitter);
  // The code for a received strength, or for none (the noise floor).
  [[nodiscard]] std::uint16_t levelFor(std::optional<double> strengthDbm) const;
  [[nodiscard]] std::uint16_t levelNow(Nanos now) const;
  [[nodiscard]] bool agcOn() const { return !chip_.pinLevel(agc_); }

 private:
  Chip& chip_;
  Pin agc_;
  std::function<std::uint16_t(Nanos)> source_;
};

}  // namespace kit
