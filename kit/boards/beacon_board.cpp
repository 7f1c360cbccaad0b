/*
 * Builds a board around one chip, either the host build's or the emulated core's, and forwards the
 * lift-off switch to it. Both public constructors delegate to the private one, so the radio is
 * placed and the switch set before the start tick is applied.
 */
#include "boards/beacon_board.h"

#include "boards/firmware_entries.h"

namespace kit {

// One of host and emulated must be set. The members are tested, not the moved-from parameters, so
// both must stay declared before mcu_, and mcu_ before radio_.
BeaconBoard::BeaconBoard(std::unique_ptr<vchip::Mcu> host, std::unique_ptr<vchip::emu::EmulatedChip> emulated,
                         RadioMedium& medium, Position position, std::string radioName)
    : host_(std::move(host)),
      emulated_(std::move(emulated)),
      mcu_(host_ ? *host_ : emulated_->chip()),
      radio_(mcu_, medium, std::move(radioName), Rfm69Wiring{1, pa(4), pb(1)}) {
  medium.place(radio_.radio(), position);
  setOnGround(true);
}

BeaconBoard::BeaconBoard(RadioMedium& medium, Position position, std::uint32_t tickStart, Nanos powerOnAt,
                         std::string radioName)
    : BeaconBoard(std::make_unique<vchip::Mcu>(vchip::BoardConfig{.powerOnAt = powerOnAt}), nullptr, medium, position,
                  std::move(radioName)) {
  mcu_.setTick(tickStart);
  // Boots last, so the firmware starts with its tick set.
  mcu_.boot([] { txunitMain(); });
}

BeaconBoard::BeaconBoard(const vchip::emu::ElfImage& chipImage, RadioMedium& medium, Position position,
                         std::uint32_t tickStart, Nanos powerOnAt, std::string radioName)
    : BeaconBoard(nullptr, std::make_unique<vchip::emu::EmulatedChip>(chipImage, 0U, powerOnAt), medium, position,
                  std::move(radioName)) {
  if (tickStart != 0U) {
    emulated_->startTickAt(tickStart);
  }
}

BeaconBoard::~BeaconBoard() = default;

void BeaconBoard::setOnGround(bool onGround) { mcu_.drivePin(kLiftOff, !onGround); }

void BeaconBoard::liftOffAt(Nanos time) {
  // The callback keeps this, so the board must outlive the scheduled time if the chip runs that
  // far.
  mcu_.at(time, [this] { setOnGround(false); });
}

void BeaconBoard::backOnGroundAt(Nanos time) {
  mcu_.at(time, [this] { setOnGround(true); });
}

}  // namespace kit
