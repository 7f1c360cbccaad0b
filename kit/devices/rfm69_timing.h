// How long the RFM69 takes: start-up after power-on and reset, the mode changes
// of its sequencer, RSSI samples and frames on the air. Every duration that
// depends on the link follows from the register file, none is fixed for one table.
#pragma once

#include <cstdint>

#include "devices/chip_names.h"
#include "devices/rfm69_registers.h"
#include "vchip/time.h"

namespace kit::rfm69 {

inline constexpr Nanos kPowerOnStartup = milliseconds(10);  // from power-up to the first access
inline constexpr Nanos kResetPulseMinimum = microseconds(100);
inline constexpr Nanos kResetStartup = milliseconds(5);  // from the end of a reset pulse to the first access
// Crystal oscillator start-up from sleep (TS_OSC) and synthesiser lock (TS_FS): the
// datasheet figures were not at hand; a few hundred microseconds is what parts of
// this family take.
inline constexpr Nanos kOscillatorStartup = microseconds(250);
inline constexpr Nanos kSynthesizerSettling = microseconds(150);
inline constexpr Nanos kTransmitterStartupBase = microseconds(5);  // TS_TR = 5 us + 1.25 PaRamp + bit / 2
inline constexpr Nanos kReceiverStartupBase = microseconds(10);    // TS_RE = 10 us + settling + 2 Trssi
// The channel filter settles in about ten periods of the receiver bandwidth
// (assumed): with 25 kHz that makes the receiver start-up about 0.8 ms.
inline constexpr std::uint32_t kFilterSettlingPeriods = 10;

// Time for `bits` on the air at the register file's bit rate.
Nanos bitsOnAir(std::uint64_t bits, const Registers& regs);
// (preamble + sync + packet) bytes: (8 + n) x 0.8 ms with the kit's table.
Nanos airTimeOf(std::uint64_t frameBytes, const Registers& regs);
// Trssi = 2 int(4 RxBw Tbit) / (4 RxBw): one RSSI sample, 0.2 ms with the kit's table.
Nanos rssiSampleTime(const Registers& regs);
// From entering receive mode with the synthesiser locked to the first RSSI sample starting.
Nanos receiverSettling(const Registers& regs);
// From entering transmit mode with the synthesiser locked to the power amplifier being ramped up.
Nanos transmitterStartup(const Registers& regs);
// From a command of mode `to` in mode `from` to ModeReady.
Nanos modeChangeTime(Mode from, Mode to, const Registers& regs);

}  // namespace kit::rfm69
