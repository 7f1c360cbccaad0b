/*
 * Computes radio path loss in dB from distance, carrier frequency and exponent.
 */
#include "radio/path_loss.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kit {

namespace {
constexpr double kSpeedOfLightMps = 299'792'458.0;
constexpr double kReferenceDistanceM = 1.0;
}  // namespace

double freeSpaceLossAtOneMetreDb(double carrierHz) {
  return 20.0 * std::log10(4.0 * std::numbers::pi * kReferenceDistanceM * carrierHz / kSpeedOfLightMps);
}

double pathLossDb(double distanceM, double carrierHz, double exponent) {
  // The clamp also keeps a distance of zero out of the logarithm.
  const double distance = std::max(distanceM, kReferenceDistanceM);
  // With exponent 3, each tenfold distance adds 30 dB.
  return freeSpaceLossAtOneMetreDb(carrierHz) + (10.0 * exponent * std::log10(distance / kReferenceDistanceM));
}

}  // namespace kit
