// The virtual STM32F103. It holds the chip's register blocks and the models behind
// them, and moves virtual time through what falls due; its scheduler keeps the
// time, its register bus routes the accesses, and its core runs the firmware. The
// core is one of two kinds behind one interface (chip_core.h). A host build's
// firmware runs on the host core (host_core.h): on a fiber, its work charged per
// basic block, reaching the chip through the platform API via the active chip
// (one per firmware image). An emulated core (platform/emu) runs a chip image and
// reaches the same models over its bus, with its own time; such a chip owns its
// register blocks, so any number of them can share a process. Tests and device
// models use its inspection and attachment API either way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "vchip/adc.h"
#include "vchip/chip.h"
#include "vchip/chip_core.h"
#include "vchip/clock_tree.h"
#include "vchip/diagnostics.h"
#include "vchip/event_queue.h"
#include "vchip/exti.h"
#include "vchip/gpio.h"
#include "vchip/host_core.h"
#include "vchip/nvic.h"
#include "vchip/peripheral_context.h"
#include "vchip/pin.h"
#include "vchip/register_bus.h"
#include "vchip/register_file.h"
#include "vchip/scheduler.h"
#include "vchip/spi.h"
#include "vchip/systick.h"
#include "vchip/time.h"
#include "vchip/timer.h"
#include "vchip/usart.h"

class PlatformRegister;

namespace vchip {

enum class CoreKind {
  HostBuild,  // the firmware is linked in and runs on the host, on a fiber
  Emulated,   // an emulated core runs a chip image and reaches the chip over its bus
};

struct BoardConfig {
  std::uint32_t crystalHz = 0;  // crystal on OSC_IN/OSC_OUT; 0: none fitted
  // Whether idle passes that provably repeat exactly may be skipped (see
  // cost_model.h). The firmware sees the same either way; off, every pass runs.
  bool skipRepeatedPasses = true;
  CoreKind core = CoreKind::HostBuild;
  // The virtual time the board is switched on at: later than 0 for a board reset, or
  // one switched on while others already run on a shared medium.
  Nanos powerOnAt = 0;
};

// Thrown to the host when the chip can never run on (waiting for an interrupt that
// nothing will raise, stuck in the default handler or an endless loop) while no
// fiber is in use.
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
  [[nodiscard]] Nanos now() const override { return scheduler_.now(); }
  // The fraction of the current nanosecond run, in 1 / hclk: with now(), the moment
  // exact in core cycles.
  [[nodiscard]] std::uint32_t nowFraction() const { return static_cast<std::uint32_t>(scheduler_.fraction()); }
  // Lets time pass with the core asleep; interrupts are taken.
  void idleFor(Nanos duration) { idleUntil(now() + duration); }
  void idleUntil(Nanos time) { core_->idleUntil(time); }
  [[nodiscard]] std::uint32_t tick() const { return tick_; }
  // Sets the millisecond tick, for instance a few seconds before its wrap.
  void setTick(std::uint32_t value) {
    tick_ = value;
    toCore([this](auto& core) { core.tickChanged(tick_); });
    changeWorld();
  }
  void incrementTick() {
    ++tick_;
    toCore([this](auto& core) { core.tickChanged(tick_); });
  }
  // The host core's firmware basic blocks charged so far, and the core cycles of the
  // idle passes it skipped (0 for an emulated chip, whose core counts its own).
  [[nodiscard]] std::uint64_t blocksRun() const;
  [[nodiscard]] std::uint64_t skippedCycles() const;
  void setRepeatSkipping(bool on);

  // --- a firmware on the host core's fiber
  void boot(std::function<void()> entry);
  void runFor(Nanos duration) { runUntil(now() + duration); }
  void runUntil(Nanos time) { core_->runUntil(time); }  // either kind of core
  [[nodiscard]] bool booted() const;
  [[nodiscard]] bool firmwareReturned() const;
  // The core is stuck for good (an interrupt without a handler, an endless loop);
  // the diagnostics say where.
  [[nodiscard]] bool halted() const { return halted_; }
  // The host core stops for good with `reason` (see HostCore::halt).
  [[noreturn]] void halt(std::string reason);
  // Host core work, timed by the core clock (HostCore::spendCycles); the core
  // waiting for an interrupt.
  void spendCycles(std::uint64_t cycles);
  void sleepUntilEvent();

