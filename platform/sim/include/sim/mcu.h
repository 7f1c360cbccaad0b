// The virtual STM32F103: one per firmware image. It holds the chip's register
// blocks and the models behind them, runs virtual time, and takes interrupts as
// the chip does, calling the firmware's own handlers. Tests and device models use
// its inspection and attachment API; the firmware reaches it only through the
// platform API, via the active chip.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/adc.h"
#include "sim/chip.h"
#include "sim/clock_tree.h"
#include "sim/diagnostics.h"
#include "sim/event_queue.h"
#include "sim/exti.h"
#include "sim/fiber.h"
#include "sim/gpio.h"
#include "sim/nvic.h"
#include "sim/pin.h"
#include "sim/spi.h"
#include "sim/systick.h"
#include "sim/time.h"
#include "sim/timer.h"
#include "sim/usart.h"

class PlatformRegister;

namespace sim {

struct BoardConfig {
  std::uint32_t crystalHz = 0;  // crystal on OSC_IN/OSC_OUT; 0: none fitted
};

// Thrown to the host when the chip can never run on: waiting for an interrupt that
// nothing will raise, or stuck in the default handler, while no fiber is in use.
struct CpuHalted {
  std::string reason;
};

class Mcu final : public Chip {
 public:
  explicit Mcu(BoardConfig board = {});
  ~Mcu() override;
  // One chip per firmware image: models and the platform hold its address.
  Mcu(const Mcu&) = delete;
  Mcu& operator=(const Mcu&) = delete;
  Mcu(Mcu&&) = delete;
  Mcu& operator=(Mcu&&) = delete;

  // --- virtual time
  [[nodiscard]] Nanos now() const override { return now_; }
  // Lets time pass with the core asleep; interrupts are taken.
  void idleFor(Nanos duration) { idleUntil(now_ + duration); }
  void idleUntil(Nanos time);
  [[nodiscard]] std::uint32_t tick() const { return tick_; }
  // Sets the millisecond tick, for instance a few seconds before its wrap.
  void setTick(std::uint32_t value) { tick_ = value; }

  // --- a firmware on its own fiber
  void boot(std::function<void()> entry);
  void runFor(Nanos duration) { runUntil(now_ + duration); }
  void runUntil(Nanos time);
  [[nodiscard]] bool booted() const { return firmware_ != nullptr; }
  [[nodiscard]] bool firmwareReturned() const { return firmware_ != nullptr && firmware_->finished(); }
  // The core is stuck for good (an interrupt without a handler).
  [[nodiscard]] bool halted() const { return halted_; }

  // --- models
  [[nodiscard]] const BoardConfig& board() const { return board_; }
  ClockTree& clocks() { return clocks_; }
  Gpio& gpio() { return gpio_; }
  Exti& exti() { return exti_; }
  Nvic& nvic() { return nvic_; }
  SysTickTimer& sysTick() { return sysTick_; }
  Timer& timer(int number);  // 1 to 4
  Spi& spi(int number);      // 1 or 2
  Adc& adc() { return adc_; }
  Usart& usart(int number);  // 1 to 3
  EventQueue& events() { return events_; }
  Diagnostics& diagnostics() { return diagnostics_; }
  // The signal a timer channel puts on `pin` through its alternate function, if any.
  [[nodiscard]] ChannelOutput outputOn(Pin pin);

  // --- the chip as device models see it
  [[nodiscard]] bool pinLevel(Pin pin) const override { return gpio_.level(pin); }
  void drivePin(Pin pin, bool level) override { gpio_.drive(pin, level); }
  void releasePin(Pin pin) override { gpio_.release(pin); }
  int watchPin(Pin pin, std::function<void(bool level)> watcher) override {
    return gpio_.watch(pin, std::move(watcher));
  }
  void unwatchPin(int id) override { gpio_.unwatch(id); }
  void attachSpi(int bus, SpiDevice& device, Pin chipSelect) override { spi(bus).attach(device, chipSelect); }
  void setAnalogInput(int channel, std::function<std::uint16_t(Nanos)> source) override {
    adc_.setInput(channel, std::move(source));
  }
  [[nodiscard]] ChannelOutput timerOutputOn(Pin pin) override { return outputOn(pin); }
  void onTimerOutputChange(std::function<void()> listener) override;
  void at(Nanos when, std::function<void()> action) override { events_.schedule(when, std::move(action)); }
  void report(std::string message) override { diagnostics_.report(now_, std::move(message)); }

  // --- used by the platform layer and the models
  void spendCycles(std::uint32_t cycles);  // core work, timed by the core clock
  void spend(Nanos duration);
  void sleepUntilEvent();  // the core waits for an interrupt
  void incrementTick() { ++tick_; }
  // The tick as the firmware reads it; a pure wait on it skips to the next event.
  std::uint32_t readTick();
  [[noreturn]] void halt(std::string reason);
  std::uint32_t readRegister(const PlatformRegister& reg);
  void writeRegister(PlatformRegister& reg, std::uint32_t value);
  void mapRegisters(const void* block, std::size_t bytes, RegisterModel& model, int blockId, ClockGate gate,
                    const char* name);
  // Models call this when a level they drive or watch may have changed.
  void pinLevelChanged(Pin pin, bool level);
  void clocksChanged();
  void remapChanged();

 private:
  struct Mapping {
    const std::byte* begin;
    std::size_t bytes;
    RegisterModel* model;
    int blockId;
    ClockGate gate;
    const char* name;
    bool reportedGated;
    bool gpioPort;
  };

  void advanceTo(Nanos target);
  void yieldIfDue();
  Mapping* mappingOf(const PlatformRegister& reg);
  // Pin reads, and pin writes that change nothing, keep a loop idle; anything else does not.
  void noteAccess(const Mapping& mapping, std::size_t word, bool changedOutputs);
  bool gateOpen(Mapping& mapping, bool write);

  BoardConfig board_;
  Nanos now_ = 0;
  std::uint32_t tick_ = 0;
  std::uint32_t hclkHz_ = 0;        // cached: every platform call is charged in its cycles
  std::uint32_t idleAccesses_ = 0;  // since the tick last changed, see cost_model.h
  std::uint32_t lastTickRead_ = 0;
  EventQueue events_;
  Diagnostics diagnostics_;
  std::vector<Mapping> mappings_;
  std::size_t lastMapping_ = 0;
  ClockTree clocks_;
  Gpio gpio_;
  Exti exti_;
  Nvic nvic_;
  SysTickTimer sysTick_;
  std::array<Timer, 4> timers_;
  std::array<Spi, 2> spis_;
  Adc adc_;
  std::array<Usart, 3> usarts_;
  std::unique_ptr<Fiber> firmware_;
  Nanos deadline_ = 0;
  bool halted_ = false;
};

// The chip that the platform API of this image acts on; null when none exists.
Mcu* activeMcu();

}  // namespace sim
