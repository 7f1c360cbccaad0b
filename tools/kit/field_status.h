// What the practice field shows beside the screen and what its keys do, apart
// from the terminal: the field's state over a world.
#pragma once

#include <string>
#include <vector>

#include "world/world.h"

namespace kit {

class FieldStatus {
 public:
  static constexpr double kStepM = 10.0;
  static constexpr double kBigStepM = 100.0;

  FieldStatus(World& world, double speed, bool sounding) : world_(world), speed_(speed), sounding_(sounding) {}

  enum class Key : std::uint8_t {
    KnobLeft,
    KnobRight,
    Press,
    Hold,  // toggles: the button stays down until the next Hold
    Closer,
    Away,
    MuchCloser,
    MuchAway,
    LiftOff,  // toggles the pull-pin
    Jammer,
    Pause,
    Faster,
    Slower,
    Quit,
  };

  void press(Key key);
  [[nodiscard]] bool quitting() const { return quitting_; }
  [[nodiscard]] bool paused() const { return paused_; }
  [[nodiscard]] double speed() const { return speed_; }

  // The lines under the screen, and the help lines; none wider than 80 columns.
  [[nodiscard]] std::vector<std::string> lines();
  [[nodiscard]] static std::vector<std::string> help();

 private:
  World& world_;
  double speed_;
  bool sounding_;  // the tone is heard through a sound device
  bool paused_ = false;
  bool quitting_ = false;
  bool buttonHeld_ = false;
  int knob_ = 0;
};

}  // namespace kit
