// What the practice field shows beside the screen and what its keys do, apart
// from the terminal: the field's state over a world.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "world/world.h"

namespace kit {

class FieldStatus {
 public:
  static constexpr double kStepM = 10.0;
  static constexpr double kBigStepM = 100.0;
  // Lift-off flies the default flight's height: up to 400 m in six seconds, then
  // down under the parachute in fifteen.
  static constexpr double kApogeeM = 400.0;
  static constexpr Nanos kClimb = seconds(6);
  static constexpr Nanos kDescent = seconds(15);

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
    LiftOff,  // pulls the pull-pin and flies, or puts the rocket back on the pad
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
  // The speed the field measured it reaches; none until it has a figure.
  void setReachedSpeed(std::optional<double> reached) { reached_ = reached; }

  // The lines under the screen, and the help lines; none wider than 80 columns.
  [[nodiscard]] std::vector<std::string> lines();
  [[nodiscard]] static std::vector<std::string> help();

 private:
  void liftOffOrLand();

  World& world_;
  double speed_;
  std::optional<double> reached_;
  bool sounding_;  // the tone is heard through a sound device
  bool paused_ = false;
  bool quitting_ = false;
  bool buttonHeld_ = false;
  int knob_ = 0;
  int flight_ = 0;  // the flight a pending descent belongs to: putting the rocket back cancels it
};

// `text` broken at its spaces into lines of at most `width` columns (a word longer
// than that cut), so that a message fits the terminal it is shown in.
std::vector<std::string> wrappedText(std::string_view text, int width);

}  // namespace kit
