#include "vchip/place_repeats.h"

namespace vchip {

namespace {

// The firmware's stack pointer when the call that left `frame` has returned: what
// lies from there up is the state of the functions that made it.
std::uint64_t stackAbove(const FirmwareFrame* frame) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): an address compared with the marks' stack pointers
  return reinterpret_cast<std::uintptr_t>(frame) + sizeof(FirmwareFrame);
}

}  // namespace

std::optional<std::uint64_t> PlaceRepeats::visit(const FirmwareFrame& frame, Marks marks, std::uint64_t cycle) {
  const std::size_t before = used_;
  if (marks.stored) {
    used_ = 0;
  } else {
    // A push or a call above a place's frame may have written its callers' state.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < used_; ++i) {
      if (marks.peak <= stackAbove(places_.at(i).at)) {
        if (kept != i) {
          places_.at(kept) = places_.at(i);
        }
        ++kept;
      }
    }
    used_ = kept;
  }
  lostAny_ = lostAny_ || used_ != before;
  for (std::size_t i = 0; i < used_; ++i) {
    Place& p = places_.at(i);
    if (p.at == &frame && p.frame == frame && cycle > p.cycle) {
      const std::uint64_t period = cycle - p.cycle;
      p.cycle = cycle;
      return period;
    }
  }
  if (used_ < kPlaces) {
    places_.at(used_++) = Place{&frame, frame, cycle};
  } else {
    lostAny_ = true;
    places_.at(next_) = Place{&frame, frame, cycle};
    next_ = (next_ + 1) % kPlaces;
  }
  return std::nullopt;
}

}  // namespace vchip
