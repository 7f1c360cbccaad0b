/*
 * Holds the boards, the medium between their radios and the lockstep that moves them all through
 * time. runUntil() cuts the time into stretches that end at the next scheduled action; after each
 * quantum the boards' positions are passed to the medium and then the observer is called. A board
 * lives in a slot beside its plan and its place, so a reset swaps the board while the slot stays.
 * Every locator hears the first beacon's analog transmitter through a callback that points at that
 * board, which is why resets must wire it again.
 */
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace kit {

Position FieldPlace::at(Nanos time) const {
  const double d = distance.at(time);
  // Polar to flat coordinates, bearing 0 along x: 10 m at 90 degrees is x = 0, y = 10, up to
  // rounding.
  const double bearingRad = bearing.at(time) * std::numbers::pi / 180.0;
  return Position{d * std::cos(bearingRad), d * std::sin(bearingRad), height.at(time)};
}

namespace {

// Negative distances and heights are raised to zero; the bearing may be any angle.
template <typename Placed>
Placed placedAt(const BoardPlan& plan) {
  Placed placed;
  placed.plan = plan;
  placed.place.distance = Track(std::max(0.0, plan.distanceM));
  placed.place.bearing = Track(plan.bearingDeg);
  placed.place.height = Track(std::max(0.0, plan.heightM));
  return placed;
}

std::string numbered(const char* kind, std::size_t index) {
  // The first board goes without a number, so index 1 is "beacon2".
  return index == 0 ? std::string(kind) : kind + std::to_string(index + 1);
}

}  // namespace

World::World(BoardMaker& maker, const WorldSetup& setup)
    : maker_(maker), medium_(setup.seed), lockstep_(setup.quantum) {
  // Without the first locator the further ones are left out too, whatever the setup lists.
  const std::size_t locators = setup.withLocator ? 1 + setup.moreLocators.size() : 0;
  // Checked before any board is made; the 1 is the first beacon, which is always there.
  if (1 + setup.moreBeacons.size() > kMostBeacons || locators > kMostLocators) {
    throw std::invalid_argument("a field holds 1 to " + std::to_string(kMostBeacons) + " beacons and up to " +
                                std::to_string(kMostLocators) + " locators");
  }
  // The setup's own fields describe the first beacon, which must be at index 0: names, defaults
  // and the analog link rely on it.
  std::vector<BoardPlan> beacons{BoardPlan{.distanceM = setup.distanceM,
                                           .heightM = setup.altitudeM,
                                           .tickStart = setup.beaconTickStart,
                                           .powerOnAt = setup.beaconPowerOnAt,
                                           .firmware = setup.beaconFirmware}};
  beacons.insert(beacons.end(), setup.moreBeacons.begin(), setup.moreBeacons.end());
  for (const BoardPlan& plan : beacons) {
    // The slot goes in before its board, since makeBeacon() looks up the plan and place by index.
    beacons_.push_back(placedAt<Placed<Beacon>>(plan));
    beacons_.back().board = makeBeacon(beacons_.size() - 1, plan.powerOnAt, plan.tickStart);
    lockstep_.add(*beacons_.back().board);
  }
  if (setup.withLocator) {
    std::vector<BoardPlan> plans{BoardPlan{
        .tickStart = setup.locatorTickStart, .powerOnAt = setup.locatorPowerOnAt, .firmware = setup.locatorFirmware}};
    plans.insert(plans.end(), setup.moreLocators.begin(), setup.moreLocators.end());
    for (const BoardPlan& plan : plans) {
      locators_.push_back(placedAt<Placed<Locator>>(plan));
      locators_.back().board = makeLocator(locators_.size() - 1, plan.powerOnAt, plan.tickStart);
      lockstep_.add(*locators_.back().board);
    }
    // Only now, when the first beacon and all locators exist.
    hearAnalogTransmitter();
  }
}

// The boards leave the medium as they go, so they go first.
World::~World() {
  locators_.clear();
  beacons_.clear();
}

std::string World::beaconName(std::size_t index) { return numbered("beacon", index); }

std::string World::locatorName(std::size_t index) { return numbered("locator", index); }

template <typename Kind>
BoardPtr<Kind> World::makeBoard(const Placed<Kind>& placed, const std::string& name, std::size_t index, Nanos powerOnAt,
                                std::uint32_t tickStart) {
  // The setup points into `name`, which the callers keep alive just until the maker returns. The
  // position is the one at this moment, so a board made by a reset appears where its track has got
  // to.
  const BoardSetup setup{.medium = &medium_,
                         .position = placed.place.at(now()),
                         .tickStart = tickStart,
                         .powerOnAt = powerOnAt,
                         .radioName = name.c_str(),
                         .instance = index,
                         .firmware = placed.plan.firmware};
  if constexpr (std::is_same_v<Kind, Beacon>) {
    return maker_.beacon(setup);
  } else {
    return maker_.locator(setup);
  }
}

BoardPtr<Beacon> World::makeBeacon(std::size_t index, Nanos powerOnAt, std::uint32_t tickStart) {
  return makeBoard(beacons_.at(index), beaconName(index), index, powerOnAt, tickStart);
}

BoardPtr<Locator> World::makeLocator(std::size_t index, Nanos powerOnAt, std::uint32_t tickStart) {
  return makeBoard(locators_.at(index), locatorName(index), index, powerOnAt, tickStart);
}

void World::runUntil(Nanos time) {
  // Actions already due go first, even when `time` is not ahead of the clock.
  takeDueActions();
  while (now() < time) {
    const Nanos before = now();
    // From 2 s to 5 s with an action at 3 s, the first stretch aims for 3 s and the next for 5 s.
    // The stop is fixed before the stretch starts, so an action the observer adds for an earlier
    // time waits until the stretch ends.
    const Nanos stop = actions_.empty() ? time : std::min(time, std::max(now(), actions_.begin()->first));
    lockstep_.runUntil(stop, [this](Nanos reached) {
      // Before the observer, so that it finds the medium up to date with the boards' tracks.
      placeBoards();
      if (observer_) {
        observer_(reached);
      }
    });
    // A step that neither moves the clock nor takes an action would be taken again for ever.
    if (!takeDueActions() && now() == before) {
      throw std::logic_error("the world stands still at " + std::to_string(static_cast<double>(now()) / 1e9) +
                             " s: an action due then was not taken");
    }
  }
}

// A time already past is moved up to now; the action still waits for the next takeDueActions() and
// is not run here.
void World::at(Nanos time, std::function<void()> action) { actions_.emplace(std::max(time, now()), std::move(action)); }

bool World::takeDueActions() {
  bool taken = false;
  while (!actions_.empty() && actions_.begin()->first <= now()) {
    // Moved out and erased before it runs, because the action may itself schedule others and so
    // change the container. One it adds for now is taken in this same loop.
    const std::function<void()> action = std::move(actions_.begin()->second);
    actions_.erase(actions_.begin());
    action();
    taken = true;
  }
  // Done even when nothing was taken: an action may have moved a track, and a run needs its
  // starting positions in the medium.
  placeBoards();
  return taken;
}

void World::hearAnalogTransmitter() {
  for (std::size_t i = 0; i < locators_.size(); ++i) {
    hearAnalogTransmitter(i);
  }
}

void World::hearAnalogTransmitter(std::size_t locator) {
  // The beacon keys its transmitter with ANL_DATA while ANL_ENABLE powers it.
  locators_.at(locator).board->hearAnalogTransmitter(beacon().radio(), [first = &beacon()](Nanos) {
    const BeaconOutputs out = first->outputs();
    return out.analogEnable && out.analogData;
  });
}

// The medium is told positions and does not follow the tracks, so this has to be repeated as time
// passes.
void World::placeBoards() {
  for (const Placed<Beacon>& beacon : beacons_) {
    medium_.place(beacon.board->radio(), beacon.place.at(now()));
  }
  for (const Placed<Locator>& locator : locators_) {
    medium_.place(locator.board->radio(), locator.place.at(now()));
  }
}

void World::setRadioFaults(bool beacon, const Rfm69Faults& faults, std::size_t index) {
  // `this->` is needed because the parameter hides the method of the same name. A locator that is
  // not there is passed over silently.
  if (beacon) {
    this->beacon(index).setRadioFaults(faults);
  } else if (Locator* board = locator(index)) {
    board->setRadioFaults(faults);
  }
}

void World::stallRadio(bool beacon, Nanos duration, std::size_t index) {
  if (beacon) {
    this->beacon(index).stallRadio(duration);
  } else if (Locator* board = this->locator(index)) {
    board->stallRadio(duration);
  }
}

void World::stallDisplay(Nanos duration, std::size_t locator) {
  if (Locator* board = this->locator(locator)) {
    board->stallDisplay(duration);
  }
}

void World::resetBeacon(std::size_t index) {
  Placed<Beacon>& placed = beacons_.at(index);
  // Read before the old board goes, since the new one would not know how the beacon lay.
  const bool onGround = placed.board->onGround();
  const Board* old = placed.board.get();
  placed.board.reset();  // its image holds one board at a time
  // Powers on now with its tick count at zero, not with the plan's start values; the plan's
  // firmware is kept.
  placed.board = makeBeacon(index, now(), 0U);
  // `old` is by now just the address of a board that is gone: it tells the lockstep which entry to
  // exchange and must not be followed.
  lockstep_.replace(old, *placed.board);
  placed.board->setOnGround(onGround);
  // The locators' callbacks may still point at the destroyed board, so all are wired again before
  // the world runs on.
  hearAnalogTransmitter();
}

void World::resetLocator(std::size_t index) {
  // An unknown locator is ignored, whereas resetBeacon() throws std::out_of_range through at().
  if (index >= locators_.size()) {
    return;
  }
  Placed<Locator>& placed = locators_[index];
  const Board* old = placed.board.get();
  placed.board.reset();
  placed.board = makeLocator(index, now(), 0U);
  lockstep_.replace(old, *placed.board);
  // Only the new locator lacks the link; the others still point at a living beacon.
  hearAnalogTransmitter(index);
}

void World::startJamming(double levelDbm) {
  // Ends a jammer already running, so a second start replaces the level and does not add to it.
  stopJamming();
  medium_.startJamming(now(), levelDbm);
  jammer_ = levelDbm;
}

void World::stopJamming() {
  // Without a jammer this does nothing, which lets startJamming() call it unconditionally.
  if (jammer_) {
    medium_.stopJamming(now());
    jammer_.reset();
  }
}

}  // namespace kit
