// The trace of a run: one line per thing that changed, in time order, with the
// time in seconds: packets on the air, each beacon's LED, buzzer, phase and
// switch, each locator's LED, tone and screen, and what the run itself did. The
// boards after the first of their kind are named in their lines (beacon2.LED,
// "tone locator2 hz=..."). The same scenario and seed give the same trace, line
// for line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "world/world.h"

namespace kit {

std::string secondsText(Nanos time);

class Trace {
 public:
  // How often the locator's screen is looked at: often enough for every pass
  // of its main loop that changes it to show.
  static constexpr Nanos kScreenPeriod = milliseconds(10);

  // Starts watching `world`: the trace takes the world's quantum observer.
  explicit Trace(World& world);

  void note(Nanos time, const std::string& kind, const std::string& details);
  // The lines so far, in time order.
  [[nodiscard]] std::string text() const;
  [[nodiscard]] std::size_t packets() const { return packets_; }

 private:
  struct Line {
    Nanos time;
    std::uint64_t order;
    std::string text;
  };
  struct BeaconSeen {
    std::optional<bool> led, buzzer, analogPhase, onGround;
  };
  struct LocatorSeen {
    std::optional<bool> led;
    std::optional<double> tone;
    bool toneSeen = false;
    std::optional<PanelPicture> screen;
  };

  void observe(Nanos time);
  void observeAir();
  void observeBeacon(Nanos time, std::size_t index);
  void observeLocator(Nanos time, std::size_t index, bool lookAtScreen);
  // A line "BOARD.PIN=level" where the level differs from `last`.
  void change(Nanos time, std::optional<bool>& last, bool now, const std::string& board, const char* pin);

  World& world_;
  std::vector<Line> lines_;
  std::size_t packets_ = 0;
  std::vector<BeaconSeen> beacons_;
  std::vector<LocatorSeen> locators_;
  Nanos nextScreenLook_ = 0;
};

// A short fingerprint of a picture, for the trace.
std::uint64_t fingerprintOf(const PanelPicture& picture);

}  // namespace kit
