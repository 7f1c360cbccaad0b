/*
 * Holds the raw register bytes and decodes them into link settings on every call, with nothing
 * cached, so a write through set shows in the next getter. The reset table supplies the starting
 * bytes; carrier, bit rate and bandwidth are derived from them and the crystal frequency.
 * packetFormat gathers the fields that encodeFrame and decodeFrame work from. Bandwidth depends on
 * the modulation bit as well as on its own register.
 */
#include "devices/rfm69_registers.h"

namespace kit::rfm69 {

namespace {

// After reset the chip holds these values; registers with a better value for use
// (RegLna, RegRxBw, RegFifoThresh, RegTestDagc, the sync word) keep the reset value
// until the firmware writes it. Unlisted registers hold 0.
constexpr std::array<std::uint8_t, kRegisterCount> resetValues() {
  std::array<std::uint8_t, kRegisterCount> v{};
  // Because the table is built at compile time, an address outside the array fails the build
  // instead of throwing.
  auto at = [&v](std::uint8_t address) -> std::uint8_t& { return v.at(address); };
  at(0x01) = 0x04;  // RegOpMode: standby, sequencer on
  // Together with the next byte this is 0x1A0B, or 6667: 32 MHz / 6667 is about 4799.8 bit/s.
  at(0x03) = 0x1A;  // RegBitrate: 4.8 kbit/s
  at(0x04) = 0x0B;
  at(0x06) = 0x52;  // RegFdev: 5 kHz
  // The three bytes form 0xE4C000, 14,991,360 steps of about 61.035 Hz, which is exactly 915 MHz.
  // The lowest byte stays 0.
  at(0x07) = 0xE4;  // RegFrf: 915 MHz
  at(0x08) = 0xC0;
  at(0x0A) = 0x41;  // RegOsc1
  at(0x0C) = 0x02;
  at(0x0D) = 0x92;  // RegListen1-3
  at(0x0E) = 0xF5;
  at(0x0F) = 0x20;
  at(0x10) = 0x24;  // RegVersion
  at(0x11) = 0x9F;  // RegPaLevel: PA0 at +13 dBm
  at(0x12) = 0x09;  // RegPaRamp: 40 us
  // The low four bits hold trim 10, and 45 + 5 x 10 gives the 95 mA.
  at(0x13) = 0x1A;  // RegOcp: on, 95 mA
  at(0x14) = 0x40;
  at(0x15) = 0xB0;
  at(0x16) = 0x7B;
  at(0x17) = 0x9B;
  at(0x18) = 0x08;  // RegLna
  at(0x19) = 0x86;  // RegRxBw: 7.8 kHz
  at(0x1A) = 0x8A;  // RegAfcBw
  at(0x1B) = 0x40;  // RegOokPeak, RegOokAvg, RegOokFix
  at(0x1C) = 0x80;
  at(0x1D) = 0x06;
  at(0x1E) = 0x10;  // RegAfcFei
  at(0x23) = 0x02;  // RegRssiConfig: RssiDone
  at(0x24) = 0xFF;  // RegRssiValue
  at(0x26) = 0x05;  // RegDioMapping2
  at(0x27) = 0x80;  // RegIrqFlags1: ModeReady
  at(0x29) = 0xFF;  // RegRssiThresh
  at(0x2D) = 0x03;  // RegPreamble: 3 bytes
  // 0x98 has the on bit set, a size field of 3, meaning 4 bytes, and a tolerance of 0.
  at(0x2E) = 0x98;  // RegSyncConfig: on, 4 bytes
  at(0x37) = 0x10;  // RegPacketConfig1: fixed length, CRC on
  at(0x38) = 0x40;  // RegPayloadLength
  at(0x3C) = 0x0F;  // RegFifoThresh
  at(0x3D) = 0x02;  // RegPacketConfig2: AutoRxRestartOn
  at(0x4E) = 0x01;  // RegTemp1
  at(0x58) = 0x1B;  // RegTestLna
  at(0x5A) = 0x55;  // RegTestPa1
  at(0x5C) = 0x70;  // RegTestPa2
  return v;
}

constexpr std::array<std::uint8_t, kRegisterCount> kResetValues = resetValues();

constexpr std::uint8_t kSyncConfigOn = 0x80;
constexpr std::uint8_t kSyncConfigSizeShift = 3;
constexpr std::uint8_t kSyncConfigSizeMask = 0x07;
constexpr std::uint8_t kSyncConfigToleranceMask = 0x07;
constexpr std::uint8_t kPacketConfig1VariableLength = 0x80;
constexpr std::uint8_t kPacketConfig1DcFreeShift = 5;
constexpr std::uint8_t kPacketConfig1CrcOn = 0x10;
constexpr std::uint8_t kPacketConfig1CrcAutoClearOff = 0x08;
constexpr std::uint8_t kPacketConfig1AddressShift = 1;
constexpr std::uint8_t kDataModulOok = 0x08;

}  // namespace

void Registers::reset() { values_ = kResetValues; }

// The array is larger than the chip, so 0x72 to 0x7F have storage without counting as registers.
// get and set consult neither this nor readOnly, which leaves those checks to the caller; an
// address from 0x80 up makes them throw std::out_of_range.
bool Registers::exists(std::uint8_t address) {
  constexpr auto kLast = static_cast<std::uint8_t>(Reg::TestAfc);
  return address <= kLast;
}

// IrqFlags2 is not listed because writing its FifoOverrun bit clears the FIFO. Addresses without
// an enumerator fall to the default and count as writable.
bool Registers::readOnly(std::uint8_t address) {
  switch (static_cast<Reg>(address)) {
    case Reg::Version:
    case Reg::RssiValue:
    case Reg::IrqFlags1:
      return true;
    default:
      return false;
  }
}

std::uint32_t Registers::bitRateDivider() const {
  const std::uint32_t divider = (static_cast<std::uint32_t>(get(Reg::BitrateMsb)) << 8U) | get(Reg::BitrateLsb);
  // A divider of 0 becomes 1, which keeps bitRate from dividing by zero.
  return divider == 0U ? 1U : divider;
}

double Registers::carrierHz() const {
  const std::uint32_t steps = (static_cast<std::uint32_t>(get(Reg::FrfMsb)) << 16U) |
                              (static_cast<std::uint32_t>(get(Reg::FrfMid)) << 8U) | get(Reg::FrfLsb);
  return steps * kSynthesizerStepHz;
}

double Registers::deviationHz() const {
  // The deviation has 14 bits; the top two bits of its high byte are masked off.
  constexpr std::uint32_t kFdevBits = 0x3FFF;
  const std::uint32_t steps = ((static_cast<std::uint32_t>(get(Reg::FdevMsb)) << 8U) | get(Reg::FdevLsb)) & kFdevBits;
  return steps * kSynthesizerStepHz;
}

Modulation Registers::modulation() const {
  return (get(Reg::DataModul) & kDataModulOok) != 0U ? Modulation::Ook : Modulation::Fsk;
}

std::uint32_t Registers::bandwidthMantissa() const {
  constexpr std::array<std::uint32_t, 4> kMantissa{16, 20, 24, 24};  // code 11 is reserved
  return kMantissa.at((get(Reg::RxBw) >> 3U) & 0x3U);
}

std::uint32_t Registers::bandwidthExponent() const {
  const std::uint32_t exponent = get(Reg::RxBw) & 0x7U;
  // The extra step for OOK halves the bandwidth for the same RegRxBw value.
  return exponent + (modulation() == Modulation::Fsk ? 2U : 3U);
}

double Registers::rxBandwidthHz() const {
  // The reset value 0x86 has mantissa code 0 and exponent 6. In FSK that is 16 x 2^8 = 4096, and
  // 32 MHz / 4096 gives 7812.5 Hz.
  return static_cast<double>(kCrystalHz) / static_cast<double>(bandwidthMantissa() << bandwidthExponent());
}

PacketFormat Registers::packetFormat() const {
  PacketFormat f;
  f.preambleBytes = (static_cast<std::size_t>(get(Reg::PreambleMsb)) << 8U) | get(Reg::PreambleLsb);
  const std::uint8_t sync = get(Reg::SyncConfig);
  f.syncOn = (sync & kSyncConfigOn) != 0U;
  // The field stores the size less one, so 0 to 7 mean 1 to 8 bytes. The longest word ends at
  // 0x36, just before PacketConfig1.
  const std::size_t syncBytes = 1U + ((sync >> kSyncConfigSizeShift) & kSyncConfigSizeMask);
  // With sync off the word stays empty, and encodeFrame and Receiver::decide test syncOn before
  // using it.
  if (f.syncOn) {
    const auto first = static_cast<std::size_t>(Reg::SyncValue1);
    f.syncWord.assign(values_.begin() + static_cast<std::ptrdiff_t>(first),
                      values_.begin() + static_cast<std::ptrdiff_t>(first + syncBytes));
  }
  f.syncTolerance = sync & kSyncConfigToleranceMask;
  const std::uint8_t packet = get(Reg::PacketConfig1);
  f.variableLength = (packet & kPacketConfig1VariableLength) != 0U;
  f.payloadLength = get(Reg::PayloadLength);
  // The field can also hold 3, which has no enumerator, so code that switches on DcFree must allow
  // for it.
  f.dcFree = static_cast<DcFree>((packet >> kPacketConfig1DcFreeShift) & 0x3U);
  f.crcOn = (packet & kPacketConfig1CrcOn) != 0U;
  f.crcAutoClearOff = (packet & kPacketConfig1CrcAutoClearOff) != 0U;
  f.addressFiltering = (packet >> kPacketConfig1AddressShift) & 0x3U;
  return f;
}

// Both registers must hold their exact boost values; one alone leaves the boost off.
bool Registers::boostOn() const { return get(Reg::TestPa1) == kTestPa1Boost && get(Reg::TestPa2) == kTestPa2Boost; }

}  // namespace kit::rfm69
