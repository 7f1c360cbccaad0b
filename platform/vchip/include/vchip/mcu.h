// The virtual STM32F103. It holds the chip's register blocks and the models behind
// them, and runs virtual time. Its core is one of two kinds. A host build's
// firmware runs on the host itself, on a fiber; the chip takes interrupts by
// calling the firmware's own handlers, and the firmware reaches it only through
// the platform API, via the active chip (one per firmware image). An emulated core
// (platform/emu) runs a chip image instead and reaches the same models over its
// bus, with its own time; such a chip owns its register blocks, so any number of
// them can share a process. Tests and device models use its inspection and
// attachment API either way.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vchip/adc.h"
#include "vchip/chip.h"
#include "vchip/clock_tree.h"
#include "vchip/diagnostics.h"
#include "vchip/direct_reads.h"
#include "vchip/divider.h"
#include "vchip/event_queue.h"
#include "vchip/exti.h"
#include "vchip/fiber.h"
#include "vchip/firmware_frame.h"
#include "vchip/gpio.h"
#include "vchip/nvic.h"
#include "vchip/pin.h"
#include "vchip/place_repeats.h"
#include "vchip/register_file.h"
#include "vchip/repeat_detector.h"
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
  [[nodiscard]] Nanos now() const override { return now_; }
  // The fraction of the current nanosecond run, in 1 / hclk: with now(), the moment
  // exact in core cycles.
  [[nodiscard]] std::uint32_t nowFraction() const { return static_cast<std::uint32_t>(nowFraction_); }
  // Lets time pass with the core asleep; interrupts are taken.
  void idleFor(Nanos duration) { idleUntil(now_ + duration); }
  void idleUntil(Nanos time);
  [[nodiscard]] std::uint32_t tick() const { return tick_; }
  // Sets the millisecond tick, for instance a few seconds before its wrap.
  void setTick(std::uint32_t value) {
    tick_ = value;
    publishTick();
    changeWorld();
  }
  // Firmware basic blocks charged so far, and the core cycles of the idle passes skipped.
  [[nodiscard]] std::uint64_t blocksRun() const;
  [[nodiscard]] std::uint64_t skippedCycles() const { return skippedCycles_; }
  void setRepeatSkipping(bool on) {
    board_.skipRepeatedPasses = on;
    kitTickPlace = TickPlace{};
  }

  // --- a firmware on its own fiber
  void boot(std::function<void()> entry);
  void runFor(Nanos duration) { runUntil(now_ + duration); }
  void runUntil(Nanos time);  // either kind of core
  [[nodiscard]] bool booted() const { return firmware_ != nullptr; }
  [[nodiscard]] bool firmwareReturned() const { return firmware_ != nullptr && firmware_->finished(); }
  // The core is stuck for good (an interrupt without a handler, an endless loop);
  // the diagnostics say where.
  [[nodiscard]] bool halted() const { return halted_; }

  // --- an emulated core's way in (CoreKind::Emulated)
  [[nodiscard]] bool emulated() const { return board_.core == CoreKind::Emulated; }
  // The core that runUntil runs (emu::EmulatedChip attaches itself), so whatever
  // drives a chip drives either kind.
  void attachCore(std::function<void(Nanos)> runUntil) { runCore_ = std::move(runUntil); }
  // The models catch up with the core's time: what falls due up to `time` happens.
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
  void at(Nanos when, std::function<void()> action) override { events_.schedule(when, std::move(action)); }
  void report(std::string message) override {
    span_.spoiled = span_.spoiled || span_.open;  // a fault is no repeat
    diagnostics_.report(now_, std::move(message));
  }

  // --- used by the platform layer and the models
  // Core work, timed by the core clock; the firmware's pending basic blocks come first.
  void spendCycles(std::uint64_t cycles);
  void spend(Nanos duration);
  void sleepUntilEvent();  // the core waits for an interrupt
  void incrementTick() {
    ++tick_;
    publishTick();
  }
  // Something the firmware can observe changed outside its own idle calls.
  void noteWorldChange() { changeWorld(); }
  // Moves with every change the firmware could observe other than time: events,
  // writes, reads that are not quiet (RegisterModel::readIsQuiet).
  [[nodiscard]] std::uint64_t worldVersion() const { return worldVersion_; }
  // The ways in from firmware code (host_core/src/entries.cpp); `frame` is null where the
  // firmware's registers could not be saved.
  std::uint32_t readTick(const FirmwareFrame* frame = nullptr);
  std::uint32_t readRegister(const PlatformRegister& reg, const FirmwareFrame* frame = nullptr);
  void blockLimitReached(const FirmwareFrame* frame);
  // A model says whether the stored value of `reg` is what a read returns now and
  // the read has nothing else to do, so that the firmware may read it directly
  // (direct_reads.h); it then keeps the stored value current until it says no.
  void allowDirectRead(const PlatformRegister& reg, bool allowed);
  // An SPI offers the next write of its data register to wait for the chip's next
  // entry (direct_reads.h): it would only fill the empty buffer and leave the status
  // word holding `statusAfter`. Taken up only on the firmware's fiber, outside a bus
  // span, with the block's clock on; any change of the world withdraws it.
  void offerBufferedWrite(Spi& bus, std::uint32_t statusAfter);
  [[noreturn]] void halt(std::string reason);
  void writeRegister(PlatformRegister& reg, std::uint32_t value);
  // `block` of the register file, at `busAddress` on the chip's bus.
  void mapRegisters(const void* block, std::size_t bytes, std::uint32_t busAddress, RegisterModel& model, int blockId,
                    ClockGate gate, const char* name);
  // Models call this when a level they drive or watch may have changed.
  void pinLevelChanged(Pin pin, bool level);
  // A bus transaction from an idle bus, framed by `chipSelect`: the bus tells the
  // chip when it opens and whether, as it closes, it left the bus and its devices as
  // they were and until when their answers hold. If nothing else changed meanwhile
  // (only that select line moved, only the bus's registers and frames ran, no fault
  // was reported), the world is as it was before it, and its version goes back to
  // the one it had then: a wait that polls a device through whole transactions
  // repeats like any other, and skipped passes log their transactions and pin
  // changes again. False if the chip does not follow this one.
  bool openBusSpan(const Spi& bus, Pin chipSelect);
  void closeBusSpan(std::optional<Nanos> answersHoldUntil);
  void clocksChanged();
  void remapChanged();

 private:
  struct Mapping {
    const std::byte* begin;
    std::size_t bytes;
    std::uint32_t busAddress;
    RegisterModel* model;
    int blockId;
    ClockTree::GateBit gate;
    const char* name;
    bool reportedGated;
    bool gpioPort;
  };

  // Moves time to `target` (and `fraction` / hclk of a nanosecond), running what
  // falls due on the way and letting interrupts in.
  void advanceTo(Nanos target, std::uint64_t fraction = 0);
  void chargeBlocks();
  // Hands a write the firmware left waiting to its model, as it would have then, and
  // withdraws the offer: at every entry and when the fiber yields.
  void settleBufferedWrite() {
    if (kitBufferedWrite.pending != nullptr) {
      applyBufferedWrite();
    }
    kitBufferedWrite.offered = nullptr;
  }
  __attribute__((noinline)) void applyBufferedWrite();
  void yieldIfDue();
  [[nodiscard]] bool onFirmwareFiber() const;
  [[nodiscard]] std::uint32_t coreHz() const;
  // The hook's next stop: the next event, the fiber's deadline, or the next check.
  void armBlockLimit(bool onFirmware);
  void armBlockLimit() { armBlockLimit(onFirmwareFiber()); }
  // The next event's time, or this for none.
  static constexpr Nanos kNoEvent = std::numeric_limits<Nanos>::max();
  void rearmIfEventsMoved(Nanos nextBefore);
  [[nodiscard]] std::uint64_t cyclesUntil(Nanos boundary) const;
  // The time from now to a boundary less than 100 ms away, exactly: core cycles
  // times a second's nanoseconds, less the fraction already run.
  [[nodiscard]] std::uint64_t unitsUntil(Nanos boundary) const;
  // A charge that ends before the armed stop with no interrupt waiting: time moves
  // and the hook's stop comes closer, and nothing else happens.
  bool spendBeforeArmedStop(std::uint64_t cycles);
  // The full charge of `cycles`, `ran` of them from the hook's count, for any that
  // spendBeforeArmedStop does not take: kept out of line, so that the quick one
  // can sit in each access.
  __attribute__((noinline)) void advanceBy(std::uint64_t cycles, std::uint64_t ran);
  // Whichever comes first, the next event or the firmware's deadline: an advance
  // that ends before it runs nothing and yields nowhere.
  [[nodiscard]] Nanos nextStop() const { return std::min(events_.nextTimeOr(deadline_), deadline_); }
  [[nodiscard]] std::uint64_t passesBefore(Nanos boundary, std::uint64_t periodCycles) const;
  // At an idle call: skips whole passes of a loop whose state provably repeats.
  // False where nothing may be skipped at this call (see the conditions inside).
  bool skipRepeatedPasses(const FirmwareFrame* frame);
  // The proof by records of the whole state, where the marks lost the places;
  // out of line, so that the quick proof stays small.
  __attribute__((noinline)) void compareWithRecords(const FirmwareFrame* frame);
  // The firmware's marks since the last look, cleared for the next.
  PlaceRepeats::Marks takeMarks();
  // Charges the passes of `periodCycles` that end before the next event, the
  // deadline or the time the bus answers hold; given `from`, the earlier record of
  // a proof by records whose period logged something, they log it again.
  void skipPassesOf(std::uint64_t periodCycles, const RepeatDetector::Moment* from = nullptr);
  [[nodiscard]] RepeatDetector::Moment moment() const;
  // Whether any log grew since `from`: the skipped passes must log the same again.
  [[nodiscard]] bool logsGrewSince(const RepeatDetector::Moment& from) const;
  // Logs the entries of the period of `periodCycles` since `from` again for `passes`
  // passes; false, logging nothing, where a log no longer holds them all.
  __attribute__((noinline)) bool repeatLogs(const RepeatDetector::Moment& from, std::uint64_t periodCycles,
                                            std::uint64_t passes);
  // Every change the firmware could observe: a new version of the world. One made by
  // the open bus span's own work (`ofSpan`) leaves it to the span's proof.
  void changeWorld(bool ofSpan = false) {
    worldVersion_ = ++versionsMade_;
    kitTickPlace.at = nullptr;           // the place's proof needs the world it was noted in
    kitBufferedWrite.offered = nullptr;  // and an offered write the state it was offered in
    if (span_.open && !ofSpan) {
      span_.spoiled = true;
    }
  }
  [[nodiscard]] bool ofSpan(const RegisterModel* model) const {
    return span_.open && model == static_cast<const RegisterModel*>(span_.bus);
  }
  void skipRepeatedSpin(const FirmwareFrame* frame);
  Mapping* mappingOf(const PlatformRegister& reg);
  // The direct reads as the models allow them, each while its block's clock is on:
  // one word's, or every word's.
  void publishDirectRead(std::size_t word);
  void publishDirectReads();
  void publishTick() const;  // the tick for the firmware's direct tick reads
  // The word of the register file at `address`; past its end for an address outside it.
  [[nodiscard]] std::size_t wordOfFile(const std::byte* address) const;
  // The mapping and the register at a bus address, if a register is there.
  std::pair<Mapping*, PlatformRegister*> registerAt(std::uint32_t address);
  // The access itself, after the bus's or the platform's charge: the gate, then the model.
  std::uint32_t readMapped(Mapping& mapping, const PlatformRegister& reg, const FirmwareFrame* frame);
  void writeMapped(Mapping& mapping, PlatformRegister& reg, std::uint32_t value);
  // Pin reads, and pin writes that change nothing, keep a loop idle; anything else
  // changes what the firmware may see.
  void noteWrite(const Mapping& mapping, std::size_t word, bool changedOutputs, bool spanWasOpen);
  // A port's set/reset words, whose writes change only the pins they name.
  static bool isSetOrReset(std::size_t word);
  bool gateOpen(Mapping& mapping, bool write) { return mapping.gate.open() || reportGated(mapping, write); }
  bool reportGated(Mapping& mapping, bool write);
  // The pins some timer takes as an input channel, worked out again after a remap.
  std::uint64_t timerInputPins();

  BoardConfig board_;
  std::unique_ptr<RegisterFile> ownRegisters_;  // an emulated chip's; a host build uses simRegisters
  RegisterFile& registers_;
  Nanos now_ = 0;
  std::uint64_t nowFraction_ = 0;  // of a nanosecond, in 1 / hclk: time is exact in core cycles
  // The stop the hook was armed for on the firmware's fiber and the time to it
  // (unitsUntil): what a charge needs to know whether it ends before the stop, kept
  // up to date without a division.
  struct ArmedStop {
    bool armed = false;
    Nanos at = 0;
    std::uint64_t units = 0;
  };
  ArmedStop armedStop_;
  std::uint64_t coreCycles_ = 0;
  std::uint64_t ranCycles_ = 0;     // charged from the hook's count: the blocks' and the direct reads'
  std::uint64_t directCycles_ = 0;  // the direct reads' share
  std::uint32_t tick_ = 0;
  std::uint32_t hclkHz_ = 0;  // cached: every platform call is charged in its cycles
  Divider coreDivider_;       // by coreHz()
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
  Spi* bufferedBus_ = nullptr;                        // whose data write was offered to wait (kitBufferedWrite)
  bool pinReachedCore_ = false;                       // the last pin change reached an external line or a timer
  bool writingPins_ = false;                          // a port's register is being written
  std::uint64_t repeatsVersion_ = ~std::uint64_t{0};  // the world the places and records were taken in
  bool repeatsSpent_ = false;                         // skipped already: the next event is within a pass
  bool repeatsSawSpans_ = false;                      // quiet bus spans ran since the world changed
  Nanos answersHold_ = kNoEvent;                      // until when their devices answer alike
  RepeatDetector repeats_;
  PlaceRepeats places_;
  ContentVersion ramContent_;  // of the firmware's RAM, looked at after its stores
  bool ramStale_ = false;      // a store may have reached it since the last look
  FirmwareFrame lastSpinFrame_{};
  std::uint64_t skippedCycles_ = 0;
  EventQueue events_;
  Diagnostics diagnostics_;
  std::vector<Mapping> mappings_;
  // The mapping of each word of the register file, as its index in mappings_ plus
  // one (0 for none): the lookup at every access.
  std::vector<std::uint8_t> mappingOfWord_;
  std::array<std::uint8_t, kRegisterFileWords> directAllowed_{};  // by word of the register file, as the models allow
  std::optional<std::uint32_t> timerInputsMapr_;
  std::uint64_t timerInputPins_ = 0;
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
  std::function<void(Nanos)> runCore_;  // an emulated chip's
  Nanos deadline_ = 0;
  bool halted_ = false;
};

// The chip that the platform API of this image acts on; null when none exists.
Mcu* activeMcu();
// The same for a platform call, which cannot run without one: throws std::logic_error.
Mcu& activeChip();

}  // namespace vchip
