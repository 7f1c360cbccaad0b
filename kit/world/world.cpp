#include "world/world.h"

#include <algorithm>

namespace kit {

namespace {

Position beaconPosition(double distanceM, double altitudeM) { return Position{distanceM, 0.0, altitudeM}; }

}  // namespace

World::World(BoardMaker& maker, const WorldSetup& setup)
    : maker_(maker),
      medium_(setup.seed),
      lockstep_(setup.quantum),
      distance_(std::max(0.0, setup.distanceM)),
      altitude_(std::max(0.0, setup.altitudeM)) {
  beacon_ = maker.beacon(BoardSetup{&medium_, beaconPosition(distance_.at(0), altitude_.at(0)), setup.beaconTickStart});
  lockstep_.add(*beacon_);
  if (setup.withLocator) {
    locator_ = maker.locator(BoardSetup{&medium_, Position{}, setup.locatorTickStart});
    lockstep_.add(*locator_);
    hearAnalogTransmitter();
  }
}

// The boards leave the medium as they go, so they go first.
World::~World() {
  locator_.reset();
  beacon_.reset();
}

void World::runUntil(Nanos time) {
  takeDueActions();
  while (now() < time) {
    const Nanos stop = actions_.empty() ? time : std::min(time, std::max(now(), actions_.begin()->first));
    lockstep_.runUntil(stop, [this](Nanos reached) {
      placeBeacon();
      if (observer_) {
        observer_(reached);
      }
    });
    takeDueActions();
  }
}

void World::at(Nanos time, std::function<void()> action) { actions_.emplace(std::max(time, now()), std::move(action)); }

void World::takeDueActions() {
  while (!actions_.empty() && actions_.begin()->first <= now()) {
    const std::function<void()> action = std::move(actions_.begin()->second);
    actions_.erase(actions_.begin());
    action();
  }
  placeBeacon();
}

void World::hearAnalogTransmitter() {
  if (locator_) {
    // The beacon keys its transmitter with ANL_DATA while ANL_ENABLE powers it.
    locator_->hearAnalogTransmitter(beacon_->radio(), [beacon = beacon_.get()](Nanos) {
      const BeaconOutputs out = beacon->outputs();
      return out.analogEnable && out.analogData;
    });
  }
}

void World::placeBeacon() { medium_.place(beacon_->radio(), beaconPosition(distanceM(), altitudeM())); }

void World::setRadioFaults(bool beacon, const Rfm69Faults& faults) {
  if (beacon) {
    beacon_->setRadioFaults(faults);
  } else if (locator_) {
    locator_->setRadioFaults(faults);
  }
}

void World::stallRadio(bool beacon, Nanos duration) {
  if (beacon) {
    beacon_->stallRadio(duration);
  } else if (locator_) {
    locator_->stallRadio(duration);
  }
}

void World::stallDisplay(Nanos duration) {
  if (locator_) {
    locator_->stallDisplay(duration);
  }
}

void World::resetBeacon() {
  const bool onGround = beacon_->onGround();
  const Board* old = beacon_.get();
  beacon_.reset();  // its image holds one board at a time
  beacon_ = maker_.beacon(BoardSetup{&medium_, beaconPosition(distance_.at(now()), altitude_.at(now())), 0U, now()});
  lockstep_.replace(old, *beacon_);
  beacon_->setOnGround(onGround);
  hearAnalogTransmitter();
}

void World::resetLocator() {
  if (!locator_) {
    return;
  }
  const Board* old = locator_.get();
  locator_.reset();
  locator_ = maker_.locator(BoardSetup{&medium_, Position{}, 0U, now()});
  lockstep_.replace(old, *locator_);
  hearAnalogTransmitter();
}

void World::startJamming(double levelDbm) {
  stopJamming();
  medium_.startJamming(now(), levelDbm);
  jammer_ = levelDbm;
}

void World::stopJamming() {
  if (jammer_) {
    medium_.stopJamming(now());
    jammer_.reset();
  }
}

}  // namespace kit
