// The beacon board as a loadable image: its firmware (the host build, or its chip
// image on the emulated core), virtual chip and radio module, seen by the kit
// through kit::Beacon.
#include <cstdint>
#include <string>

#include "boards/beacon_board.h"
#include "devices/rfm69_link.h"
#include "devices/rfm69_sender.h"
#include "world/board_entry.h"
#include "world/images/image_board.h"

namespace kit {

namespace {

constexpr double kStrayPowerDbm = 13.0;  // as strong as the beacon's own
constexpr double kGarbleDbm = 30.0;      // a burst far above any frame
// The tail of a stray frame that sendStrayFrame() drowns when the CRC is to be bad, counted back
// from the frame's end.
constexpr Nanos kCrcBytes = microseconds(1600);

// A null radioName or chipImage is a choice, not a mistake: without a name the radio is called
// "beacon", and without a chip image the board runs the host build.
BeaconBoard boardFor(const BoardSetup& setup) {
  const std::string name = setup.radioName != nullptr ? setup.radioName : "beacon";
  if (setup.chipImage != nullptr) {
    return {vchip::emu::ElfImage::load(setup.chipImage),
            *setup.medium,
            setup.position,
            setup.tickStart,
            setup.powerOnAt,
            name};
  }
  return BeaconBoard(*setup.medium, setup.position, setup.tickStart, setup.powerOnAt, name);
}

class BeaconImage final : public ImageBoard<Beacon> {
 public:
  explicit BeaconImage(const BoardSetup& setup)
      : medium_(*setup.medium), board_(boardFor(setup)), stray_(*setup.medium, "stray", setup.position) {}

  void setRadioFaults(const Rfm69Faults& faults) override { board_.radio().setFaults(faults); }
  [[nodiscard]] vchip::emu::DebugPort* debugPort() override {
    return board_.chipImage() != nullptr ? &board_.chipImage()->debugPort() : nullptr;
  }
  void sendStrayFrame(bool corruptCrc) override {
    // The stray frame comes from where the beacon is now, not from where it stood when the board
    // was made.
    medium_.place(stray_.radio(), medium_.positionOf(board_.radio().radio()));
    // The link's registers go in first, so that otherSync, written after them, is what stays; with
    // corruptCrc the kit's own sync word is kept.
    stray_.configure(rfm69::kLinkRegisters);
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-c-arrays): a register table's form
    const std::uint8_t otherSync[][2] = {{0x30, 0x49}};  // RegSyncValue2 of another kit
    if (!corruptCrc) {
      stray_.configure(otherSync);
    }
    const Nanos now = board_.chip().now();
    const Nanos end = stray_.send(now, "GROUND", kStrayPowerDbm);
    if (corruptCrc) {
      // A frame ending at 50 ms is jammed from 48.4 ms to 50 ms, so its start, sync word included,
      // goes out undisturbed.
      medium_.jam(end - kCrcBytes, end, kGarbleDbm);
    }
  }

  void setOnGround(bool onGround) override {
    board_.setOnGround(onGround);
    onGround_ = onGround;
  }
  [[nodiscard]] bool onGround() const override { return onGround_; }
  [[nodiscard]] BeaconOutputs outputs() const override {
    const vchip::Mcu& chip = board_.chip();
    return BeaconOutputs{chip.pinLevel(BeaconBoard::kLed), chip.pinLevel(BeaconBoard::kBuzzer),
                         chip.pinLevel(BeaconBoard::kAnalogEnable), chip.pinLevel(BeaconBoard::kAnalogData)};
  }
  [[nodiscard]] Rfm69SendRecord sendRecord() const override { return board_.radio().sendRecord(); }
  [[nodiscard]] RadioId radio() const override { return board_.radio().radio(); }

 private:
  [[nodiscard]] vchip::Mcu& mcu() override { return board_.chip(); }
  [[nodiscard]] const vchip::Mcu& mcu() const override { return board_.chip(); }

  // Held by reference, so the medium must outlive the board.
  RadioMedium& medium_;
  BeaconBoard board_;
  Rfm69Sender stray_;
  bool onGround_ = true;
};

}  // namespace

}  // namespace kit

// Both pointers are dereferenced, so neither may be null. When the board cannot be built the
// result is null and the reason is in `error`.
kit::Beacon* kitMakeBeacon(const kit::BoardSetup* setup, std::string* error) {
  return kit::makeInImage<kit::BeaconImage>(*setup, *error);
}
