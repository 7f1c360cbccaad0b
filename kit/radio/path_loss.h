// How much of a transmitter's power reaches a receiver at a distance: the
// free-space loss over the first metre, then a log-distance law whose exponent
// says how the ground and the grass eat the signal.
#pragma once

namespace kit {

// Exponent 2 is free space: a beacon in the air. Near the ground 2.7 to 3.5 fits
// measurements better; 3 puts the kit's range after landing at about 2 km.
inline constexpr double kFreeSpaceExponent = 2.0;
inline constexpr double kNearGroundExponent = 3.0;

// 20 log10(4 pi f / c) for a distance of 1 m: 25.2 dB at 434 MHz.
double freeSpaceLossAtOneMetreDb(double carrierHz);

// Loss in dB over `distanceM`; closer than 1 m counts as 1 m (the near field
// gives no gain).
double pathLossDb(double distanceM, double carrierHz, double exponent);

}  // namespace kit
