/*
 * Models the converter by arithmetic on virtual time: a start records the time and the length of
 * each rank, and reads of SR and DR work out from the elapsed time how many conversions have
 * ended. completedBefore_ plus the count since sequenceStart_ gives the conversions finished since
 * reset, and consumed_ how many of them were read or cleared. The end-of-conversion flag shows
 * while the first exceeds the second. Outside reset, code that moves or drops sequenceStart_ must
 * first bank the finished conversions in completedBefore_.
 */
#include "vchip/adc.h"

#include "vchip/clock_tree.h"

#include <algorithm>

#include "stm32f1xx_hal.h"

namespace vchip {

namespace {

constexpr std::size_t kSr = wordAt(offsetof(ADC_TypeDef, SR));
constexpr std::size_t kCr2 = wordAt(offsetof(ADC_TypeDef, CR2));
constexpr std::size_t kDr = wordAt(offsetof(ADC_TypeDef, DR));
constexpr std::uint16_t kFullScale = 4095;
// Sample times of the SMPx codes, in half ADC clock cycles (1.5, 7.5, ... 239.5).
constexpr std::array<std::uint32_t, 8> kSampleHalfCycles = {3, 15, 27, 57, 83, 111, 143, 479};
constexpr std::uint32_t kConversionHalfCycles = 25;  // 12.5 cycles of successive approximation

}  // namespace

Adc::Adc(const PeripheralContext& chip) : chip_(chip), regs_(chip.registers().adc1) {
  chip.mapRegisters(&regs_, sizeof(regs_), ADC1_BASE, *this, 0, ClockGate::Adc1, "ADC1");
  reset();
}

// Clears the registers and the timing but leaves inputs_ alone, so sources attached to the
// channels survive a reset. ranks_ starts at 1 because timeOfConversions() divides by it.
void Adc::reset() {
  ADC_TypeDef& r = regs_;
  for (PlatformRegister* reg :
       {&r.SR,  &r.CR1,  &r.CR2,  &r.SMPR1, &r.SMPR2, &r.JOFR1, &r.JOFR2, &r.JOFR3, &r.JOFR4, &r.HTR,
        &r.LTR, &r.SQR1, &r.SQR2, &r.SQR3,  &r.JSQR,  &r.JDR1,  &r.JDR2,  &r.JDR3,  &r.JDR4,  &r.DR}) {
    reg->setRaw(0);
  }
  r.HTR.setRaw(0xFFFU);
  sequenceStart_.reset();
  ranks_ = 1;
  firstRank_ = 0;
  ranksBefore_.fill(0);
  continuous_ = false;
  completedBefore_ = 0;
  consumed_ = 0;
  lastValue_ = 0;
  calibrationEnd_.reset();
  calibrationResetEnd_.reset();
}

void Adc::setInput(int channel, Source source) { inputs_.at(static_cast<std::size_t>(channel)) = std::move(source); }

void Adc::setInputCode(int channel, std::uint16_t code) {
  setInput(channel, [code](Nanos) { return code; });
}

// The regular sequence: ranks 1 to 6 in SQR3, 7 to 12 in SQR2, 13 to 16 in SQR1,
// five bits each; its length in SQR1's L field, scanned only in scan mode.
std::uint32_t Adc::sequenceLength() const {
  if ((regs_.CR1.raw() & ADC_CR1_SCAN) == 0U) {
    return 1;
  }
  return ((regs_.SQR1.raw() >> kSequenceLengthShift) & 0xFU) + 1U;
}

// Ranks count from 0 here: rank 7 is the second field of SQR2, bits 5 to 9.
std::uint32_t Adc::channelOfRank(std::uint32_t rank) const {
  const PlatformRegister& sqr = rank < 6U ? regs_.SQR3 : (rank < 12U ? regs_.SQR2 : regs_.SQR1);
  return (sqr.raw() >> (5U * (rank % 6U))) & 0x1FU;
}

std::uint32_t Adc::sampleHalfCycles(std::uint32_t channel) const {
  const std::uint32_t smpr = channel < 10U ? regs_.SMPR2.raw() : regs_.SMPR1.raw();
  return kSampleHalfCycles.at((smpr >> (3U * (channel % 10U))) & 0x7U);
}

Nanos Adc::sampleTime(std::uint32_t channel) const {
  return cyclesToNanos(sampleHalfCycles(channel), 2U * chip_.clocks().adcHz());
}

// Counting half cycles keeps the .5 of both phases in integers, hence the doubled clock. Sample
// code 0 takes 3 + 25 = 28 half cycles, which is 1000 ns at 14 MHz. A stopped clock gives 0.
Nanos Adc::conversionTimeOf(std::uint32_t channel) const {
  const std::uint32_t hz = chip_.clocks().adcHz();
  return hz == 0U ? 0 : cyclesToNanos(sampleHalfCycles(channel) + kConversionHalfCycles, 2U * hz);
}

Nanos Adc::conversionTime() const { return conversionTimeOf(channelOfRank(0)); }

// Fills ranksBefore_ with running sums: entry n is the time from the start of a pass to the end of
// its first n ranks, and entry 0 stays 0. The times are a snapshot, so new sequence or sample
// settings reach them only at the next start or, in continuous mode, the next clock change.
void Adc::timeSequence() {
  ranks_ = sequenceLength();
  for (std::uint32_t rank = 0; rank < ranks_; ++rank) {
    ranksBefore_.at(rank + 1U) = ranksBefore_.at(rank) + conversionTimeOf(channelOfRank(rank));
  }
}

Nanos Adc::passTime() const { return ranksBefore_.at(ranks_); }

// Time from sequenceStart_, which may lie in mid-pass at firstRank_, to the end of the given
// number of conversions. With 3 ranks, firstRank_ 2 and count 2, end is 4: the pass is finished
// from rank 2 on, then rank 0 of the next one is added.
Nanos Adc::timeOfConversions(std::uint64_t count) const {
  const std::uint64_t end = firstRank_ + (count % ranks_);
  const Nanos inPass = end <= ranks_ ? ranksBefore_.at(end) - ranksBefore_.at(firstRank_)
                                     : passTime() - ranksBefore_.at(firstRank_) + ranksBefore_.at(end - ranks_);
  return ((count / ranks_) * passTime()) + inPass;
}

std::uint64_t Adc::completedSinceStart() const {
  // A pass time of 0 means the ADC clock stood still when the sequence was timed; the division
  // below needs it ruled out.
  if (!sequenceStart_ || passTime() == 0) {
    return 0;
  }
  const Nanos elapsed = chip_.now() - *sequenceStart_;
  // Whole passes give a lower bound at once, and the loop then adds fewer than ranks_ conversions.
  std::uint64_t done = (elapsed / passTime()) * ranks_;
  while (timeOfConversions(done + 1U) <= elapsed) {
    ++done;
  }
  // A single sequence converts each rank once; a continuous one starts over.
  return continuous_ ? done : std::min<std::uint64_t>(done, ranks_);
}

std::uint64_t Adc::completedConversions() const { return completedBefore_ + completedSinceStart(); }

void Adc::startConversion() {
  // Banked first, because the count needs the old start time, rank times and mode that are
  // overwritten next.
  completedBefore_ += completedSinceStart();
  sequenceStart_ = chip_.now();
  firstRank_ = 0;
  timeSequence();
  continuous_ = (regs_.CR2.raw() & ADC_CR2_CONT) != 0U;
  regs_.SR.setRaw(regs_.SR.raw() | ADC_SR_STRT);
}

void Adc::clockChanged() {
  if (!sequenceStart_ || !continuous_) {
    return;
  }
  // Continue the running sequence at the new clock from the last finished conversion.
  const std::uint64_t done = completedSinceStart();
  completedBefore_ += done;
  *sequenceStart_ += timeOfConversions(done);
  // The steps above need the old firstRank_ and rank times, so these are replaced last.
  firstRank_ = static_cast<std::uint32_t>((firstRank_ + done) % ranks_);
  timeSequence();
}

std::uint32_t Adc::statusNow() const {
  std::uint32_t sr = regs_.SR.raw() & ~ADC_SR_EOC;
  if (completedConversions() > consumed_) {
    sr |= ADC_SR_EOC;
  }
  return sr;
}

std::uint32_t Adc::read(int /*block*/, std::size_t word, const PlatformRegister& reg) {
  const Nanos now = chip_.now();
  if (word == kSr) {
    return statusNow();
  }
  if (word == kCr2) {
    std::uint32_t cr2 = regs_.CR2.raw();
    // The calibration bits fall when their time has passed but are brought up to date only here.
    // Storing the result lets the next write of CR2 be compared with the cleared bits.
    if (calibrationEnd_ && now >= *calibrationEnd_) {
      calibrationEnd_.reset();
    }
    if (calibrationResetEnd_ && now >= *calibrationResetEnd_) {
      calibrationResetEnd_.reset();
    }
    cr2 = calibrationEnd_ ? (cr2 | ADC_CR2_CAL) : (cr2 & ~ADC_CR2_CAL);
    cr2 = calibrationResetEnd_ ? (cr2 | ADC_CR2_RSTCAL) : (cr2 & ~ADC_CR2_RSTCAL);
    regs_.CR2.setRaw(cr2);
    return cr2;
  }
  if (word != kDr) {
    return reg.raw();
  }
  const std::uint64_t completed = completedConversions();
  if (completed > consumed_ && sequenceStart_) {
    const std::uint64_t index = completedSinceStart() - 1U;  // the latest finished conversion
    const std::uint32_t channel = channelOfRank(static_cast<std::uint32_t>((firstRank_ + index) % ranks_));
    // The input is taken at the end of the sample phase, not at the moment DR is read: the end of
    // the conversions before this one, plus this channel's sample time.
    const Nanos sampledAt = *sequenceStart_ + timeOfConversions(index) + sampleTime(channel);
    const Source& source = inputs_.at(channel % kChannelCount);
    const std::uint16_t code = source ? std::min(source(sampledAt), kFullScale) : 0;
    const bool leftAligned = (regs_.CR2.raw() & ADC_CR2_ALIGN) != 0U;
    lastValue_ = leftAligned ? static_cast<std::uint32_t>(code) << 4U : code;
    consumed_ = completed;  // reading the data clears the end-of-conversion flag
  }
  return lastValue_;
}

void Adc::writeControl2(std::uint32_t value) {
  ADC_TypeDef& r = regs_;
  const std::uint32_t old = r.CR2.raw();
  const Nanos now = chip_.now();
  const bool wasOn = (old & ADC_CR2_ADON) != 0U;
  const bool on = (value & ADC_CR2_ADON) != 0U;
  // SWSTART is acted on below from the written value and is not stored, so it reads back as 0.
  r.CR2.setRaw(value & ~ADC_CR2_SWSTART);
  if (!on) {
    if (sequenceStart_) {
      completedBefore_ += completedSinceStart();
    }
    sequenceStart_.reset();  // switching off stops conversions and calibration
    calibrationEnd_.reset();
    calibrationResetEnd_.reset();
    return;
  }
  const std::uint32_t hz = chip_.clocks().adcHz();
  if ((value & ADC_CR2_RSTCAL) != 0U && (old & ADC_CR2_RSTCAL) == 0U) {
    calibrationResetEnd_ = now + cyclesToNanos(kCalibrationResetCycles, hz);
  }
  if ((value & ADC_CR2_CAL) != 0U && (old & ADC_CR2_CAL) == 0U) {
    calibrationEnd_ = now + cyclesToNanos(kCalibrationCycles, hz);
  }
  // A second write of ADON, with no other bit changed, starts a conversion.
  const bool adonAgain = wasOn && value == old;
  const bool softwareStart =
      (value & ADC_CR2_SWSTART) != 0U && (value & ADC_CR2_EXTTRIG) != 0U && (value & ADC_CR2_EXTSEL) == ADC_CR2_EXTSEL;
  if (adonAgain || softwareStart) {
    startConversion();
  }
}

void Adc::write(int /*block*/, std::size_t word, PlatformRegister& reg, std::uint32_t value) {
  if (word == kCr2) {
    writeControl2(value);
  } else if (word == kSr) {
    // Flags clear when written with 0; clearing EOC drops the waiting result.
    if ((value & ADC_SR_EOC) == 0U) {
      consumed_ = completedConversions();
    }
    // Software can clear the five flag bits but not set them, and the higher bits keep their
    // value.
    regs_.SR.setRaw(regs_.SR.raw() & (value | ~0x1FU));
  } else if (word != kDr) {
    reg.setRaw(value);
  }
}

}  // namespace vchip