  // --- the cores
  // The host core of a host build's chip; throws std::logic_error for an emulated one.
  [[nodiscard]] HostCore& hostCore();
  // An emulated chip's core attaches itself (emu::EmulatedChip), so that whatever
  // drives a chip drives either kind; it must outlive the chip's use.
  void attachCore(ChipCore& core);
  // The models catch up with an emulated core's time: what falls due up to `time` happens.
  void catchUp(Nanos time);
  // A word access at a bus address, routed to the model that owns it; nullopt or
  // false where no register is (a bus error). `peekRegister` reads the stored word
  // without the model, to merge a narrower write into.
  [[nodiscard]] std::optional<std::uint32_t> busRead(std::uint32_t address);
  [[nodiscard]] bool busWrite(std::uint32_t address, std::uint32_t value);
  [[nodiscard]] std::optional<std::uint32_t> peekRegister(std::uint32_t address);
  // The core stopped for good with `reason`; the peripherals run on.
  void coreStopped(const std::string& reason);

  // --- models
  [[nodiscard]] const BoardConfig& board() const { return board_; }
  [[nodiscard]] RegisterFile& registers() { return registers_; }
  ClockTree& clocks() { return clocks_; }
  Gpio& gpio() { return gpio_; }
  [[nodiscard]] const Gpio& gpio() const { return gpio_; }
  Exti& exti() { return exti_; }
  Nvic& nvic() { return nvic_; }
  SysTickTimer& sysTick() { return sysTick_; }
  Timer& timer(int number);  // 1 to 4
  Spi& spi(int number);      // 1 or 2
  [[nodiscard]] const Spi& spi(int number) const;
  Adc& adc() { return adc_; }
  Usart& usart(int number);  // 1 to 3
  EventQueue& events() { return scheduler_.events(); }
  Diagnostics& diagnostics() { return diagnostics_; }
  // The signal a timer channel puts on `pin` through its alternate function, if any.
  [[nodiscard]] ChannelOutput outputOn(Pin pin);

  // --- the chip as device models see it
  [[nodiscard]] bool pinLevel(Pin pin) const override { return gpio_.level(pin); }
  void drivePin(Pin pin, bool level) override {
    changeWorld();
    gpio_.drive(pin, level);
  }
  void releasePin(Pin pin) override {
    changeWorld();
    gpio_.release(pin);
  }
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
  void at(Nanos when, std::function<void()> action) override { events().schedule(when, std::move(action)); }
  void report(std::string message) override {
    span_.spoiled = span_.spoiled || span_.open;  // a fault is no repeat
    diagnostics_.report(now(), std::move(message));
  }

  // --- used by the cores and the platform layer
  [[nodiscard]] Scheduler& scheduler() { return scheduler_; }
  [[nodiscard]] const Scheduler& scheduler() const { return scheduler_; }
  [[nodiscard]] RegisterBus& bus() { return bus_; }
  // Moves time to `target` (and `fraction` / hclk of a nanosecond), running what
  // falls due on the way and letting the core take its interrupts.
  void advanceTo(Nanos target, std::uint64_t fraction = 0);
  // The access itself, after the core's charge: the gate, then the model. `frame`
  // is the firmware's, where a host core took it.
  std::uint32_t readMapped(RegisterBus::Mapping& mapping, const PlatformRegister& reg, const FirmwareFrame* frame);
  void writeMapped(RegisterBus::Mapping& mapping, PlatformRegister& reg, std::uint32_t value);
  // Something the firmware can observe changed outside its own idle calls.
  void noteWorldChange() { changeWorld(); }
  // Moves with every change the firmware could observe other than time: events,
  // writes, reads that are not quiet (RegisterModel::readIsQuiet).
  [[nodiscard]] std::uint64_t worldVersion() const { return worldVersion_; }
  // Whether a bus span is open (openBusSpan): nothing is sought inside one.
  [[nodiscard]] bool busSpanOpen() const { return span_.open; }
  // The core stops for good with `reason`, in the diagnostics; the peripherals run on.
  void markHalted(const std::string& reason);
  void clocksChanged();
  void remapChanged();
  // Models call this when a level they drive or watch may have changed.
  void pinLevelChanged(Pin pin, bool level);
  // A bus transaction from an idle bus, framed by `chipSelect`: the bus tells the
  // chip when it opens and whether, as it closes, it left the bus and its devices as
  // they were and until when their answers hold. If nothing else changed meanwhile
  // (only that select line moved, only the bus's registers and frames ran, no fault
  // was reported), the world is as it was before it, and its version goes back to
  // the one it had then: a wait that polls a device through whole transactions
  // repeats like any other, and skipped passes log their transactions and pin
  // changes again. False if the chip does not follow this one: only the firmware's
  // own pin writes, on a core that seeks repeats, open spans.
  bool openBusSpan(const Spi& bus, Pin chipSelect);
  void closeBusSpan(std::optional<Nanos> answersHoldUntil);

