// A board of the kit as the kit simulator drives it: a firmware on its own virtual
// chip with its devices, reached only through these all-virtual classes. A board is
// built inside a separately loaded image (a host build as a shared object today, an
// emulated chip image later), so nothing here may depend on the image's own globals,
// type information or exceptions: values and virtual calls only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/rfm69_model.h"

#include "devices/chip_names.h"
#include "devices/panel_picture.h"
#include "emu/debug_port.h"
#include "radio/radio_medium.h"
#include "vchip/chip.h"
#include "vchip/time.h"
#include "world/signal_sink.h"

namespace kit {

// Which firmware build a board runs: the one its maker runs unless told, its host
// build, or its chip image on the emulated core.
enum class Firmware : std::uint8_t { AsMaker, HostBuild, ChipImage };

// What a board is given when it powers up.
struct BoardSetup {
  RadioMedium* medium = nullptr;  // the air it shares with the other boards
  Position position;
  std::uint32_t tickStart = 0;  // the firmware's millisecond tick at power-up
  Nanos powerOnAt = 0;          // later than 0: the board was reset, or switched on, while the others ran
  // The firmware's chip image (an .elf for the STM32F103C8) to run on the emulated
  // core, with the same devices on the same chip models; null: the host build.
  // The maker sets it from `firmware`.
  const char* chipImage = nullptr;
  // Its radio's name on the air; null: "beacon" or "locator".
  const char* radioName = nullptr;
  // For the maker: which board of its kind this is (0 the first), and which build it runs.
  std::size_t instance = 0;
  Firmware firmware = Firmware::AsMaker;
};

class Board {
 public:
  Board() = default;
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  virtual ~Board() = default;

  [[nodiscard]] virtual Nanos now() const = 0;
  // Runs the firmware until its clock reaches `time` (or a little past it: a core
  // stops between two of its own steps). A firmware that stopped for good reports
  // why through stopped(); time then moves on without it.
  virtual void runUntil(Nanos time) = 0;
  [[nodiscard]] virtual std::optional<std::string> stopped() const = 0;
  [[nodiscard]] virtual RadioId radio() const = 0;
  // The chip's pins, for watching them from outside.
  [[nodiscard]] virtual Chip& chip() = 0;
  // Faults the chip and its devices noticed, one line each with its time.
  [[nodiscard]] virtual std::vector<std::string> faults() = 0;
  // Its radio module fails from now on (dead, no ModeReady, no PacketSent), or works again.
  virtual void setRadioFaults(const Rfm69Faults& faults) = 0;
  // Where a debugger attaches to its core: null for a host build, which has no
  // emulated core to stop.
  [[nodiscard]] virtual vchip::emu::DebugPort* debugPort() = 0;
  // From now on it tells `sink` of its signals as it runs; null: no one.
  virtual void recordSignals(SignalSink* sink) = 0;
  // The radio's SPI bus stalls for `duration` from now: transfers run into their time-outs.
  virtual void stallRadio(Nanos duration) = 0;
};

struct BeaconOutputs {
  bool led = false;
  bool buzzer = false;
  bool analogEnable = false;
  bool analogData = false;  // the analog transmitter is keyed: the beacon's analog phase
};

class Beacon : public Board {
 public:
  // The lift-off switch: closed while the rocket stands on the pad.
  virtual void setOnGround(bool onGround) = 0;
  [[nodiscard]] virtual bool onGround() const = 0;
  [[nodiscard]] virtual BeaconOutputs outputs() const = 0;
  // What its radio module did before the frames it sent: listening, and for how long.
  [[nodiscard]] virtual Rfm69SendRecord sendRecord() const = 0;
  // A stand-in transmitter beside the beacon sends one "GROUND" frame that the
  // locator must not take: its CRC bytes garbled on the air, or another kit's sync word.
  virtual void sendStrayFrame(bool corruptCrc) = 0;
};

struct LocatorOutputs {
  bool led = false;
  std::optional<double> toneHz;  // none: the piezo is silent
};

class Locator : public Board {
 public:
  // Turns the knob by whole detents, positive clockwise, from now on at a hand's pace.
  virtual void turnKnob(int detents) = 0;
  virtual void setButton(bool down) = 0;
  // The analog receiver's output held at a level, 0 (nothing) to 1 (full scale).
  virtual void setAnalogLevel(double level) = 0;
  // The analog receiver hears the beacon's analog transmitter on the air again,
  // as the beacon radio `beacon` keys it.
  virtual void hearAnalogTransmitter(RadioId beacon, std::function<bool(Nanos)> keyed) = 0;
  // The screen as the last whole transfer to the panel left it: a look never sees
  // the rows of two frames while one is on its way.
  [[nodiscard]] virtual PanelPicture screen() const = 0;
  // Whole screens the panel has taken since power-up: one per pass of the locating
  // modes' loop, which redraw from scratch.
  [[nodiscard]] virtual std::uint64_t framesShown() const = 0;
  [[nodiscard]] virtual std::uint8_t brightness() const = 0;
  [[nodiscard]] virtual LocatorOutputs outputs() const = 0;
  // The display's SPI bus stalls for `duration` from now: transfers run into their time-outs.
  virtual void stallDisplay(Nanos duration) = 0;
};

}  // namespace kit
