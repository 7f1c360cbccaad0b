// What a device model sees of the chip it is wired to: time, pins, the SPI buses,
// analog inputs, timer outputs on pins, timed callbacks and the list of faults.
// Every call is virtual, so a model works the same with a chip in its own process
// and with the chip inside a separately loaded firmware image.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vchip/pin.h"
#include "vchip/time.h"

namespace vchip {

class SpiDevice;
struct ChannelOutput;

class Chip {
 public:
  Chip() = default;
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;
  virtual ~Chip() = default;

  [[nodiscard]] virtual Nanos now() const = 0;

  [[nodiscard]] virtual bool pinLevel(Pin pin) const = 0;
  virtual void drivePin(Pin pin, bool level) = 0;
  virtual void releasePin(Pin pin) = 0;
  // `watcher` hears every change of the pin's level; the id undoes it.
  virtual int watchPin(Pin pin, std::function<void(bool level)> watcher) = 0;
  virtual void unwatchPin(int id) = 0;

  // Puts `device` on SPI bus `bus` (1 or 2), selected while `chipSelect` is low.
  virtual void attachSpi(int bus, SpiDevice& device, Pin chipSelect) = 0;
  // The 12-bit code ADC channel `channel` reads at a given time.
  virtual void setAnalogInput(int channel, std::function<std::uint16_t(Nanos)> source) = 0;
  // What a timer channel puts on `pin`, and a call for each change of any channel output.
  [[nodiscard]] virtual ChannelOutput timerOutputOn(Pin pin) = 0;
  virtual void onTimerOutputChange(std::function<void()> listener) = 0;
  // Runs `action` at virtual time `when`, inside the chip's own flow of time.
  virtual void at(Nanos when, std::function<void()> action) = 0;
  // A fault a model noticed in how the firmware drives it, listed with the chip's own.
  virtual void report(std::string message) = 0;
};

}  // namespace vchip
