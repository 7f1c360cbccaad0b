/*
 * Converts register settings and signal levels into dBm figures, and back into the RSSI register's
 * scale. outputPower picks an offset from the module variant, the enabled amplifiers and the
 * boost, and returns a power, a problem text, or both. The other functions are pure arithmetic on
 * their arguments, and the receiver uses them for its tuning and RSSI readings.
 */
#include "devices/rfm69_rf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kit::rfm69 {

namespace {

constexpr double kPa0Offset = -18.0;         // PA0 alone: -18 dBm + output power
constexpr double kPa1Offset = -18.0;         // PA1 alone
constexpr double kPa1Pa2Offset = -14.0;      // PA1 and PA2
constexpr double kBoostOffset = -11.0;       // PA1 and PA2 with the +20 dBm boost
constexpr double kHighestWithOcpDbm = 17.0;  // what the amplifiers reach within a limit below 120 mA
constexpr std::uint32_t kBoostCurrentMa = 120;
constexpr double kThermalNoiseDbmPerHz = -174.0;

struct SensitivityPoint {
  double bitRate;
  double dbm;
};
// Must stay sorted by rising bit rate, as sensitivityDbm picks its segment by the middle entry.
constexpr std::array<SensitivityPoint, 3> kSensitivity{{{1200.0, -118.0}, {4800.0, -114.0}, {38400.0, -105.0}}};

std::uint32_t currentLimitMa(const Registers& regs) {
  constexpr std::uint32_t kBaseMa = 45;
  constexpr std::uint32_t kStepMa = 5;
  return kBaseMa + (kStepMa * (regs.get(Reg::Ocp) & kOcpTrim));
}

}  // namespace

OutputPower outputPower(const Registers& regs, Variant variant) {
  const std::uint8_t level = regs.get(Reg::PaLevel);
  const double power = level & kPaLevelOutputPower;
  // The amplifier bits are compared as a whole, so an extra amplifier switched on is refused just
  // like a missing one.
  const std::uint8_t amplifiers = level & (kPaLevelPa0 | kPaLevelPa1 | kPaLevelPa2);
  if (variant == Variant::Normal) {
    if (amplifiers == kPaLevelPa0) {
      return {kPa0Offset + power, {}};
    }
    return {std::nullopt, "transmits without PA0, the only amplifier on the antenna of a normal-power module"};
  }
  if (amplifiers == kPaLevelPa1) {
    return {kPa1Offset + power, {}};
  }
  if (amplifiers != (kPaLevelPa1 | kPaLevelPa2)) {
    return {std::nullopt, "transmits without PA1 or PA1 and PA2, the amplifiers on the antenna of a high-power module"};
  }
  if (!regs.boostOn()) {
    return {kPa1Pa2Offset + power, {}};
  }
  // The highest trim, 15, gives 45 + 75 = 120 mA and does not count as limited; the reset value of
  // 95 mA does.
  const bool limited = (regs.get(Reg::Ocp) & kOcpOn) != 0U && currentLimitMa(regs) < kBoostCurrentMa;
  if (limited) {
    // Full power of -11 + 31 = 20 dBm is cut to 17, while settings that stay below 17 keep their
    // value. The text is returned either way.
    return {std::min(kBoostOffset + power, kHighestWithOcpDbm),
            "transmits with the +20 dBm boost while over-current protection limits the current"};
  }
  return {kBoostOffset + power, {}};
}

double sensitivityDbm(double bitRate) {
  const double x = std::log10(std::max(bitRate, 1.0));
  // Rates outside the table extend the nearest segment. The reference keeps the temporary pair
  // alive.
  const auto& [low, high] = bitRate < kSensitivity[1].bitRate ? std::pair{kSensitivity[0], kSensitivity[1]}
                                                              : std::pair{kSensitivity[1], kSensitivity[2]};
  const double x0 = std::log10(low.bitRate);
  const double x1 = std::log10(high.bitRate);
  // Linear in the logarithm of the rate: 9600 bit/s is one of three doublings from 4800 to 38400,
  // so -114 + 9 / 3 = -111 dBm.
  return low.dbm + ((high.dbm - low.dbm) * (x - x0) / (x1 - x0));
}

double noiseFloorDbm(double bandwidthHz) {
  return kThermalNoiseDbmPerHz + (10.0 * std::log10(bandwidthHz)) + kNoiseFigureDb;
}

std::uint8_t rssiRegisterValue(double dbm) {
  constexpr double kLowest = 255.0;
  // The register counts half-dB steps below 0 dBm: -97.3 dBm gives 195. Clamping comes before the
  // cast because converting an out-of-range double is undefined; levels above 0 dBm read 0 and
  // those below -127.5 dBm read 255.
  const double value = std::clamp(std::round(-2.0 * dbm), 0.0, kLowest);
  return static_cast<std::uint8_t>(value);
}

}  // namespace kit::rfm69
