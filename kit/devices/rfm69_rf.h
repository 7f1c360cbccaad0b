// The RFM69's radio figures: which amplifier reaches the antenna on each module
// variant and with how much power, the receiver's sensitivity and noise floor,
// and the RSSI register's scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "devices/rfm69_registers.h"

namespace kit::rfm69 {

// RFM69W/CW: the RFIO pin with PA0 goes to the antenna, up to +13 dBm.
// RFM69HW/HCW: the PA_BOOST pin with PA1 and PA2 goes to the antenna, up to +20 dBm.
enum class Variant : std::uint8_t { Normal, HighPower };

// The receiver's own noise: thermal noise over its bandwidth raised by its noise
// figure (assumed 7 dB, usual for this class of receiver): -123 dBm at 25 kHz.
inline constexpr double kNoiseFigureDb = 7.0;

struct OutputPower {
  std::optional<double> dbm;  // none: no amplifier drives the variant's antenna pin
  std::string fault;          // a misuse worth reporting, empty if none
};

// The power at the antenna for the amplifier settings in the register file.
OutputPower outputPower(const Registers& regs, Variant variant);

// The weakest signal demodulated with a bit error rate of 0.1 %, through the
// datasheet's -118 dBm at 1.2 kbit/s, -114 at 4.8 and -105 at 38.4, linear in the
// logarithm of the bit rate in between: about -111 dBm at 10 kbit/s.
double sensitivityDbm(double bitRate);

double noiseFloorDbm(double bandwidthHz);

// RegRssiValue: -2 x dBm in half-dB steps, 0 to -127.5 dBm.
std::uint8_t rssiRegisterValue(double dbm);

}  // namespace kit::rfm69
