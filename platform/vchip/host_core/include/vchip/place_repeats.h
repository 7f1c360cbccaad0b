// Finds a loop that comes back to a place having written nothing on the way. At
// each idle call the chip reads the firmware's marks (firmware_frame.h): whether
// a store ran and how high the stack pointer may have risen since the last call.
// The same frame (the kept registers and the return address, at the same stack
// address) seen again with no store marked, the stack pointer never above the
// frame, and nothing outside the firmware changed, means that every byte the
// firmware's future depends on is as it was then: its RAM and the stack above the
// frame were not written, and the rest is the frame itself. No memory is compared
// or copied, so a wait of a few passes is found at its second pass.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "vchip/firmware_frame.h"

namespace vchip {

class PlaceRepeats {
 public:
  // What the marks say about the stretch since the last visit.
  struct Marks {
    bool stored = false;
    std::uint64_t peak = 0;  // the highest the stack pointer may have been
  };

  // Forgets every place, for a world that has changed.
  void restart() {
    used_ = 0;
    lostAny_ = false;
  }
  // A visit to `frame` at core cycle `cycle`: forgets the places `marks` rule out,
  // then returns the cycles since this place was last seen if its state provably
  // came back; otherwise notes the place.
  std::optional<std::uint64_t> visit(const FirmwareFrame& frame, Marks marks, std::uint64_t cycle);
  // Whether a place was forgotten since the restart (stored over, risen above or
  // pushed out by others): only then may a repeat have passed unseen.
  [[nodiscard]] bool lostAny() const { return lostAny_; }

 private:
  // Enough for a loop that makes this many idle calls in one pass.
  static constexpr std::size_t kPlaces = 8;

  struct Place {
    const FirmwareFrame* at = nullptr;
    FirmwareFrame frame{};
    std::uint64_t cycle = 0;
  };

  std::array<Place, kPlaces> places_{};
  std::size_t used_ = 0;
  std::size_t next_ = 0;  // the slot a new place takes once all are used
  bool lostAny_ = false;
};

}  // namespace vchip
