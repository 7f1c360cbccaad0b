// The kit in one deterministic world: beacons and locators, each a board from a
// BoardMaker, on one radio medium, run in lockstep. Every board stands somewhere on
// the field: `distance` metres from the field's origin along the ground, in the
// direction `bearing`, `height` metres up, each a track that moves over time. The
// first locator stands at the origin and the first beacon `distance` away at
// bearing 0, as in a world of one kit; a field of several kits adds more of each.
// A jammer can fill the channel. Inputs from outside (a scenario, the keyboard)
// are actions at world times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "radio/radio_medium.h"
#include "world/board_images.h"
#include "world/field_size.h"
#include "world/lockstep.h"
#include "world/track.h"

namespace kit {

// Where a board stands and moves, from the field's origin.
struct FieldPlace {
  Track distance;  // metres along the ground
  Track bearing;   // degrees, 0 along the first beacon's line
  Track height;    // metres up

  [[nodiscard]] Position at(Nanos time) const;
};

// A board of the field as the world starts: where, with which tick, switched on when.
struct BoardPlan {
  double distanceM = 0.0;
  double bearingDeg = 0.0;
  double heightM = 0.0;
  std::uint32_t tickStart = 0;
  Nanos powerOnAt = 0;  // later than 0: switched on while the others run
  Firmware firmware = Firmware::AsMaker;
};

struct WorldSetup {
  std::uint64_t seed = 1;  // of the medium's fading
  bool withLocator = true;
  // The first beacon and the first locator.
  double distanceM = 10.0;
  double altitudeM = 0.0;
  std::uint32_t beaconTickStart = 0;
  std::uint32_t locatorTickStart = 0;
  Firmware beaconFirmware = Firmware::AsMaker;
  Firmware locatorFirmware = Firmware::AsMaker;
  Nanos beaconPowerOnAt = 0;
  Nanos locatorPowerOnAt = 0;
  Nanos quantum = Lockstep::kDefaultQuantum;
  // A field of several kits: the beacons after the first, the locators after the first.
  std::vector<BoardPlan> moreBeacons = {};
  std::vector<BoardPlan> moreLocators = {};
};

class World {
 public:
  // A jammer this strong at the beacon keeps its listen-before-talk waiting.
  static constexpr double kDefaultJammerDbm = -60.0;

  // Throws std::invalid_argument for more boards than the field holds.
  World(BoardMaker& maker, const WorldSetup& setup);
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  ~World();

  // Boards by their place in the set-up, 0 the first: beacon() is the first beacon,
  // locator() the first locator or null when there is none.
  [[nodiscard]] Beacon& beacon(std::size_t index = 0) { return *beacons_.at(index).board; }
  [[nodiscard]] Locator* locator(std::size_t index = 0) {
    return index < locators_.size() ? locators_[index].board.get() : nullptr;
  }
  [[nodiscard]] std::size_t beaconCount() const { return beacons_.size(); }
  [[nodiscard]] std::size_t locatorCount() const { return locators_.size(); }
  // Names on the air and in traces: "beacon", "beacon2", ...; "locator", "locator2", ...
  [[nodiscard]] static std::string beaconName(std::size_t index);
  [[nodiscard]] static std::string locatorName(std::size_t index);
  [[nodiscard]] FieldPlace& beaconPlace(std::size_t index) { return beacons_.at(index).place; }
  [[nodiscard]] FieldPlace& locatorPlace(std::size_t index) { return locators_.at(index).place; }

  [[nodiscard]] RadioMedium& medium() { return medium_; }
  [[nodiscard]] Nanos now() const { return lockstep_.now(); }

  // Runs every board to `time`, taking the actions due on the way; `afterQuantum`
  // sees the world at the end of each quantum. Throws std::logic_error when a step
  // can make no progress.
  void runUntil(Nanos time);
  void runFor(Nanos duration) { runUntil(now() + duration); }
  void onQuantum(std::function<void(Nanos)> observer) { observer_ = std::move(observer); }
  // Runs `action` once every board has reached `time` (at once if that has passed).
  void at(Nanos time, std::function<void()> action);

  // The first beacon's place, as a world of one kit sees it.
  [[nodiscard]] double distanceM() const { return beacons_.front().place.distance.at(now()); }
  [[nodiscard]] double altitudeM() const { return beacons_.front().place.height.at(now()); }
  [[nodiscard]] double distanceTargetM() const { return beacons_.front().place.distance.target(); }
  void moveTo(double distanceM, Nanos over = 0) { beacons_.front().place.distance.moveTo(distanceM, now(), over); }
  void climbTo(double altitudeM, Nanos over = 0) { beacons_.front().place.height.moveTo(altitudeM, now(), over); }

  // The locators' analog receivers hear the first beacon's analog transmitter (as
  // they do from the start), after a scenario held their level.
  void hearAnalogTransmitter();

  // Faults: a radio module that fails (or works again), a board's radio bus or a
  // locator's display bus stalling, a stray frame beside a beacon that no locator must take, a board
  // reset, which starts its firmware over as at power-up while the others run on.
  void setRadioFaults(bool beacon, const Rfm69Faults& faults, std::size_t index = 0);
  void stallRadio(bool beacon, Nanos duration, std::size_t index = 0);
  void stallDisplay(Nanos duration, std::size_t locator = 0);
  void sendStrayFrame(bool corruptCrc, std::size_t beacon = 0) { this->beacon(beacon).sendStrayFrame(corruptCrc); }
  void resetBeacon(std::size_t index = 0);
  void resetLocator(std::size_t index = 0);

  void startJamming(double levelDbm = kDefaultJammerDbm);
  void stopJamming();
  [[nodiscard]] std::optional<double> jammerDbm() const { return jammer_; }

 private:
  template <typename Kind>
  struct Placed {
    BoardPlan plan;
    FieldPlace place;
    BoardPtr<Kind> board = nullptr;
  };

  template <typename Kind>
  [[nodiscard]] BoardPtr<Kind> makeBoard(const Placed<Kind>& placed, const std::string& name, std::size_t index,
                                         Nanos powerOnAt, std::uint32_t tickStart);
  // Board `index` of its kind powered on at `powerOnAt` with `tickStart`.
  [[nodiscard]] BoardPtr<Beacon> makeBeacon(std::size_t index, Nanos powerOnAt, std::uint32_t tickStart);
  [[nodiscard]] BoardPtr<Locator> makeLocator(std::size_t index, Nanos powerOnAt, std::uint32_t tickStart);
  void hearAnalogTransmitter(std::size_t locator);
  void placeBoards();
  // Takes every action due by now; false when none was.
  bool takeDueActions();

  BoardMaker& maker_;
  RadioMedium medium_;
  std::vector<Placed<Beacon>> beacons_;
  std::vector<Placed<Locator>> locators_;
  Lockstep lockstep_;
  std::optional<double> jammer_;
  std::multimap<Nanos, std::function<void()>> actions_;  // in time, then in the order given
  std::function<void(Nanos)> observer_;
};

}  // namespace kit
