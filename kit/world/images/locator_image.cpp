// The locator board as a loadable image: its firmware (the host build, or its
// chip image on the emulated core), virtual chip, radio module, panel, knob,
// button, piezo and analog receiver, seen by the kit through kit::Locator.
#include <cmath>
#include <optional>

#include "boards/locator_board.h"
#include "world/board_entry.h"
#include "world/images/image_board.h"

namespace kit {

namespace {

// A hand turning the knob: a contact change every 4 ms, 16 ms per detent.
constexpr Nanos kKnobEdgeInterval = milliseconds(4);
// The beacon's external analog transmitter: a 10 mW module.
constexpr double kAnalogPowerDbm = 10.0;

class LocatorImage final : public ImageBoard<Locator> {
 public:
  explicit LocatorImage(const BoardSetup& setup)
      : medium_(*setup.medium),
        chipImage_(setup.chipImage != nullptr ? std::optional(vchip::emu::ElfImage::load(setup.chipImage))
                                              : std::nullopt),
        board_(*setup.medium,
               LocatorBoardOptions{.position = setup.position,
                                   .tickStart = setup.tickStart,
                                   .powerOnAt = setup.powerOnAt,
                                   .chipImage = chipImage_ ? &*chipImage_ : nullptr,
                                   .radioName = setup.radioName != nullptr ? setup.radioName : "locator"}) {}

  void setRadioFaults(const Rfm69Faults& faults) override { board_.radio().setFaults(faults); }
  [[nodiscard]] vchip::emu::DebugPort* debugPort() override {
    return board_.chipImage() != nullptr ? &board_.chipImage()->debugPort() : nullptr;
  }
  void stallDisplay(Nanos duration) override { board_.chip().spi(2).stallUntil(board_.chip().now() + duration); }

  void turnKnob(int detents) override {
    board_.encoder().turn(board_.chip().now(), EncoderTurn{.detents = detents, .edgeInterval = kKnobEdgeInterval});
  }
  void setButton(bool down) override {
    if (down) {
      board_.button().press(board_.chip().now());
    } else {
      board_.button().release(board_.chip().now());
    }
  }
  void setAnalogLevel(double level) override {
    board_.analog().setLevel(static_cast<std::uint16_t>(std::lround(level * AnalogReceiver::kFullScale)));
  }
  void hearAnalogTransmitter(RadioId beacon, std::function<bool(Nanos)> keyed) override {
    board_.analog().listenTo(
        medium_, board_.radio().radio(),
        AnalogTransmitter{.radio = beacon, .powerDbm = kAnalogPowerDbm, .keyed = std::move(keyed)});
  }
  [[nodiscard]] PanelPicture screen() const override { return board_.panel().lastFrame(); }
  [[nodiscard]] std::uint64_t framesShown() const override {
    return board_.panel().dataBytes() / PanelPicture::kPageBytes;
  }
  [[nodiscard]] std::uint8_t brightness() const override { return board_.panel().brightness(); }
  [[nodiscard]] LocatorOutputs outputs() const override {
    LocatorOutputs out;
    out.led = board_.chip().pinLevel(LocatorBoard::kLed);
    const double hz = board_.piezo().frequencyNow();
    if (hz > 0.0) {
      out.toneHz = hz;
    }
    return out;
  }
  [[nodiscard]] RadioId radio() const override { return board_.radio().radio(); }

 private:
  [[nodiscard]] vchip::Mcu& mcu() override { return board_.chip(); }
  [[nodiscard]] const vchip::Mcu& mcu() const override { return board_.chip(); }

  RadioMedium& medium_;
  std::optional<vchip::emu::ElfImage> chipImage_;
  mutable LocatorBoard board_;  // its devices' read accessors are not const
};

}  // namespace

}  // namespace kit

kit::Locator* kitMakeLocator(const kit::BoardSetup* setup, std::string* error) {
  return kit::makeInImage<kit::LocatorImage>(*setup, *error);
}
