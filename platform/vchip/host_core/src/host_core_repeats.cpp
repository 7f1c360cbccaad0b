// The host core's proofs that the firmware's idle passes repeat, and the skipping
// of the passes that would repeat them up to the next event (see cost_model.h).
#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "vchip/firmware_ram.h"
#include "vchip/host_core.h"
#include "vchip/mcu.h"

namespace vchip {

namespace {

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

// A loop that makes no platform call at all: it reaches the chip only at the hook's
// checks. Where the kept registers and the place match the last check's, the whole
// state may well have come back.
void HostCore::skipRepeatedSpin(const FirmwareFrame* frame) {
  const bool samePlace =
      frame->returnAddress == lastSpinFrame_.returnAddress && frame->keptRegisters == lastSpinFrame_.keptRegisters;
  lastSpinFrame_ = *frame;
  if (samePlace) {
    skipRepeatedPasses(frame);
  }
}

bool HostCore::skipRepeatedPasses(const FirmwareFrame* frame) {
  // Inside a bus span nothing is sought: the span is proven whole or not at all, and
  // the marks made in it stay for the next look outside it.
  if (!chip_.board().skipRepeatedPasses || frame == nullptr || chip_.busSpanOpen() || !onFirmwareFiber() ||
      nvic_.activeException() != 0 || localsOffTheStack()) {
    return false;
  }
  const PlaceRepeats::Marks marks = takeMarks();
  const bool changedWorld = repeatsVersion_ != chip_.worldVersion();
  if (changedWorld) {
    places_.restart();
    repeats_.restart();
    repeatsVersion_ = chip_.worldVersion();
    repeatsSpent_ = false;
    repeatsSawSpans_ = false;
    answersHold_ = Scheduler::kNoEvent;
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

void HostCore::compareWithRecords(const FirmwareFrame* frame) {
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

PlaceRepeats::Marks HostCore::takeMarks() {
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

RepeatDetector::Moment HostCore::moment() const {
  const Mcu& chip = chip_;
  return RepeatDetector::Moment{
      coreCycles_, {chip.gpio().changeCount(), chip.spi(1).transactionsLogged(), chip.spi(2).transactionsLogged()}};
}

bool HostCore::logsGrewSince(const RepeatDetector::Moment& from) const {
  return moment().logLengths != from.logLengths;
}

bool HostCore::repeatLogs(const RepeatDetector::Moment& from, std::uint64_t periodCycles, std::uint64_t passes) {
  Gpio& gpio = chip_.gpio();
  Spi& spi1 = chip_.spi(1);
  Spi& spi2 = chip_.spi(2);
  if (!gpio.canRepeatChanges(from.logLengths[0]) || !spi1.canRepeatTransactions(from.logLengths[1]) ||
      !spi2.canRepeatTransactions(from.logLengths[2])) {
    return false;
  }
  const CycleShift shift{periodCycles, scheduler_.coreHz()};
  gpio.repeatChanges(from.logLengths[0], passes, shift);
  spi1.repeatTransactions(from.logLengths[1], passes, shift);
  spi2.repeatTransactions(from.logLengths[2], passes, shift);
  return true;
}

void HostCore::skipPassesOf(std::uint64_t periodCycles, const RepeatDetector::Moment* from) {
  // Nothing but an event or the host can change what the loop sees: every pass up to
  // the first of them is the same as this one, and the last before it ends where the
  // unskipped run would be at that moment, in the same state.
  const Nanos boundary = std::min(nextStop(), answersHold_);
  const std::uint64_t passes = scheduler_.passesBefore(boundary, periodCycles);
  if (passes == 0 || (from != nullptr && !repeatLogs(*from, periodCycles, passes))) {
    return;
  }
  skippedCycles_ += passes * periodCycles;
  spendCycles(passes * periodCycles);
}

void HostCore::quietBusSpan(Nanos answersHoldUntil) {
  repeatsSawSpans_ = true;
  answersHold_ = std::min(answersHold_, answersHoldUntil);
}

}  // namespace vchip
