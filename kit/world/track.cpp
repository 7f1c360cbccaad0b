/*
 * Interpolates linearly between two values over a span of time and holds the nearer one outside
 * it.
 */
#include "world/track.h"

namespace kit {

double Track::at(Nanos time) const {
  // Tested first so that a move of zero duration has arrived at once and the division below never
  // sees an empty span.
  if (time >= end_) {
    return to_;
  }
  if (time <= begin_) {
    return from_;
  }
  const double done = static_cast<double>(time - begin_) / static_cast<double>(end_ - begin_);
  return from_ + ((to_ - from_) * done);
}

void Track::moveTo(double target, Nanos now, Nanos duration) {
  // Must come first, as at() reads the fields set below; a move begun midway goes on from there.
  from_ = at(now);
  to_ = target;
  begin_ = now;
  end_ = now + duration;
}

}  // namespace kit
