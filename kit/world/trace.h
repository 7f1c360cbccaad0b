// The trace of a run: one line per thing that changed, in time order, with the
// time in seconds: packets on the air, the beacon's LED, buzzer, phase and
// switch, the locator's LED, tone and screen, and what the run itself did. The
// same scenario and seed give the same trace, line for line.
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
  void observe(Nanos time);
  void observeAir();
  void change(Nanos time, std::optional<bool>& last, bool now, const char* what);

  World& world_;
  std::vector<Line> lines_;
  std::size_t packets_ = 0;
  std::optional<bool> beaconLed_, buzzer_, analogPhase_, onGround_, locatorLed_;
  std::optional<double> tone_;
  bool toneSeen_ = false;
  std::optional<PanelPicture> screen_;
  Nanos nextScreenLook_ = 0;
};

// A short fingerprint of a picture, for the trace.
std::uint64_t fingerprintOf(const PanelPicture& picture);

}  // namespace kit
