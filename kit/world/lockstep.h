// Runs several boards, each on its own virtual clock, as one world: time moves
// in quanta, and within each the board whose clock is behind is always resumed
// first. The quantum is shorter than the shortest frame on the air (11.2 ms), so
// a receiver never asks the medium about a moment before a sender has got there
// with a whole frame. The boards behind wait in a heap by their clocks, so that
// choosing the next costs the logarithm of their number, not a look at each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "devices/chip_names.h"
#include "vchip/time.h"
#include "world/board.h"

namespace kit {

class Lockstep {
 public:
  static constexpr Nanos kDefaultQuantum = milliseconds(1);
  static constexpr Nanos kShortestFrame = microseconds(11'200);

  // Throws std::invalid_argument for a quantum of zero or of a frame or more.
  explicit Lockstep(Nanos quantum = kDefaultQuantum);

  void add(Board& board) { boards_.push_back(&board); }
  // A board made anew (a reset) takes the place of the one it replaces.
  void replace(const Board* old, Board& fresh) {
    std::replace_if(
        boards_.begin(), boards_.end(), [old](const Board* board) { return board == old; }, &fresh);
  }
  [[nodiscard]] Nanos now() const { return now_; }
  [[nodiscard]] Nanos quantum() const { return quantum_; }

  // Brings every board to `time`, a quantum at a time; `afterQuantum` runs at
  // each quantum's end, when every board has reached it.
  void runUntil(Nanos time, const std::function<void(Nanos)>& afterQuantum = {});

 private:
  void bringAllTo(Nanos time);

  struct Waiting {
    Nanos clock;
    std::size_t order;  // on a tie, the board added first goes first
    [[nodiscard]] bool after(const Waiting& other) const {
      return clock != other.clock ? clock > other.clock : order > other.order;
    }
  };

  Nanos quantum_;
  Nanos now_ = 0;
  std::vector<Board*> boards_;
  std::vector<Waiting> behind_;  // a heap, the board furthest behind on top
};

}  // namespace kit
