/*
 * Builds the beacon's virtual board and moves its lift-off switch, either at once or through a
 * callback scheduled in the chip's virtual time.
 */
#include "boards/beacon_board.h"

#include "boards/firmware_entries.h"

namespace sim {

BeaconBoard::BeaconBoard(RadioMedium& medium, Position position, std::uint32_t tickStart, Nanos powerOnAt)
    : mcu_(BoardConfig{.powerOnAt = powerOnAt}), radio_(mcu_, medium, "beacon", Rfm69Wiring{1, pa(4), pb(1)}) {
  medium.place(radio_.radio(), position);
  mcu_.setTick(tickStart);
  // The switch takes its on-pad level before boot, so the firmware cannot start on an undriven
  // input.
  setOnGround(true);
  mcu_.boot([] { txunitMain(); });
}

BeaconBoard::~BeaconBoard() = default;

void BeaconBoard::setOnGround(bool onGround) { mcu_.drivePin(kLiftOff, !onGround); }

void BeaconBoard::liftOffAt(Nanos time) {
  mcu_.at(time, [this] { setOnGround(false); });
}

void BeaconBoard::backOnGroundAt(Nanos time) {
  mcu_.at(time, [this] { setOnGround(true); });
}

}  // namespace sim
