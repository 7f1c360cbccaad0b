// The kit in one deterministic world: the beacon and the locator, each a board
// from a BoardMaker, on one radio medium, run in lockstep. The locator stands at
// the origin; the beacon lies `distance` metres away along the ground at some
// height, and both move as tracks over time. A jammer can fill the channel.
// Inputs from outside (a scenario, the keyboard) are actions at world times.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "radio/radio_medium.h"
#include "world/board_images.h"
#include "world/lockstep.h"
#include "world/track.h"

namespace kit {

struct WorldSetup {
  std::uint64_t seed = 1;  // of the medium's fading
  bool withLocator = true;
  double distanceM = 10.0;
  double altitudeM = 0.0;
  std::uint32_t beaconTickStart = 0;
  std::uint32_t locatorTickStart = 0;
  Nanos quantum = Lockstep::kDefaultQuantum;
};

class World {
 public:
  // A jammer this strong at the beacon keeps its listen-before-talk waiting.
  static constexpr double kDefaultJammerDbm = -60.0;

  World(BoardMaker& maker, const WorldSetup& setup);
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  ~World();

  [[nodiscard]] Beacon& beacon() { return *beacon_; }
  [[nodiscard]] Locator* locator() { return locator_.get(); }
  [[nodiscard]] RadioMedium& medium() { return medium_; }
  [[nodiscard]] Nanos now() const { return lockstep_.now(); }

  // Runs every board to `time`, taking the actions due on the way; `afterQuantum`
  // sees the world at the end of each quantum.
  void runUntil(Nanos time);
  void runFor(Nanos duration) { runUntil(now() + duration); }
  void onQuantum(std::function<void(Nanos)> observer) { observer_ = std::move(observer); }
  // Runs `action` once every board has reached `time` (at once if that has passed).
  void at(Nanos time, std::function<void()> action);

  [[nodiscard]] double distanceM() const { return distance_.at(now()); }
  [[nodiscard]] double altitudeM() const { return altitude_.at(now()); }
  [[nodiscard]] double distanceTargetM() const { return distance_.target(); }
  void moveTo(double distanceM, Nanos over = 0) { distance_.moveTo(distanceM, now(), over); }
  void climbTo(double altitudeM, Nanos over = 0) { altitude_.moveTo(altitudeM, now(), over); }

  // The locator's analog receiver hears the beacon's analog transmitter (as it
  // does from the start), after a scenario held its level.
  void hearAnalogTransmitter();

  // Faults: a radio module that fails (or works again), a board's radio bus or the
  // locator's display bus stalling, a stray frame the locator must not take, a board reset, which starts
  // its firmware over as at power-up while the other runs on.
  void setRadioFaults(bool beacon, const Rfm69Faults& faults);
  void stallRadio(bool beacon, Nanos duration);
  void stallDisplay(Nanos duration);
  void sendStrayFrame(bool corruptCrc) { beacon_->sendStrayFrame(corruptCrc); }
  void resetBeacon();
  void resetLocator();

  void startJamming(double levelDbm = kDefaultJammerDbm);
  void stopJamming();
  [[nodiscard]] std::optional<double> jammerDbm() const { return jammer_; }

 private:
  void placeBeacon();
  void takeDueActions();

  BoardMaker& maker_;
  RadioMedium medium_;
  BoardPtr<Beacon> beacon_;
  BoardPtr<Locator> locator_;
  Lockstep lockstep_;
  Track distance_;
  Track altitude_;
  std::optional<double> jammer_;
  std::multimap<Nanos, std::function<void()>> actions_;  // in time, then in the order given
  std::function<void(Nanos)> observer_;
};

}  // namespace kit
