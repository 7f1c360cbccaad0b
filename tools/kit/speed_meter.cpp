/*
 * Measures speed over a sliding window: note() adds a sample and drops old ones, and reached()
 * divides virtual by wall time between the oldest and newest kept.
 */
#include "speed_meter.h"

namespace kit {

void SpeedMeter::note(double wallS, double virtualS) {
  samples_.emplace_back(wallS, virtualS);
  // The oldest goes once the rest span the window: with samples at 0, 1, 2 and 3 s, noting 3 drops
  // 0.
  while (samples_.size() > 2 && samples_.back().first - samples_[1].first >= kWindowS) {
    samples_.pop_front();
  }
}

std::optional<double> SpeedMeter::reached() const {
  if (samples_.size() < 2) {
    return std::nullopt;
  }
  const double wall = samples_.back().first - samples_.front().first;
  if (wall < kShortestS) {
    return std::nullopt;
  }
  return (samples_.back().second - samples_.front().second) / wall;
}

}  // namespace kit
