// The host core: runs a host build's firmware, linked into the program, on a fiber
// of its own, and makes its work take virtual time. The firmware's computation is
// charged per basic block (the hook's count, firmware_frame.h), its platform calls
// for what the chip does beyond them; interrupts are taken by calling the
// firmware's handlers. At idle calls it proves where the firmware's whole state
// repeats and skips the passes that would repeat it up to the next event (see
// cost_model.h). One per firmware image: the image's hook and entries reach the
// active one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "vchip/chip_core.h"
#include "vchip/direct_reads.h"
#include "vchip/fiber.h"
#include "vchip/firmware_frame.h"
#include "vchip/place_repeats.h"
#include "vchip/register_file.h"
#include "vchip/repeat_detector.h"
#include "vchip/time.h"

class PlatformRegister;

namespace vchip {

class Mcu;
class Nvic;
class Scheduler;

class HostCore final : public ChipCore {
 public:
  explicit HostCore(Mcu& chip);
  HostCore(const HostCore&) = delete;
  HostCore& operator=(const HostCore&) = delete;
  HostCore(HostCore&&) = delete;
  HostCore& operator=(HostCore&&) = delete;
  ~HostCore() override;

  // The image's core, null where no chip exists.
  static HostCore* active() { return current; }
  [[nodiscard]] Mcu& chip() const { return chip_; }
  // The chip's models are in place: a power-on, the firmware's RAM as a reset leaves it.
  void powerOn();

  // --- the firmware
  void boot(std::function<void()> entry);
  [[nodiscard]] bool booted() const { return firmware_ != nullptr; }
  [[nodiscard]] bool firmwareReturned() const { return firmware_ != nullptr && firmware_->finished(); }
  // Firmware basic blocks charged so far, and the core cycles of the idle passes skipped.
  [[nodiscard]] std::uint64_t blocksRun() const;
  [[nodiscard]] std::uint64_t skippedCycles() const { return skippedCycles_; }
  void setRepeatSkipping(bool on);

  // --- the platform's calls and the firmware's ways in (entries.cpp)
  // Core work, timed by the core clock; the firmware's pending basic blocks come first.
  void spendCycles(std::uint64_t cycles);
  void sleepUntilEvent();  // the core waits for an interrupt
  // `frame` is null where the firmware's registers could not be saved.
  std::uint32_t readTick(const FirmwareFrame* frame = nullptr);
  std::uint32_t readRegister(const PlatformRegister& reg, const FirmwareFrame* frame = nullptr);
  void writeRegister(PlatformRegister& reg, std::uint32_t value);
  void blockLimitReached(const FirmwareFrame* frame);
  // The core stops for good: on the fiber it never runs again, off it the host hears CpuHalted.
  [[noreturn]] void halt(std::string reason);

  // --- ChipCore
  [[nodiscard]] bool drivesChipTime() const override { return true; }
  void runUntil(Nanos time) override;
  void idleUntil(Nanos time) override;
  void advanceBegins() override { armedStop_.armed = false; }
  void advanceEnded() override;
  void eventsMoved() override { armBlockLimit(); }
  void takeInterrupts() override;
  void worldChanged() override {
    kitTickPlace.at = nullptr;           // the place's proof needs the world it was noted in
    kitBufferedWrite.offered = nullptr;  // and an offered write the state it was offered in
  }
  void clocksChanged() override { armBlockLimit(); }
  void clocksWritten() override { publishDirectReads(); }
  void tickChanged(std::uint32_t tick) override;
  void quietRead(const FirmwareFrame* frame) override { skipRepeatedPasses(frame); }
  void allowDirectRead(std::size_t word, bool allowed) override;
  void offerBufferedWrite(Spi& bus, std::uint32_t statusAfter) override;
  [[nodiscard]] bool mayOpenBusSpan() const override { return onFirmwareFiber(); }
  void busSpanOpened() override { kitTickPlace.mayNote = 0; }
  void quietBusSpan(Nanos answersHoldUntil) override;

