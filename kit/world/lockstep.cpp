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
  const auto later = [](const Waiting& a, const Waiting& b) { return a.after(b); };
  behind_.clear();
  for (std::size_t i = 0; i < boards_.size(); ++i) {
    if (boards_[i]->now() < time) {
      behind_.push_back(Waiting{boards_[i]->now(), i});
    }
  }
  std::make_heap(behind_.begin(), behind_.end(), later);
  // Only the board that ran moves its clock, so the others' places in the heap hold.
  while (!behind_.empty()) {
    std::pop_heap(behind_.begin(), behind_.end(), later);
    Board& board = *boards_[behind_.back().order];
    const Nanos before = behind_.back().clock;
    board.runUntil(time);
    if (board.now() == before) {
      throw std::runtime_error("a board's clock stands still");
    }
    if (board.now() < time) {
      behind_.back().clock = board.now();
      std::push_heap(behind_.begin(), behind_.end(), later);
    } else {
      behind_.pop_back();
    }
  }
}

}  // namespace kit
