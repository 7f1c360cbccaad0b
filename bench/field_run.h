// One field of beacons around one locator for the field bench: the beacons lie at
// seeded places across a launch field and are switched on at seeded moments, as
// kits are on the day, so that their phases and packets fall where they may. What
// each beacon and the locator did over a stretch of virtual time, from the
// beacons' radios and the medium's own tally, and what the host spent on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "world/board_images.h"

namespace bench {

using vchip::Nanos;

struct FieldLayout {
  std::uint64_t seed = 1;  // of the places, the switch-on moments and the fading
  std::size_t beacons = 1;
  double nearestM = 50.0;  // from the locator, where landed rockets lie
  double farthestM = 500.0;
  Nanos switchOnSpread = vchip::seconds(10);  // a whole cycle of digital and analog phase
};

struct BeaconFigures {
  std::string name;
  double distanceM = 0.0;
  double bearingDeg = 0.0;
  Nanos powerOnAt = 0;
  std::uint64_t sent = 0;
  std::uint64_t deferred = 0;  // sends that listened more than once: the channel read busy
  Nanos deferredFor = 0;       // first reading to the frame, over those
  Nanos listenToTalk = 0;      // last reading to the frame, over all sends that listened
  std::uint64_t listened = 0;
  std::uint64_t heard = 0;     // at the locator: frames that reached it
  std::uint64_t collided = 0;  // of those, garbled by another beacon's frame
  std::uint64_t taken = 0;     // packets the locator's radio took
  Nanos airTime = 0;           // of the frames it sent
  Nanos takenAirTime = 0;      // of those the locator took
};

struct FieldFigures {
  std::vector<BeaconFigures> beacons;
  Nanos window = 0;
  double hostSeconds = 0.0;  // processor time of the window's run
};

// Runs the field until every beacon is on, then measures over `window`.
FieldFigures runField(kit::BoardMaker& maker, const FieldLayout& layout, Nanos window);

}  // namespace bench