 private:
  static inline HostCore* current = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

  // --- time (host_core.cpp)
  [[nodiscard]] bool onFirmwareFiber() const { return firmware_ && Fiber::current() == firmware_.get(); }
  void chargeBlocks();
  void yieldIfDue();
  // The hook's next stop: the next event, the fiber's deadline, or the next check.
  void armBlockLimit(bool onFirmware);
  void armBlockLimit() { armBlockLimit(onFirmwareFiber()); }
  [[nodiscard]] std::uint64_t cyclesUntil(Nanos boundary) const;
  // A charge that ends before the armed stop with no interrupt waiting: time moves
  // and the hook's stop comes closer, and nothing else happens.
  bool spendBeforeArmedStop(std::uint64_t cycles);
  // The full charge of `cycles`, `ran` of them from the hook's count, for any that
  // spendBeforeArmedStop does not take: kept out of line, so that the quick one
  // can sit in each access.
  __attribute__((noinline)) void advanceBy(std::uint64_t cycles, std::uint64_t ran);
  // Whichever comes first, the next event or the firmware's deadline: an advance
  // that ends before it runs nothing and yields nowhere.
  [[nodiscard]] Nanos nextStop() const;

  // --- repeats (host_core_repeats.cpp)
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
  void skipRepeatedSpin(const FirmwareFrame* frame);

  // --- register access (host_core_access.cpp)
  // Hands a write the firmware left waiting to its model, as it would have then, and
  // withdraws the offer: at every entry and when the fiber yields.
  void settleBufferedWrite() {
    if (kitBufferedWrite.pending != nullptr) {
      applyBufferedWrite();
    }
    kitBufferedWrite.offered = nullptr;
  }
  __attribute__((noinline)) void applyBufferedWrite();
  // The direct reads as the models allow them, each while its block's clock is on:
  // one word's, or every word's.
  void publishDirectRead(std::size_t word);
  void publishDirectReads();

  Mcu& chip_;
  Scheduler& scheduler_;  // the chip's: the time its work moves
  Nvic& nvic_;            // the chip's: the interrupts it takes
  // The stop the hook was armed for on the firmware's fiber and the time to it
  // (Scheduler::unitsUntil): what a charge needs to know whether it ends before the
  // stop, kept up to date without a division.
  struct ArmedStop {
    bool armed = false;
    Nanos at = 0;
    std::uint64_t units = 0;
  };
  ArmedStop armedStop_;
  std::uint64_t coreCycles_ = 0;
  std::uint64_t ranCycles_ = 0;     // charged from the hook's count: the blocks' and the direct reads'
  std::uint64_t directCycles_ = 0;  // the direct reads' share
  std::uint64_t skippedCycles_ = 0;
  std::uint64_t repeatsVersion_ = ~std::uint64_t{0};       // the world the places and records were taken in
  bool repeatsSpent_ = false;                              // skipped already: the next event is within a pass
  bool repeatsSawSpans_ = false;                           // quiet bus spans ran since the world changed
  Nanos answersHold_ = std::numeric_limits<Nanos>::max();  // until when their devices answer alike
  RepeatDetector repeats_;
  PlaceRepeats places_;
  ContentVersion ramContent_;  // of the firmware's RAM, looked at after its stores
  bool ramStale_ = false;      // a store may have reached it since the last look
  FirmwareFrame lastSpinFrame_{};
  Spi* bufferedBus_ = nullptr;  // whose data write was offered to wait (kitBufferedWrite)
  std::array<std::uint8_t, kRegisterFileWords> directAllowed_{};  // by word of the register file, as the models allow
  std::unique_ptr<Fiber> firmware_;
  Nanos deadline_ = 0;
};

// The active host core for a platform call, which cannot run without one: throws
// std::logic_error.
HostCore& activeHostCore();

}  // namespace vchip
