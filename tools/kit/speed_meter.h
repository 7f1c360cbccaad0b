// The speed the practice field really reaches, in virtual seconds per wall
// second over its last two wall seconds: a slow host, or a board on its chip
// image, holds it below the speed asked for, and the field says so.
#pragma once

#include <deque>
#include <optional>
#include <utility>

namespace kit {

class SpeedMeter {
 public:
  static constexpr double kWindowS = 2.0;
  static constexpr double kShortestS = 0.5;  // measured over less, a figure would jitter

  // Where the world was (virtual seconds) at a wall-clock time (seconds).
  void note(double wallS, double virtualS);
  // Starts over, as after a pause, when the world stood while the wall clock ran.
  void restart() { samples_.clear(); }
  [[nodiscard]] std::optional<double> reached() const;

 private:
  std::deque<std::pair<double, double>> samples_;  // wall, virtual
};

}  // namespace kit
