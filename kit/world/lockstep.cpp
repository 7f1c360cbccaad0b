#include "world/lockstep.h"

#include <algorithm>
#include <stdexcept>

namespace kit {

Lockstep::Lockstep(Nanos quantum) : quantum_(quantum) {
  if (quantum == 0 || quantum >= kShortestFrame) {
    throw std::invalid_argument("the lockstep quantum must lie between 0 and the shortest frame, 11.2 ms");
  }
}

void Lockstep::runUntil(Nanos time, const std::function<void(Nanos)>& afterQuantum) {
  while (now_ < time) {
    // Quanta sit on a fixed grid, so that where a run pauses changes nothing.
    const Nanos next = std::min(time, ((now_ / quantum_) + 1) * quantum_);
    bringAllTo(next);
    now_ = next;
    if (afterQuantum) {
      afterQuantum(now_);
    }
  }
}

void Lockstep::bringAllTo(Nanos time) {
  for (;;) {
    // The board furthest behind; on a tie the one added first, so the order is fixed.
    Board* behind = nullptr;
    for (Board* board : boards_) {
      if (board->now() < time && (behind == nullptr || board->now() < behind->now())) {
        behind = board;
      }
    }
    if (behind == nullptr) {
      return;
    }
    const Nanos before = behind->now();
    behind->runUntil(time);
    if (behind->now() == before) {
      throw std::runtime_error("a board's clock stands still");
    }
  }
}

}  // namespace kit
