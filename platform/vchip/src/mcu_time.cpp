// The virtual chip's time: core cycles charged exactly, the firmware's basic blocks
// taken from the hook, events and interrupts on the way, the firmware's fiber with
// its deadline, endless loops, and the skipping of idle passes that repeat.
#include <algorithm>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "vchip/code_location.h"
#include "vchip/cost_model.h"
#include "vchip/direct_reads.h"
#include "vchip/firmware_ram.h"
#include "vchip/mcu.h"

namespace vchip {

namespace {

__extension__ using Wide = unsigned __int128;

// Bounds within which time arithmetic fits 64 bits with any core clock below 2^32 Hz.
constexpr std::uint64_t kFewCycles = std::uint64_t{1} << 33U;
constexpr Nanos kFarNanos = milliseconds(100);
static_assert(cost::kBlocksBetweenChecks * cost::kCyclesPerBasicBlock < 100'000U,
              "the blocks between checks take less than 100 ms even at 1 MHz");

constexpr std::uint64_t kCyclesBetweenChecks = cost::kBlocksBetweenChecks * cost::kCyclesPerBasicBlock;

// The fewest cycles that carry time over `units` (cycles times a second's
// nanoseconds), up to the cycles of the blocks between checks. The hook stops at
// the first block that reaches them, as a direct read does at the first read.
std::uint64_t cyclesFor(std::uint64_t units) {
  return std::min((units + kNanosPerSecond - 1U) / kNanosPerSecond, kCyclesBetweenChecks);
}

// With the address sanitizer's detection of use after return, the firmware's locals
// live in frames off its stack, where no record would see them.
bool localsOffTheStack() {
#if defined(__SANITIZE_ADDRESS__)
  return __asan_get_current_fake_stack() != nullptr;
#else
  return false;
#endif
}

}  // namespace

bool Mcu::onFirmwareFiber() const { return firmware_ && Fiber::current() == firmware_.get(); }

std::uint32_t Mcu::coreHz() const { return hclkHz_ == 0U ? kHsiNominalHz : hclkHz_; }

void Mcu::spendCycles(std::uint64_t cycles) {
  settleBufferedWrite();  // first: the model as the write left it, before anything falls due
  const std::uint64_t ran = kitBlockClock.count;
  ranCycles_ += ran - kitBlockClock.skipped;
  directCycles_ += kitBlockClock.direct;
  skippedCycles_ += kitBlockClock.skipped;
  kitBlockClock.count = 0;
  kitBlockClock.direct = 0;
  kitBlockClock.skipped = 0;
  kitTickPlace.at = nullptr;  // its count is gone
  cycles += ran;
  coreCycles_ += cycles;
  if (!spendBeforeArmedStop(cycles)) {
    advanceBy(cycles, ran);
  }
}

std::uint64_t Mcu::blocksRun() const { return (ranCycles_ - directCycles_) / cost::kCyclesPerBasicBlock; }

void Mcu::advanceBy(std::uint64_t cycles, std::uint64_t ran) {
  // The hook's stop stays where it was armed; the end of the advance arms the next.
  kitBlockClock.limit = kitBlockClock.limit > ran ? kitBlockClock.limit - ran : 1U;
  // Exact: the nanosecond's fraction is carried, so work takes the same time however it is batched.
  const std::uint32_t hz = coreHz();
  Nanos target = 0;
  std::uint64_t fraction = 0;
  if (cycles < kFewCycles) {  // the common case, in plain 64-bit arithmetic
    const std::uint64_t total = (cycles * kNanosPerSecond) + nowFraction_;
    const std::uint64_t nanos = coreDivider_.quotient(total);
    target = now_ + nanos;
    fraction = total - (nanos * hz);
  } else {
    const Wide total = (static_cast<Wide>(cycles) * kNanosPerSecond) + nowFraction_;
    target = now_ + static_cast<Nanos>(total / hz);
    fraction = static_cast<std::uint64_t>(total % hz);
  }
  advanceTo(target, fraction);
}

// Most charges end before anything falls due, with no interrupt waiting: all the
// full advance would do is move the time and arm the hook's next stop.
bool Mcu::spendBeforeArmedStop(std::uint64_t cycles) {
  if (!armedStop_.armed || cycles >= kFewCycles) {
    return false;
  }
  const std::uint64_t units = cycles * kNanosPerSecond;
  if (units >= armedStop_.units || armedStop_.at != nextStop() || nvic_.anyPending()) {
    return false;
  }
  // The same as the full charge: the fraction carried, the stop as far as armBlockLimit puts it.
  armedStop_.units -= units;
  const std::uint64_t total = units + nowFraction_;
  const std::uint64_t nanos = coreDivider_.quotient(total);
  now_ += nanos;
  nowFraction_ = total - (nanos * coreHz());
  kitBlockClock.limit = cyclesFor(armedStop_.units);
  return true;
}

void Mcu::chargeBlocks() {
  if (kitBlockClock.count != 0U) {
    spendCycles(0);
  }
}

void Mcu::spend(Nanos duration) {
  chargeBlocks();
  advanceTo(now_ + duration, nowFraction_);
}

void Mcu::advanceTo(Nanos target, std::uint64_t fraction) {
  // Until the end arms it again, the stop says nothing: a handler taken on the way
  // charges its work in full, so that an event due meanwhile runs at its own time.
  armedStop_.armed = false;
  nvic_.dispatch();
  EventQueue::Due due;
  while (events_.popDue(target, due)) {
    changeWorld(span_.open && span_.bus->endsFrame(due.handle));
    if (due.handle.time > now_) {
      now_ = due.handle.time;
      nowFraction_ = 0;
    }
    armedStop_.armed = false;
    due.run();
    nvic_.dispatch();
  }
  if (target > now_ || (target == now_ && fraction > nowFraction_)) {
    now_ = target;
    nowFraction_ = fraction;
  }
  armBlockLimit();
  yieldIfDue();
}

void Mcu::yieldIfDue() {
  if (onFirmwareFiber() && now_ >= deadline_) {
    Fiber::yield();
    armBlockLimit();  // resumed with a new deadline
  }
}

std::uint64_t Mcu::cyclesUntil(Nanos boundary) const {
  if (boundary <= now_) {
    return 1;
  }
  if (boundary - now_ >= kFarNanos) {
    return kCyclesBetweenChecks;  // more than the blocks between checks take at any core clock
  }
  return cyclesFor(unitsUntil(boundary));
}

std::uint64_t Mcu::unitsUntil(Nanos boundary) const { return ((boundary - now_) * coreHz()) - nowFraction_; }

void Mcu::armBlockLimit(bool onFirmware) {
  if (emulated()) {
    return;  // the emulated core stops at the next event itself
  }
  Nanos boundary = events_.nextTimeOr(kNoEvent);
  if (onFirmware) {
    boundary = std::min(boundary, deadline_);
  }
  const std::uint64_t cycles = boundary != kNoEvent ? cyclesUntil(boundary) : kCyclesBetweenChecks;
  kitBlockClock.limit = std::max(cycles, kitBlockClock.count + 1U);
  // Every way back to the firmware arms the stop: a waiting interrupt is then taken
  // at the next way in, as it would be without direct reads.
  kitDirectReads.interruptWaits = nvic_.anyPending() ? 1U : 0U;
  // Charges on the fiber may end before a near stop without this arithmetic again.
  armedStop_.armed = onFirmware && boundary > now_ && boundary - now_ < kFarNanos;
  if (armedStop_.armed) {
    armedStop_.at = boundary;
    armedStop_.units = unitsUntil(boundary);
  }
}

void Mcu::blockLimitReached(const FirmwareFrame* frame) {
  const std::uint64_t version = worldVersion_;
  spendCycles(0);  // the blocks as time; what falls due runs, interrupts come in
  if (frame == nullptr) {
    return;
  }
  if (isEndlessHookLoop(frame->returnAddress)) {
    halt("endless loop " + describeCodeAddress(frame->returnAddress));
  }
  if (version == worldVersion_) {
    skipRepeatedSpin(frame);
  }
}

// A loop that makes no platform call at all: it reaches the chip only at the hook's
// checks. Where the kept registers and the place match the last check's, the whole
// state may well have come back.
void Mcu::skipRepeatedSpin(const FirmwareFrame* frame) {
  const bool samePlace =
      frame->returnAddress == lastSpinFrame_.returnAddress && frame->keptRegisters == lastSpinFrame_.keptRegisters;
  lastSpinFrame_ = *frame;
  if (samePlace) {
    skipRepeatedPasses(frame);
  }
}

std::uint64_t Mcu::passesBefore(Nanos boundary, std::uint64_t periodCycles) const {
  if (boundary <= now_) {
    return 0;
  }
  // The most whole periods after which time still reads below the boundary.
  const Wide room = (static_cast<Wide>(boundary - now_) * coreHz()) - nowFraction_ - 1U;
  return static_cast<std::uint64_t>(room / (static_cast<Wide>(periodCycles) * kNanosPerSecond));
}

bool Mcu::skipRepeatedPasses(const FirmwareFrame* frame) {
  // Inside a bus span nothing is sought: the span is proven whole or not at all, and
  // the marks made in it stay for the next look outside it.
  if (!board_.skipRepeatedPasses || frame == nullptr || span_.open || !onFirmwareFiber() ||
      nvic_.activeException() != 0 || localsOffTheStack()) {
    return false;
  }
  const PlaceRepeats::Marks marks = takeMarks();
  const bool changedWorld = repeatsVersion_ != worldVersion_;
  if (changedWorld) {
    places_.restart();
    repeats_.restart();
    repeatsVersion_ = worldVersion_;
    repeatsSpent_ = false;
    repeatsSawSpans_ = false;
    answersHold_ = kNoEvent;
  }
  // First the proof that compares nothing; the records below find loops that store.
  // It keeps no logs' lengths, so it stands only where no bus span ran.
  if (const std::optional<std::uint64_t> period = places_.visit(*frame, marks, coreCycles_);
      period && !repeatsSawSpans_) {
    // The next event is within a pass now: nothing more to find before it.
    places_.restart();
    repeatsSpent_ = true;
    skipPassesOf(*period);
    return true;
  }
  // The first idle call in a changed world records nothing: where the world changes at
  // every pass, as in a wait on a peripheral's flag, no record is ever taken. A loop
  // that stores nothing and stays below its places is found above, whole.
  if (!changedWorld && !repeatsSpent_ && (places_.lostAny() || repeatsSawSpans_)) {
    compareWithRecords(frame);
  }
  return true;
}

void Mcu::compareWithRecords(const FirmwareFrame* frame) {
  const auto* stack = reinterpret_cast<const std::byte*>(frame);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  if (ramStale_ || !ramContent_.looked()) {
    ramStale_ = false;
    ramContent_.look(firmwareRam());
  }
  // The RAM stands in the record as its content's version: the same version, the same bytes.
  const std::array<std::span<const std::byte>, 2> state{std::span(stack, firmware_->stackTop()), ramContent_.asBytes()};
  const std::optional<RepeatDetector::Match> match = repeats_.record(state, moment());
  if (!match) {
    return;
  }
  // A period that logged logs again in each skipped pass, a period later each time.
  const bool logged = logsGrewSince(match->recorded);
  repeatsSpent_ = true;
  skipPassesOf(match->period, logged ? &match->recorded : nullptr);
}

PlaceRepeats::Marks Mcu::takeMarks() {
  const bool ram = !kStoresMarked || kitRamTouched != 0U || kitHeldMarks.ram != 0U;
  const bool stack = kitStackTouched != 0U || kitHeldMarks.stack != 0U;
  const StackPeak peak{std::max(kitStackPeak.plus8, kitHeldMarks.peak.plus8),
                       std::max(kitStackPeak.plus16, kitHeldMarks.peak.plus16)};
  const PlaceRepeats::Marks marks{ram || stack, std::max(peak.plus8 + 8U, peak.plus16 + 16U)};
  ramStale_ = ramStale_ || ram;
  kitRamTouched = 0;
  kitStackTouched = 0;
  kitStackPeak = StackPeak{0, 0};
  kitHeldMarks = HeldMarks{0, 0, {0, 0}};
  return marks;
}

RepeatDetector::Moment Mcu::moment() const {
  return RepeatDetector::Moment{coreCycles_,
                                {gpio_.changeCount(), spis_[0].transactionsLogged(), spis_[1].transactionsLogged()}};
}

bool Mcu::logsGrewSince(const RepeatDetector::Moment& from) const { return moment().logLengths != from.logLengths; }

bool Mcu::repeatLogs(const RepeatDetector::Moment& from, std::uint64_t periodCycles, std::uint64_t passes) {
  if (!gpio_.canRepeatChanges(from.logLengths[0]) || !spis_[0].canRepeatTransactions(from.logLengths[1]) ||
      !spis_[1].canRepeatTransactions(from.logLengths[2])) {
    return false;
  }
  const CycleShift shift{periodCycles, coreHz()};
  gpio_.repeatChanges(from.logLengths[0], passes, shift);
  spis_[0].repeatTransactions(from.logLengths[1], passes, shift);
  spis_[1].repeatTransactions(from.logLengths[2], passes, shift);
  return true;
}

void Mcu::skipPassesOf(std::uint64_t periodCycles, const RepeatDetector::Moment* from) {
  // Nothing but an event or the host can change what the loop sees: every pass up to
  // the first of them is the same as this one, and the last before it ends where the
  // unskipped run would be at that moment, in the same state.
  const Nanos boundary = std::min(std::min(events_.nextTimeOr(deadline_), deadline_), answersHold_);
  const std::uint64_t passes = passesBefore(boundary, periodCycles);
  if (passes == 0 || (from != nullptr && !repeatLogs(*from, periodCycles, passes))) {
    return;
  }
  skippedCycles_ += passes * periodCycles;
  spendCycles(passes * periodCycles);
}

std::uint32_t Mcu::readTick(const FirmwareFrame* frame) {
  spendCycles(cost::kGetTickCycles);
  // Where passes may be skipped, the read's next visit may prove its repeat itself.
  if (skipRepeatedPasses(frame)) {
    kitTickPlace = TickPlace{frame, *frame, kitBlockClock.count, 1};
  }
  return tick_;
}

void Mcu::sleepUntilEvent() {
  chargeBlocks();
  changeWorld();
  const bool onFirmware = onFirmwareFiber();
  const std::optional<Nanos> next = events_.nextTime();
  if (!next && !onFirmware) {
    throw CpuHalted{"the core waits for an interrupt that nothing will raise"};
  }
  Nanos wake = next ? *next : deadline_;
  if (onFirmware) {
    wake = std::min(wake, deadline_);
  }
  advanceTo(std::max(wake, now_ + 1));
}

void Mcu::halt(std::string reason) {
  halted_ = true;
  report("core halted: " + reason);
  if (onFirmwareFiber()) {
    for (;;) {
      Fiber::yield();  // never taken up again
    }
  }
  throw CpuHalted{std::move(reason)};
}

void Mcu::idleUntil(Nanos time) {
  if (emulated()) {
    throw std::logic_error("an emulated chip's time is its core's: it runs with the core");
  }
  if (firmware_ && !firmware_->finished()) {
    throw std::logic_error("a booted firmware runs with runUntil, not idleUntil");
  }
  chargeBlocks();
  advanceTo(time);
}

void Mcu::boot(std::function<void()> entry) {
  if (firmware_) {
    throw std::logic_error("the firmware is already booted");
  }
  firmware_ = std::make_unique<Fiber>(std::move(entry));
}

void Mcu::runUntil(Nanos time) {
  if (emulated()) {
    if (!runCore_) {
      throw std::logic_error("an emulated chip without its core");
    }
    runCore_(time);
    return;
  }
  if (!firmware_) {
    idleUntil(time);
    return;
  }
  deadline_ = time;
  while (now_ < time && !halted_ && !firmware_->finished()) {
    changeWorld();      // the host may have changed anything since the last slice
    kitRamTouched = 1;  // the firmware's RAM too
    armBlockLimit(true);
    firmware_->resume();
    kitTickPlace = TickPlace{};  // host code may call firmware functions off the fiber
    settleBufferedWrite();       // the firmware's last write before it finished
  }
  armBlockLimit(false);
  if (now_ < time && (halted_ || firmware_->finished())) {
    // Nothing runs any more; only the peripherals' own events move on.
    EventQueue::Due due;
    while (events_.popDue(time, due)) {
      now_ = std::max(now_, due.handle.time);
      due.run();
      nvic_.dispatch();
    }
    now_ = time;
    nowFraction_ = 0;
  }
}

}  // namespace vchip
