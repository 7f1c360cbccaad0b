// A bare chip for fuzz targets: the firmware modules under test call a handful of
// HAL functions (fuzz_hal.cpp), which land here, and device models see it as any
// chip. Time moves only by what the firmware does: bytes on a bus at its clock,
// delays, and a small cost per tick or pin read, so every polling loop that is
// bounded in time ends. No cores, no interrupts: the modules run on the caller's stack.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "vchip/chip.h"
#include "vchip/spi.h"

namespace fuzz {

class FuzzChip final : public vchip::Chip {
 public:
  static constexpr vchip::Nanos kCallCost = 5'000;  // per tick read or pin read

  explicit FuzzChip(std::uint32_t tickStart = 0) : tickStart_(tickStart) {}

  [[nodiscard]] vchip::Nanos now() const override { return now_; }
  // Moves time on, running the actions that fall due in order.
  void advance(vchip::Nanos duration);
  [[nodiscard]] std::uint32_t tick() const {
    return tickStart_ + static_cast<std::uint32_t>(now_ / vchip::milliseconds(1));
  }

  [[nodiscard]] bool pinLevel(vchip::Pin pin) const override;
  void drivePin(vchip::Pin pin, bool level) override { setLevel(pin, level); }
  void releasePin(vchip::Pin pin) override { setLevel(pin, pulledUp_.at(static_cast<std::size_t>(pin.index()))); }
  int watchPin(vchip::Pin pin, std::function<void(bool level)> watcher) override;
  void unwatchPin(int id) override { watchers_.erase(id); }
  // A firmware output: selects and deselects the SPI devices behind it.
  void writeOutput(vchip::Pin pin, bool level);
  void setPullUp(vchip::Pin pin) { pulledUp_.at(static_cast<std::size_t>(pin.index())) = true; }

  void attachSpi(int bus, vchip::SpiDevice& device, vchip::Pin chipSelect) override;
  // One frame on `bus` at `clockHz`, mode 0: what the selected device answers (0 when none is).
  std::uint8_t exchange(int bus, std::uint8_t mosi, std::uint32_t clockHz);
  // Bytes sent without reading: at once in time when no device is selected on `bus`.
  void transmit(int bus, std::span<const std::uint8_t> bytes, std::uint32_t clockHz);

  void setAnalogInput(int /*channel*/, std::function<std::uint16_t(vchip::Nanos)> /*source*/) override {}
  [[nodiscard]] vchip::ChannelOutput timerOutputOn(vchip::Pin /*pin*/) override;
  void onTimerOutputChange(std::function<void()> /*listener*/) override {}
  void at(vchip::Nanos when, std::function<void()> action) override { actions_.emplace(when, std::move(action)); }
  void report(std::string message) override { reports_.push_back(std::move(message)); }
  [[nodiscard]] const std::vector<std::string>& reports() const { return reports_; }

 private:
  struct Attached {
    int bus;
    vchip::SpiDevice* device;
    vchip::Pin chipSelect;
  };
  void setLevel(vchip::Pin pin, bool level);
  [[nodiscard]] bool anySelected(int bus) const;

  std::uint32_t tickStart_;
  vchip::Nanos now_ = 0;
  static constexpr std::size_t kPins = std::size_t{vchip::kPortCount} * vchip::kPinsPerPort;
  std::array<bool, kPins> levels_{};
  std::array<bool, kPins> pulledUp_{};
  std::map<int, std::pair<vchip::Pin, std::function<void(bool)>>> watchers_;
  int nextWatcher_ = 0;
  std::vector<Attached> attached_;
  std::multimap<vchip::Nanos, std::function<void()>> actions_;
  std::vector<std::string> reports_;
};

// The chip that the HAL functions of fuzz_hal.cpp act on; set by each target per input.
FuzzChip& activeChip();
void setActiveChip(FuzzChip* chip);

// Stops the run with a message when a target's check fails: a finding, like a crash.
[[noreturn]] void fail(const std::string& message);

}  // namespace fuzz
