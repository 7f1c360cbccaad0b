/*
 * Models timers TIM1 to TIM4 without stepping a count: it stores an anchor (a clock cycle and the
 * count held at it) and works the counter out from elapsed time when asked. settle() moves the
 * anchor over the updates that have passed, loading the PSC and ARR shadows and raising flags and
 * interrupts; a timed event does this only when an interrupt or a pending preload needs it.
 * write() settles before it changes a register, then reschedules where the change matters. In
 * encoder mode time plays no part, and filtered pin edges move the anchor's count directly.
 */
#include "vchip/timer.h"

#include "vchip/clock_tree.h"
#include "vchip/gpio.h"

#include <algorithm>
#include <string>

#include "stm32f1xx_hal.h"

namespace vchip {

namespace {

// Word indexes of the registers, compared with the `word` that read() and write() receive.
constexpr std::size_t kCr1 = wordAt(offsetof(TIM_TypeDef, CR1));
constexpr std::size_t kSmcr = wordAt(offsetof(TIM_TypeDef, SMCR));
constexpr std::size_t kDier = wordAt(offsetof(TIM_TypeDef, DIER));
constexpr std::size_t kSr = wordAt(offsetof(TIM_TypeDef, SR));
constexpr std::size_t kEgr = wordAt(offsetof(TIM_TypeDef, EGR));
constexpr std::size_t kCcmr1 = wordAt(offsetof(TIM_TypeDef, CCMR1));
constexpr std::size_t kCcmr2 = wordAt(offsetof(TIM_TypeDef, CCMR2));
constexpr std::size_t kCcer = wordAt(offsetof(TIM_TypeDef, CCER));
constexpr std::size_t kCnt = wordAt(offsetof(TIM_TypeDef, CNT));
constexpr std::size_t kPsc = wordAt(offsetof(TIM_TypeDef, PSC));
constexpr std::size_t kArr = wordAt(offsetof(TIM_TypeDef, ARR));
constexpr std::size_t kRcr = wordAt(offsetof(TIM_TypeDef, RCR));
// write() tests the compare registers as one range from kCcr1 to kCcr4, which relies on the four
// lying next to each other.
constexpr std::size_t kCcr1 = wordAt(offsetof(TIM_TypeDef, CCR1));
constexpr std::size_t kCcr4 = wordAt(offsetof(TIM_TypeDef, CCR4));
constexpr std::size_t kBdtr = wordAt(offsetof(TIM_TypeDef, BDTR));
constexpr std::uint32_t kStatusFlags = 0x1EFFU;  // UIF, CCxIF, COMIF, TIF, BIF, CCxOF
constexpr std::uint32_t kCounterMask = 0xFFFFU;
// Values of a channel's three output mode bits, as output() extracts them from CCMR1 or CCMR2.
constexpr std::uint32_t kOcModeToggle = 3U;
constexpr std::uint32_t kOcModeForcedInactive = 4U;
constexpr std::uint32_t kOcModeForcedActive = 5U;
constexpr std::uint32_t kOcModePwm1 = 6U;
constexpr std::uint32_t kOcModePwm2 = 7U;

// Numbers run from 1 to 4. The default branch here and in the helpers below stands for timer 4,
// while regs() indexes by the number itself.
std::uint32_t baseOf(int number) {
  switch (number) {
    case 1:
      return TIM1_BASE;
    case 2:
      return TIM2_BASE;
    case 3:
      return TIM3_BASE;
    default:
      return TIM4_BASE;
  }
}

ClockGate gateOf(int number) {
  switch (number) {
    case 1:
      return ClockGate::Tim1;
    case 2:
      return ClockGate::Tim2;
    case 3:
      return ClockGate::Tim3;
    default:
      return ClockGate::Tim4;
  }
}

// TIM1 has a vector of its own for updates; the other timers share one vector among all their
// interrupt sources.
IRQn_Type updateInterruptOf(int number) {
  switch (number) {
    case 1:
      return TIM1_UP_IRQn;
    case 2:
      return TIM2_IRQn;
    case 3:
      return TIM3_IRQn;
    default:
      return TIM4_IRQn;
  }
}

const char* nameOf(int number) {
  switch (number) {
    case 1:
      return "TIM1";
    case 2:
      return "TIM2";
    case 3:
      return "TIM3";
    default:
      return "TIM4";
  }
}

}  // namespace

Timer::Timer(const PeripheralContext& chip, const Gpio& gpio, int number)
    : chip_(chip), gpio_(gpio), number_(number), gate_(gateOf(number)), updateIrq_(updateInterruptOf(number)) {
  chip.mapRegisters(&regs(), sizeof(TIM_TypeDef), baseOf(number), *this, number, gate_, nameOf(number));
  reset();
}

TIM_TypeDef& Timer::regs() const { return chip_.registers().tim.at(static_cast<std::size_t>(number_ - 1)); }

void Timer::reset() {
  // The pending callback would otherwise settle and reschedule a timer that has just been cleared.
  updateEvent_.cancel(chip_.events());
  TIM_TypeDef& r = regs();
  for (PlatformRegister* reg : {&r.CR1, &r.CR2, &r.SMCR, &r.DIER, &r.SR, &r.EGR, &r.CCMR1, &r.CCMR2, &r.CCER, &r.CNT,
                                &r.PSC, &r.RCR, &r.CCR1, &r.CCR2, &r.CCR3, &r.CCR4, &r.BDTR, &r.DCR, &r.DMAR}) {
    reg->setRaw(0);
  }
  // The reload value starts at its maximum, not at 0 like the other registers, because 0 would
  // block the counter as soon as it is enabled.
  r.ARR.setRaw(kCounterMask);
  prescalerShadow_ = 0;
  reloadShadow_ = kCounterMask;
  repetitionLeft_ = 0;
  counting_ = false;
  baseTime_ = chip_.now();
  clockHz_ = 0;
  anchorCycle_ = 0;
  anchorCount_ = 0;
  encoderEdges_ = 0;
  for (InputFilter& input : inputs_) {
    input.force(chip_.events(), false);
  }
  updates_ = 0;
}

// Zero stands for a gated clock, and updateCountingState() and filteredEdge() both take it as "do
// not count". TIM1 hangs on APB2, the others on APB1.
std::uint32_t Timer::inputClockHz() const {
  if (!chip_.clocks().enabled(gate_)) {
    return 0;
  }
  return number_ == 1 ? chip_.clocks().apb2TimerHz() : chip_.clocks().apb1TimerHz();
}

bool Timer::countsDown() const { return (regs().CR1.raw() & TIM_CR1_DIR) != 0U; }

bool Timer::encoderMode() const {
  const std::uint32_t sms = regs().SMCR.raw() & TIM_SMCR_SMS;
  return sms >= 1U && sms <= 3U;
}

// Cycles since counting last started, at the rate fixed then. Valid only while counting_ is set,
// and a new clock rate needs a new baseTime_, which updateCountingState() provides.
std::uint64_t Timer::cyclesNow() const { return nanosToCycles(chip_.now() - baseTime_, clockHz_); }

// Ticks from `count` until the update happens, where the update itself takes the last tick.
// Counting up from 0 with a reload of 999 gives 1000; counting down from 5 gives 6.
std::uint64_t Timer::ticksToUpdate(std::uint32_t count) const {
  if (countsDown()) {
    return static_cast<std::uint64_t>(count) + 1U;
  }
  if (count <= reloadShadow_) {
    return static_cast<std::uint64_t>(reloadShadow_ - count) + 1U;
  }
  // Above the reload value the counter runs on to 0xFFFF and wraps without an update.
  return static_cast<std::uint64_t>(kCounterMask + 1U - count) + reloadShadow_ + 1U;
}

// Measured from baseTime_ like anchorCycle_. It uses the prescaler in force, not the PSC register,
// since a new PSC value applies only after this update.
std::uint64_t Timer::nextUpdateCycle() const {
  return anchorCycle_ + (ticksToUpdate(anchorCount_) * (static_cast<std::uint64_t>(prescalerShadow_) + 1U));
}

// True while a written PSC or ARR value still waits for an update event to load it.
bool Timer::preloadPending() const { return regs().PSC.raw() != prescalerShadow_ || regs().ARR.raw() != reloadShadow_; }

// Decides whether an update must happen on time. Without an interrupt or a waiting preload,
// settle() can catch up later with the same result, and no event is spent on each period.
bool Timer::needsUpdateEvents() const { return (regs().DIER.raw() & TIM_DIER_UIE) != 0U || preloadPending(); }

Nanos Timer::updatePeriod() const {
  if (!counting_) {
    return 0;
  }
  // A prescaler of 71 and a reload of 999 give 72 * 1000 = 72000 cycles, which is 1 ms at 72 MHz.
  // TIM1 multiplies this by RCR + 1.
  std::uint64_t cycles = (static_cast<std::uint64_t>(reloadShadow_) + 1U) * (prescalerShadow_ + 1U);
  if (number_ == 1) {
    cycles *= static_cast<std::uint64_t>(regs().RCR.raw()) + 1U;
  }
  return cyclesToNanos(cycles, clockHz_);
}

// Brings the anchor, shadows and flags up to the present. Call it before reading or changing state
// that the passed updates depend on.
void Timer::settle() {
  if (!counting_) {
    return;
  }
  const std::uint64_t now = cyclesNow();
  while (nextUpdateCycle() <= now) {
    // The anchor has to move before overflow() runs, because overflow() may load a new prescaler
    // and nextUpdateCycle() would then give another cycle.
    anchorCycle_ = nextUpdateCycle();
    overflow();
    if (blocked()) {
      // The update loaded a reload value of 0: the counter stops where it restarted.
      anchorCycle_ = 0;
      counting_ = false;
      updateEvent_.cancel(chip_.events());
      notifyOutputs();
      return;
    }
    if (!needsUpdateEvents() && regs().RCR.raw() == 0U) {
      // Nothing to do at each boundary: skip the whole periods at once.
      const std::uint64_t period = (static_cast<std::uint64_t>(reloadShadow_) + 1U) * (prescalerShadow_ + 1U);
      // The loop has just restarted the count at its boundary, so the remaining time divides
      // evenly into full periods. With a period of 72000 cycles and 200000 left, it skips 2
      // periods and leaves 56000 cycles for the current one.
      const std::uint64_t whole = (now - anchorCycle_) / period;
      anchorCycle_ += whole * period;
      updates_ += whole;
    }
  }
}

void Timer::overflow() {
  // With RCR at 2, repetitionLeft_ goes 2, 1, 0 over two overflows and the third one makes the
  // update event, which loads it again.
  if (number_ == 1 && repetitionLeft_ > 0U) {
    --repetitionLeft_;  // TIM1 updates only every RCR + 1 overflows
  } else {
    updateEvent(true);
  }
  // Set after the update event, so that a down-counter restarts from the reload value just loaded.
  anchorCount_ = countsDown() ? reloadShadow_ : 0U;
}

// Loads the shadows and signals the update. `byOverflow` tells a counter overflow from a software
// request through EGR, which URS can keep from setting the flag.
void Timer::updateEvent(bool byOverflow) {
  TIM_TypeDef& r = regs();
  // UDIS holds back the shadows, the flag and the interrupt; the counter itself still restarts,
  // since the callers set the anchor.
  if ((r.CR1.raw() & TIM_CR1_UDIS) != 0U) {
    return;
  }
  // Has to be read before the shadows are loaded, as the comparison is false afterwards.
  const bool shadowsChanged = preloadPending();
  prescalerShadow_ = r.PSC.raw();
  reloadShadow_ = r.ARR.raw();
  repetitionLeft_ = number_ == 1 ? r.RCR.raw() : 0U;
  ++updates_;
  if (byOverflow || (r.CR1.raw() & TIM_CR1_URS) == 0U) {
    r.SR.setRaw(r.SR.raw() | TIM_SR_UIF);
    if ((r.DIER.raw() & TIM_DIER_UIE) != 0U) {
      chip_.raise(updateIrq_);
    }
  }
  if (shadowsChanged) {
    notifyOutputs();
  }
}

// UIF in SR and UIE in DIER are the same bit, so one AND of both registers tells whether the
// request is pending and enabled.
bool Timer::updateRequestActive() const { return (regs().SR.raw() & regs().DIER.raw() & TIM_SR_UIF) != 0U; }

// Replaces the pending event with one at the next update, or with none if nobody needs it. Call it
// after a change to the anchor, the shadows, PSC, ARR or DIER; the event calls it again and so
// keeps the chain going.
void Timer::reschedule() {
  updateEvent_.cancel(chip_.events());
  if (!counting_ || !needsUpdateEvents()) {
    return;
  }
  updateEvent_.schedule(chip_.events(), baseTime_ + cyclesToNanos(nextUpdateCycle(), clockHz_), [this] {
    updateEvent_.fired();
    settle();
    reschedule();
  });
}

std::uint32_t Timer::counter() {
  // A stopped or encoder-driven counter has its value in anchorCount_ itself.
  if (!counting_) {
    return anchorCount_;
  }
  settle();
  const std::uint64_t ticks = (cyclesNow() - anchorCycle_) / (static_cast<std::uint64_t>(prescalerShadow_) + 1U);
  if (countsDown()) {
    return anchorCount_ - static_cast<std::uint32_t>(ticks);
  }
  // The mask wraps a count that started above the reload value: 65000 and 600 ticks read as 64.
  return (anchorCount_ + static_cast<std::uint32_t>(ticks)) & kCounterMask;
}

// A reload value of 0 stops the time-driven counter, but encoder mode is exempt.
bool Timer::blocked() const { return reloadShadow_ == 0U && !encoderMode(); }

// Moves the anchor to the present count while counting goes on. Only whole ticks are taken off, so
// a prescaler period already begun keeps its phase.
void Timer::reanchor() {
  if (!counting_) {
    return;
  }
  settle();
  const std::uint64_t step = static_cast<std::uint64_t>(prescalerShadow_) + 1U;
  const std::uint64_t ticks = (cyclesNow() - anchorCycle_) / step;
  anchorCycle_ += ticks * step;
  anchorCount_ = countsDown() ? anchorCount_ - static_cast<std::uint32_t>(ticks)
                              : (anchorCount_ + static_cast<std::uint32_t>(ticks)) & kCounterMask;
}

// Stops counting and keeps the present count in anchorCount_, from which updateCountingState() can
// resume. Call it while the registers still hold the values under which the time passed.
void Timer::freeze() {
  if (!counting_) {
    return;
  }
  anchorCount_ = counter();
  counting_ = false;
  updateEvent_.cancel(chip_.events());
}

void Timer::updateCountingState() {
  const bool enabled = (regs().CR1.raw() & TIM_CR1_CEN) != 0U;
  const std::uint32_t clock = inputClockHz();
  // An auto-reload value of 0 blocks the counter.
  const bool shouldCount = enabled && (regs().SMCR.raw() & TIM_SMCR_SMS) == 0U && clock != 0U && !blocked();
  // A changed clock rate also stops the counter, since elapsed cycles can be converted at one rate
  // only. The next step restarts it from the held count at the new rate.
  if (counting_ && (!shouldCount || clock != clockHz_)) {
    freeze();
  }
  if (shouldCount && !counting_) {
    counting_ = true;
    // A new time base with the anchor at cycle 0; anchorCount_ stays, so the count resumes where
    // it stopped.
    baseTime_ = chip_.now();
    clockHz_ = clock;
    anchorCycle_ = 0;
  }
  reschedule();
  notifyOutputs();
}

void Timer::clockChanged() { updateCountingState(); }

void Timer::onOutputChange(std::function<void()> listener) { outputListeners_.push_back(std::move(listener)); }

void Timer::notifyOutputs() {
  for (auto& listener : outputListeners_) {
    listener();
  }
}

std::optional<Pin> Timer::channelPin(int channel) const {
  if (channel < 1 || channel > 4) {
    return std::nullopt;
  }
  // Every pin change asks each timer: the pins are worked out again only after a remap.
  const std::uint32_t mapr = gpio_.remap();
  // The cache is keyed by the whole remap register and is empty at first, so the first call always
  // fills it. A channel without a pin is cached as an empty entry.
  if (!channelPinsMapr_ || *channelPinsMapr_ != mapr) {
    for (int c = 1; c <= 4; ++c) {
      channelPins_.at(static_cast<std::size_t>(c - 1)) = channelPinWith(c, mapr);
    }
    channelPinsMapr_ = mapr;
  }
  return channelPins_.at(static_cast<std::size_t>(channel - 1));
}

std::optional<Pin> Timer::channelPinWith(int channel, std::uint32_t mapr) const {
  const auto n = static_cast<std::uint8_t>(channel - 1);
  switch (number_) {
    case 1:
      // Remap codes 0 to 2 leave the channels on PA8 to PA11; code 3 gives them no pin.
      return ((mapr >> 6U) & 3U) == 3U ? std::nullopt : std::optional<Pin>(pa(static_cast<std::uint8_t>(8U + n)));
    case 2: {
      const std::uint32_t remap = (mapr & AFIO_MAPR_TIM2_REMAP) >> AFIO_MAPR_TIM2_REMAP_Pos;
      // The two remap bits work independently: the low one moves channels 1 and 2, the high one
      // channels 3 and 4. Code 1 thus puts channel 1 on PA15 and leaves channel 3 on PA2.
      switch (channel) {
        case 1:
          return (remap & 1U) != 0U ? pa(15) : pa(0);
        case 2:
          return (remap & 1U) != 0U ? pb(3) : pa(1);
        case 3:
          return (remap & 2U) != 0U ? pb(10) : pa(2);
        default:
          return (remap & 2U) != 0U ? pb(11) : pa(3);
      }
    }
    case 3: {
      const std::uint32_t remap = (mapr >> 10U) & 3U;
      if (remap == 3U) {
        return pc(static_cast<std::uint8_t>(6U + n));
      }
      if (remap == 1U) {
        return std::nullopt;  // reserved code
      }
      // Under codes 0 and 2 alike, channels 3 and 4 sit on PB0 and PB1; only channels 1 and 2
      // move, from PA6 and PA7 to PB4 and PB5.
      if (channel >= 3) {
        return pb(static_cast<std::uint8_t>(n - 2U));
      }
      return remap == 2U ? pb(static_cast<std::uint8_t>(4U + n)) : pa(static_cast<std::uint8_t>(6U + n));
    }
    default:
      return (mapr & AFIO_MAPR_TIM4_REMAP) != 0U ? pd(static_cast<std::uint8_t>(12U + n))
                                                 : pb(static_cast<std::uint8_t>(6U + n));
  }
}

// Describes the waveform a channel puts out, as frequency and duty cycle or as a steady level. An
// undriven channel returns the default record.
ChannelOutput Timer::output(int channel) const {
  ChannelOutput out;
  if (channel < 1 || channel > 4) {
    return out;
  }
  const TIM_TypeDef& r = regs();
  // CCER holds four bits per channel, enable first and polarity next: channel 3 uses bits 8 and 9.
  // The mode byte of channel 4 is the upper half of CCMR2.
  const auto shift = static_cast<std::uint32_t>(4 * (channel - 1));
  const bool enabled = ((r.CCER.raw() >> shift) & 1U) != 0U;
  const bool inverted = ((r.CCER.raw() >> (shift + 1U)) & 1U) != 0U;
  const std::uint32_t modeByte =
      ((channel <= 2 ? r.CCMR1.raw() : r.CCMR2.raw()) >> ((channel % 2 == 0) ? 8U : 0U)) & 0xFFU;
  // TIM1 drives its pins only with MOE set in BDTR; the other timers have no such switch.
  const bool mainOutput = number_ != 1 || (r.BDTR.raw() & TIM_BDTR_MOE) != 0U;
  if (!enabled || !mainOutput || (modeByte & 0x3U) != 0U) {
    return out;  // channel off, or an input
  }
  out.driven = true;
  const std::uint32_t mode = (modeByte >> 4U) & 0x7U;
  const std::uint32_t compare = channel == 1   ? r.CCR1.raw()
                                : channel == 2 ? r.CCR2.raw()
                                : channel == 3 ? r.CCR3.raw()
                                               : r.CCR4.raw();
  const double periodTicks = static_cast<double>(reloadShadow_) + 1.0;
  const double counterHz =
      counting_ ? static_cast<double>(clockHz_) / (static_cast<double>(prescalerShadow_) + 1.0) : 0.0;
  if (mode == kOcModeToggle && counting_ && compare <= reloadShadow_) {
    out.frequencyHz = counterHz / periodTicks / 2.0;  // one toggle per counter period
    out.dutyCycle = 0.5;
  } else if ((mode == kOcModePwm1 || mode == kOcModePwm2) && counting_) {
    // A compare value of 250 with a reload of 999 gives 0.25 in PWM mode 1 and 0.75 in mode 2. A
    // compare value beyond the period is clamped to it, a duty of 1.
    double duty = std::min(static_cast<double>(compare), periodTicks) / periodTicks;
    duty = mode == kOcModePwm1 ? duty : 1.0 - duty;
    out.dutyCycle = inverted ? 1.0 - duty : duty;
    // At a duty of 0 or 1 the line never switches, so it is reported as a steady level with
    // frequency 0. The polarity is already in the duty cycle, hence the return before the
    // inversion below.
    out.frequencyHz = (out.dutyCycle > 0.0 && out.dutyCycle < 1.0) ? counterHz / periodTicks : 0.0;
    out.level = out.dutyCycle >= 1.0;
    return out;
  } else {
    out.level = mode == kOcModeForcedActive;
    if (mode == kOcModeForcedInactive) {
      out.level = false;
    }
  }
  if (inverted) {
    out.level = !out.level;
  }
  return out;
}

void Timer::stepEncoder(bool down) {
  TIM_TypeDef& r = regs();
  // The direction is stored first because overflow() reads it to choose the restart value.
  r.CR1.setRaw(down ? (r.CR1.raw() | TIM_CR1_DIR) : (r.CR1.raw() & ~TIM_CR1_DIR));
  // With a prescaler of 16, the first 16 edges return here and the 17th moves the counter by one.
  if (++encoderEdges_ <= prescalerShadow_) {
    return;  // the prescaler passes every (PSC + 1)-th counted edge
  }
  encoderEdges_ = 0;
  if (down) {
    if (anchorCount_ == 0U) {
      overflow();
    } else {
      --anchorCount_;
    }
  } else if (anchorCount_ == reloadShadow_) {
    overflow();
  } else {
    anchorCount_ = (anchorCount_ + 1U) & kCounterMask;
  }
}

// An edge reaches the encoder only through the input's filter, which calls filteredEdge() once the
// level has held. Channels 3 and 4 are not encoder inputs and are ignored.
void Timer::pinChanged(Pin pin, bool level) {
  const bool onInput1 = channelPin(1) == pin;
  if (!onInput1 && channelPin(2) != pin) {
    return;
  }
  const int input = onInput1 ? 0 : 1;
  inputs_.at(static_cast<std::size_t>(input))
      .inputChanged(chip_.events(), chip_.now(), level, filterSettling(input),
                    [this, input](bool) { filteredEdge(input); });
}

Nanos Timer::filterSettling(int input) const {
  // The filter setting of input 1 is in bits 4 to 7 of CCMR1, that of input 2 in bits 12 to 15.
  const std::uint32_t icf = (regs().CCMR1.raw() >> (input == 0 ? 4U : 12U)) & 0xFU;
  const std::uint32_t ckd = (regs().CR1.raw() & TIM_CR1_CKD) >> 8U;
  return InputFilter::settlingTime(icf, ckd, inputClockHz());
}

void Timer::filteredEdge(int input) {
  const TIM_TypeDef& r = regs();
  if (!encoderMode() || (r.CR1.raw() & TIM_CR1_CEN) == 0U || inputClockHz() == 0U) {
    return;
  }
  // The polarity bit inverts the input before the direction is worked out. If TI1 rises while TI2
  // is low, the two differ and the counter goes up.
  const bool ti1 = inputs_[0].level() != ((r.CCER.raw() & TIM_CCER_CC1P) != 0U);
  const bool ti2 = inputs_[1].level() != ((r.CCER.raw() & TIM_CCER_CC2P) != 0U);
  const std::uint32_t sms = r.SMCR.raw() & TIM_SMCR_SMS;
  // Encoder mode 1 counts the edges of TI2, mode 2 those of TI1, mode 3 both; the
  // direction follows from the edge and the level of the other input.
  if (input == 0 && (sms == 2U || sms == 3U)) {
    stepEncoder(ti1 == ti2);
  } else if (input == 1 && (sms == 1U || sms == 3U)) {
    stepEncoder(ti2 != ti1);
  }
}

void Timer::remapChanged() {
  for (int input = 0; input < 2; ++input) {
    if (const auto pin = channelPin(input + 1)) {
      // The input takes over the level of its new pin without an edge callback, so a remap is not
      // counted as a turn.
      inputs_.at(static_cast<std::size_t>(input)).force(chip_.events(), gpio_.level(*pin));
    }
  }
  notifyOutputs();
}

std::uint32_t Timer::read(int /*block*/, std::size_t word, const PlatformRegister& reg) {
  if (word == kCnt) {
    return counter();
  }
  // Updates are noted lazily, so UIF may still be missing from SR until settle() has run; the
  // register is read after that.
  if (word == kSr) {
    settle();
  }
  if (word == kEgr) {
    return 0U;
  }
  return reg.raw();
}

// Handles CR1, where a write can start, stop or reverse the counter.
void Timer::writeControl(std::uint32_t value) {
  TIM_TypeDef& r = regs();
  const std::uint32_t old = r.CR1.raw();
  if (encoderMode()) {
    value = (value & ~TIM_CR1_DIR) | (old & TIM_CR1_DIR);  // the interface sets the direction
  } else if (((old ^ value) & TIM_CR1_DIR) != 0U) {
    // The count is fixed while CR1 still holds the old direction; otherwise the ticks already
    // passed would be counted the wrong way.
    freeze();
  }
  if ((value & (TIM_CR1_CMS | TIM_CR1_OPM)) != 0U) {
    chip_.report(std::string(nameOf(number_)) + ": centre-aligned and one-pulse counting are not modelled");
  }
  r.CR1.setRaw(value & 0x3FFU);
  updateCountingState();
}

void Timer::write(int /*block*/, std::size_t word, PlatformRegister& reg, std::uint32_t value) {
  TIM_TypeDef& r = regs();
  // The time up to this moment has to be accounted for under the old register values before one of
  // them changes.
  settle();
  switch (word) {
    case kCr1:
      writeControl(value);
      return;
    case kSmcr:
      if ((value & TIM_SMCR_SMS) >= 4U) {
        chip_.report(std::string(nameOf(number_)) + ": slave modes other than the encoder are not modelled");
      }
      freeze();
      r.SMCR.setRaw(value & 0xFFF7U);
      updateCountingState();
      return;
    case kDier:
      r.DIER.setRaw(value & 0x7FFFU);
      // An update flag already set raises the interrupt as soon as it is enabled.
      if (updateRequestActive()) {
        chip_.raise(updateIrq_);
      }
      reschedule();
      return;
    case kSr:
      r.SR.setRaw(r.SR.raw() & (value | ~kStatusFlags));  // flags clear when written with 0
      return;
    case kEgr:
      if ((value & TIM_EGR_UG) != 0U) {
        // A down-counter restarts from the ARR register, not from its shadow, because the update
        // event below is about to load that value.
        anchorCount_ = countsDown() ? r.ARR.raw() : 0U;
        anchorCycle_ = counting_ ? cyclesNow() : 0U;
        encoderEdges_ = 0;
        updateEvent(false);
        updateCountingState();  // the reload just loaded may block or free the counter
      }
      return;
    case kCnt:
      anchorCount_ = value & kCounterMask;
      anchorCycle_ = counting_ ? cyclesNow() : 0U;
      reschedule();
      return;
    case kPsc:
      r.PSC.setRaw(value & kCounterMask);
      // The new prescaler waits for the next update, which now needs an event of its own even
      // without an interrupt.
      reschedule();
      return;
    case kArr:
      r.ARR.setRaw(value & kCounterMask);
      if ((r.CR1.raw() & TIM_CR1_ARPE) == 0U) {
        // Without preload the new reload applies at once; a counter already above it
        // counts on to 0xFFFF and wraps before it meets it.
        reanchor();
        reloadShadow_ = value & kCounterMask;
        updateCountingState();
        return;
      }
      reschedule();
      return;
    case kRcr:
      r.RCR.setRaw(value & 0xFFU);
      return;
    default:
      reg.setRaw(value & kCounterMask);
      if (word == kCcmr1 || word == kCcmr2 || word == kCcer || word == kBdtr || (word >= kCcr1 && word <= kCcr4)) {
        notifyOutputs();
      }
      return;
  }
}

}  // namespace vchip
