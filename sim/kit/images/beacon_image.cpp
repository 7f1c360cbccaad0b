// The beacon board as a loadable image: its firmware, virtual chip and radio
// module, seen by the kit through sim::kit::Beacon.
#include "boards/beacon_board.h"
#include "kit/board_entry.h"
#include "kit/images/image_board.h"

namespace sim::kit {

namespace {

class BeaconImage final : public ImageBoard<Beacon> {
 public:
  // The medium is dereferenced here, so the setup must carry one. The power-on time keeps its
  // default of 0.
  explicit BeaconImage(const BoardSetup& setup) : board_(*setup.medium, setup.position, setup.tickStart) {}

  void setOnGround(bool onGround) override {
    board_.setOnGround(onGround);
    onGround_ = onGround;
  }
  [[nodiscard]] bool onGround() const override { return onGround_; }
  // Reads the four pin levels at the moment of the call; nothing is kept between calls.
  [[nodiscard]] BeaconOutputs outputs() const override {
    const Mcu& chip = board_.chip();
    return BeaconOutputs{chip.pinLevel(BeaconBoard::kLed), chip.pinLevel(BeaconBoard::kBuzzer),
                         chip.pinLevel(BeaconBoard::kAnalogEnable), chip.pinLevel(BeaconBoard::kAnalogData)};
  }
  [[nodiscard]] RadioId radio() const override { return board_.radio().radio(); }

 private:
  [[nodiscard]] Mcu& mcu() override { return board_.chip(); }
  [[nodiscard]] const Mcu& mcu() const override { return board_.chip(); }

  BeaconBoard board_;
  // Starts true because the board's constructor puts the switch on the ground, and setOnGround
  // keeps the two in step.
  bool onGround_ = true;
};

}  // namespace

}  // namespace sim::kit

// Both pointers are dereferenced without a check, so the caller must pass a setup and a string for
// the error.
sim::kit::Beacon* kitMakeBeacon(const sim::kit::BoardSetup* setup, std::string* error) {
  return sim::kit::makeInImage<sim::kit::BeaconImage>(*setup, *error);
}
