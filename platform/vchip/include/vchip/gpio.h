// Ports A to D and the alternate-function block (remaps, external line ports,
// debug-port pins). Pin levels follow from the port configuration and output data
// registers, from what outside circuits drive, and from alternate functions, as on
// the chip: an input's pull resistor is chosen by its output data bit, an
// open-drain output only pulls low, and the debug port keeps its pins until the
// firmware releases them.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "stm32f103xb.h"
#include "vchip/log_tail.h"
#include "vchip/peripheral_context.h"
#include "vchip/pin.h"
#include "vchip/register_model.h"
#include "vchip/time.h"

namespace vchip {

enum class PinMode : std::uint8_t { Analog, Input, Output, Alternate };
enum class Pull : std::uint8_t { None, Up, Down };

struct PinSetup {
  PinMode mode = PinMode::Input;
  bool openDrain = false;
  Pull pull = Pull::None;
  std::uint8_t speed = 0;  // output speed code: 1 = 10 MHz, 2 = 2 MHz, 3 = 50 MHz
};

struct PinChange {
  Nanos time = 0;
  Pin pin{};
  bool level = false;
  std::uint32_t fraction = 0;  // of the nanosecond, in 1 / hclk: the moment exact in core cycles
};

class Gpio final : public RegisterModel {
 public:
  using Watcher = std::function<void(bool level)>;
  static constexpr std::size_t kHistoryCapacity = 1U << 20U;

  explicit Gpio(const PeripheralContext& chip);
  void reset();

  [[nodiscard]] bool level(Pin pin) const;
  [[nodiscard]] PinSetup setup(Pin pin) const;
  [[nodiscard]] bool outputLatch(Pin pin) const;
  // An outside circuit drives the pin to `level` until it is released.
  void drive(Pin pin, bool level);
  void release(Pin pin);
  // `watcher` hears every change of the pin's level, with the chip's time current.
  int watch(Pin pin, Watcher watcher);
  void unwatch(int id);
  [[nodiscard]] std::size_t watchersOf(Pin pin) const;

  // Level changes of every pin, oldest first, up to kHistoryCapacity entries.
  [[nodiscard]] const std::deque<PinChange>& history() const { return history_; }
  [[nodiscard]] std::vector<PinChange> historyOf(Pin pin) const;
  void clearHistory() { history_.clear(); }
  // Level changes of any pin since reset, however many the history still holds.
  [[nodiscard]] std::uint64_t changeCount() const { return changeCount_; }
  // Logs the changes made since change number `since` again, `times` times over,
  // each copy `shift` after the one before: the changes of skipped passes that
  // repeat exactly, whose watchers were proven to end as they were. Only where the
  // history still holds them all.
  [[nodiscard]] bool canRepeatChanges(std::uint64_t since) const;
  void repeatChanges(std::uint64_t since, std::uint64_t times, const CycleShift& shift);

  [[nodiscard]] std::uint32_t remap() const;  // AFIO_MAPR without the write-only debug field
  // Moves with every write of a port's set-up words or of the remap: equal versions,
  // the same set-up of every pin.
  [[nodiscard]] std::uint64_t setupVersion() const { return setupVersion_; }
  [[nodiscard]] std::uint32_t debugPort() const { return debugPort_; }
  [[nodiscard]] int externalLinePort(int line) const;
  [[nodiscard]] bool debugPortOwns(Pin pin) const;
  // The idle level that an alternate function (a serial transmitter) puts on a pin.
  void setAlternateLevel(Pin pin, bool level);

  std::uint32_t read(int block, std::size_t word, const PlatformRegister& reg) override;
  void write(int block, std::size_t word, PlatformRegister& reg, std::uint32_t value) override;

 private:
  enum Block { kPortA, kPortB, kPortC, kPortD, kAfio };
  struct Watch {
    int id;
    Pin pin;
    Watcher watcher;
  };

  [[nodiscard]] std::uint32_t field(Pin pin) const;
  [[nodiscard]] bool computeLevel(Pin pin) const;
  [[nodiscard]] bool debugLevel(Pin pin) const;
  void writePort(int port, std::size_t word, std::uint32_t value);
  void writeAfio(std::size_t word, std::uint32_t value);
  // Recomputes the levels of the pins in `pins` (bit n: pin index n) and reports changes.
  void refresh(std::uint64_t pins);
  void logChange(const PinChange& change);
  void checkDebugPins();

  static constexpr std::size_t kPinCount = static_cast<std::size_t>(kPortCount) * kPinsPerPort;

  [[nodiscard]] GPIO_TypeDef& portBlock(int port) const;

  PeripheralContext chip_;
  AFIO_TypeDef& afio_;
  std::array<bool, kPinCount> levels_{};
  std::array<std::optional<bool>, kPinCount> driven_{};
  std::array<bool, kPinCount> alternateLevels_{};
  std::array<bool, kPinCount> reportedConflict_{};
  std::uint32_t debugPort_ = 0;
  std::uint64_t setupVersion_ = 0;
  std::deque<PinChange> history_;
  std::uint64_t changeCount_ = 0;
  std::deque<Watch> watches_;  // a deque keeps watchers in place while more are added
  int nextWatchId_ = 1;
};

}  // namespace vchip