 private:
  // Calls `call` with the core: the host core as itself, so that its notifications,
  // which sit in every access, are direct calls (final, and inlined: measured on the
  // default flight); any other core through the interface.
  template <typename Call>
  void toCore(Call call) const {
    if (hostCore_) {
      call(*hostCore_);
    } else {
      call(*core_);
    }
  }

  // --- what the models signal, through ChipSignals
  friend class ChipSignals;
  void allowDirectRead(const PlatformRegister& reg, bool allowed) {
    toCore([&](auto& core) { core.allowDirectRead(bus_.wordOfFile(&reg), allowed); });
  }
  void offerBufferedWrite(Spi& bus, std::uint32_t statusAfter) {
    if (!span_.open) {
      toCore([&](auto& core) { core.offerBufferedWrite(bus, statusAfter); });
    }
  }

  // Every change the firmware could observe: a new version of the world. One made by
  // the open bus span's own work (`ofSpan`) leaves it to the span's proof.
  void changeWorld(bool ofSpan = false) {
    worldVersion_ = ++versionsMade_;
    toCore([](auto& core) { core.worldChanged(); });
    if (span_.open && !ofSpan) {
      span_.spoiled = true;
    }
  }
  [[nodiscard]] bool ofSpan(const RegisterModel* model) const {
    return span_.open && model == static_cast<const RegisterModel*>(span_.bus);
  }
  // The hook's stop was armed for the next event after the access's charge; only an
  // event that the access added or removed moves it.
  void rearmIfEventsMoved(Nanos nextBefore) {
    if (scheduler_.nextEventOr(Scheduler::kNoEvent) != nextBefore) {
      toCore([](auto& core) { core.eventsMoved(); });
    }
  }
  // The core takes what is pending; most of the time nothing is.
  void takeInterrupts() {
    if (nvic_.anyPending()) {
      toCore([](auto& core) { core.takeInterrupts(); });
    }
  }
  // Pin reads, and pin writes that change nothing, keep a loop idle; anything else
  // changes what the firmware may see.
  void noteWrite(const RegisterBus::Mapping& mapping, std::size_t word, bool changedOutputs, bool spanWasOpen);
  // A port's set/reset words, whose writes change only the pins they name.
  static bool isSetOrReset(std::size_t word);
  bool gateOpen(RegisterBus::Mapping& mapping, bool write) {
    return mapping.gate.open() || reportGated(mapping, write);
  }
  bool reportGated(RegisterBus::Mapping& mapping, bool write);
  // The pins some timer takes as an input channel, worked out again after a remap.
  std::uint64_t timerInputPins();
  [[nodiscard]] std::uint32_t coreHz() const;

  BoardConfig board_;
  std::unique_ptr<RegisterFile> ownRegisters_;  // an emulated chip's; a host build uses simRegisters
  RegisterFile& registers_;
  Scheduler scheduler_;
  RegisterBus bus_;
  Diagnostics diagnostics_;
  std::uint32_t tick_ = 0;
  bool halted_ = false;
  std::uint64_t worldVersion_ = 0;
  std::uint64_t versionsMade_ = 0;  // versions are never made twice, so equal ones mean the same world
  struct BusSpan {
    bool open = false;
    bool spoiled = false;  // something else changed while it was open
    bool quiet = false;    // closed, and proven to have changed nothing
    const Spi* bus = nullptr;
    Pin chipSelect{};
    std::uint64_t versionBefore = 0;
  };
  BusSpan span_;
  bool pinReachedCore_ = false;  // the last pin change reached an external line or a timer
  bool writingPins_ = false;     // a port's register is being written
  std::optional<std::uint32_t> timerInputsMapr_;
  std::uint64_t timerInputPins_ = 0;
  std::unique_ptr<HostCore> hostCore_;  // a host build's
  ChipCore* core_;                      // the host core, an attached emulated one, or none yet
  ChipSignals signals_{*this};
  PeripheralContext context_;
  ClockTree clocks_;
  Gpio gpio_;
  Exti exti_;
  Nvic nvic_;
  SysTickTimer sysTick_;
  std::array<Timer, 4> timers_;
  std::array<Spi, 2> spis_;
  Adc adc_;
  std::array<Usart, 3> usarts_;
};

// The chip that the platform API of this image acts on; null when none exists.
Mcu* activeMcu();
// The same for a platform call, which cannot run without one: throws std::logic_error.
Mcu& activeChip();

}  // namespace vchip
