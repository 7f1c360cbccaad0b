/*
 * Derives durations from the register file in whole crystal cycles, converting to nanoseconds last
 * so that rounding happens once per term. modeChangeTime adds up the stages a mode change has to
 * pass through, using the start-up times of the receiver and transmitter.
 */
#include "devices/rfm69_timing.h"

#include <array>

namespace kit::rfm69 {

namespace {

// RegPaRamp codes 0 to 15, in microseconds.
constexpr std::array<std::uint32_t, 16> kPaRampUs{3400, 2000, 1000, 500, 250, 125, 100, 62,
                                                  50,   40,   31,   25,  20,  15,  12,  10};

bool oscillatorRunning(Mode mode) { return mode != Mode::Sleep; }

bool synthesizerLocked(Mode mode) {
  return mode == Mode::Synthesizer || mode == Mode::Transmit || mode == Mode::Receive;
}

}  // namespace

Nanos bitsOnAir(std::uint64_t bits, const Registers& regs) {
  return cyclesToNanos(bits * regs.bitRateDivider(), kCrystalHz);
}

Nanos airTimeOf(std::uint64_t frameBytes, const Registers& regs) { return bitsOnAir(8U * frameBytes, regs); }

Nanos rssiSampleTime(const Registers& regs) {
  // With RxBw = crystal / (m 2^e) and Tbit = divider / crystal, 4 RxBw Tbit is
  // 4 divider / (m 2^e) and Trssi is 2 int(...) m 2^e / (4 crystal): integers throughout.
  const std::uint64_t periodCycles = static_cast<std::uint64_t>(regs.bandwidthMantissa()) << regs.bandwidthExponent();
  // With a divider of 3200 and a period of 1280 cycles this gives 12800 / 1280 = 10 samples, and 2
  // x 10 x 1280 = 25600 quarter cycles below.
  const std::uint64_t samples = (4U * static_cast<std::uint64_t>(regs.bitRateDivider())) / periodCycles;
  // Without this minimum a wide period would round down to a sample time of zero.
  const std::uint64_t wholeSamples = samples == 0U ? 1U : samples;
  return cyclesToNanos(2U * wholeSamples * periodCycles, 4U * kCrystalHz);
}

Nanos receiverSettling(const Registers& regs) {
  const std::uint64_t periodCycles = static_cast<std::uint64_t>(regs.bandwidthMantissa()) << regs.bandwidthExponent();
  return kReceiverStartupBase + cyclesToNanos(kFilterSettlingPeriods * periodCycles, kCrystalHz);
}

Nanos transmitterStartup(const Registers& regs) {
  // The mask keeps the index within the table's 16 entries, so at() cannot throw.
  const Nanos ramp = microseconds(kPaRampUs.at(regs.get(Reg::PaRamp) & 0xFU));
  return kTransmitterStartupBase + (ramp * 5U / 4U) + cyclesToNanos(regs.bitRateDivider(), 2U * kCrystalHz);
}

Nanos modeChangeTime(Mode from, Mode to, const Registers& regs) {
  if (to == Mode::Sleep) {
    return 0;
  }
  const Nanos oscillator = oscillatorRunning(from) ? 0 : kOscillatorStartup;
  if (to == Mode::Standby) {
    return oscillator;
  }
  // Stages add up: sleep to receive costs oscillator, synthesiser and receiver settling, standby
  // to receive only the last two.
  const Nanos synthesizer = oscillator + (synthesizerLocked(from) ? 0 : kSynthesizerSettling);
  switch (to) {
    case Mode::Transmit:
      return synthesizer + transmitterStartup(regs);
    case Mode::Receive:
      return synthesizer + receiverSettling(regs);
    default:
      return synthesizer;
  }
}

}  // namespace kit::rfm69
