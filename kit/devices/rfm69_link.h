// The radio link of this kit, as a stand-in radio is set up to hear the beacon or
// to be heard by the locator: 434 MHz, FSK at 10 000 bit/s with about 20 kHz
// deviation, 25 kHz receiver bandwidth, 3 preamble bytes, sync word 0x41 0x48,
// whitened variable-length packets of at most 64 bytes with a CRC. The register
// values come from these figures through the chip's formulas, apart from the
// firmware's own table, so that a wrong table in a firmware means no link.
#pragma once

#include <cstdint>

#include "devices/rfm69_registers.h"

namespace kit::rfm69 {

inline constexpr double kLinkCarrierHz = 434e6;
inline constexpr std::uint32_t kLinkBitRate = 10'000;
inline constexpr double kLinkDeviationHz = 20e3;

inline constexpr std::uint32_t kLinkBitRateDivider = kCrystalHz / kLinkBitRate;
static_assert(kCrystalHz % kLinkBitRate == 0, "the divider is exact");
inline constexpr auto kLinkCarrierSteps = static_cast<std::uint32_t>(kLinkCarrierHz / kSynthesizerStepHz);
static_assert(kLinkCarrierSteps * kSynthesizerStepHz == kLinkCarrierHz, "434 MHz is a whole number of steps");
inline constexpr std::uint32_t kLinkDeviationSteps = 328;  // 20.02 kHz
static_assert(kLinkDeviationSteps * kSynthesizerStepHz - kLinkDeviationHz < kSynthesizerStepHz / 2 &&
                  kLinkDeviationHz - kLinkDeviationSteps * kSynthesizerStepHz < kSynthesizerStepHz / 2,
              "the step nearest to the deviation");

constexpr std::uint8_t byteOf(std::uint32_t value, unsigned shift) {
  return static_cast<std::uint8_t>((value >> shift) & 0xFFU);
}

// (address, value) pairs, as Rfm69Listener::configure and Rfm69Sender::configure take them.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-c-arrays): a register table's form
inline constexpr std::uint8_t kLinkRegisters[][2] = {
    {static_cast<std::uint8_t>(Reg::DataModul), kDataModePacket},  // FSK, no shaping
    {static_cast<std::uint8_t>(Reg::BitrateMsb), byteOf(kLinkBitRateDivider, 8)},
    {static_cast<std::uint8_t>(Reg::BitrateLsb), byteOf(kLinkBitRateDivider, 0)},
    {static_cast<std::uint8_t>(Reg::FdevMsb), byteOf(kLinkDeviationSteps, 8)},
    {static_cast<std::uint8_t>(Reg::FdevLsb), byteOf(kLinkDeviationSteps, 0)},
    {static_cast<std::uint8_t>(Reg::FrfMsb), byteOf(kLinkCarrierSteps, 16)},
    {static_cast<std::uint8_t>(Reg::FrfMid), byteOf(kLinkCarrierSteps, 8)},
    {static_cast<std::uint8_t>(Reg::FrfLsb), byteOf(kLinkCarrierSteps, 0)},
    {static_cast<std::uint8_t>(Reg::Lna), 0x88},            // 200 ohm input, gain chosen by the AGC
    {static_cast<std::uint8_t>(Reg::RxBw), 0x4C},           // DC cut-off 4 %, 32 MHz / (20 x 2^(4+2))
    {static_cast<std::uint8_t>(Reg::PreambleMsb), 0x00},    // 3 bytes
    {static_cast<std::uint8_t>(Reg::PreambleLsb), 0x03},    //
    {static_cast<std::uint8_t>(Reg::SyncConfig), 0x88},     // on, 2 bytes, no bit errors allowed
    {static_cast<std::uint8_t>(Reg::SyncValue1), 0x41},     //
    {static_cast<std::uint8_t>(Reg::SyncValue2), 0x48},     //
    {static_cast<std::uint8_t>(Reg::PacketConfig1), 0xD0},  // variable length, whitening, CRC
    {static_cast<std::uint8_t>(Reg::PayloadLength), 64},    // the longest length byte taken
    {static_cast<std::uint8_t>(Reg::TestLna), 0x1B},        // normal sensitivity
    {static_cast<std::uint8_t>(Reg::TestDagc), 0x30},       // improved fading margin
};

}  // namespace kit::rfm69
