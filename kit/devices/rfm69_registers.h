// The RFM69's register file (an SX1231-family transceiver) as its datasheet lays
// it out: addresses, the fields the model acts on, the values the chip holds after
// reset, and the link settings those fields encode.
#pragma once

#include <array>
#include <cstdint>

#include "devices/rfm69_packet.h"
#include "radio/radio_medium.h"

namespace kit::rfm69 {

inline constexpr std::uint32_t kCrystalHz = 32'000'000;
inline constexpr double kSynthesizerStepHz = kCrystalHz / 524288.0;  // crystal / 2^19

enum class Reg : std::uint8_t {
  Fifo = 0x00,
  OpMode = 0x01,
  DataModul = 0x02,
  BitrateMsb = 0x03,
  BitrateLsb = 0x04,
  FdevMsb = 0x05,
  FdevLsb = 0x06,
  FrfMsb = 0x07,
  FrfMid = 0x08,
  FrfLsb = 0x09,
  Version = 0x10,
  PaLevel = 0x11,
  PaRamp = 0x12,
  Ocp = 0x13,
  Lna = 0x18,
  RxBw = 0x19,
  RssiConfig = 0x23,
  RssiValue = 0x24,
  DioMapping1 = 0x25,
  IrqFlags1 = 0x27,
  IrqFlags2 = 0x28,
  PreambleMsb = 0x2C,
  PreambleLsb = 0x2D,
  SyncConfig = 0x2E,
  SyncValue1 = 0x2F,
  SyncValue2 = 0x30,
  PacketConfig1 = 0x37,
  PayloadLength = 0x38,
  FifoThresh = 0x3C,
  PacketConfig2 = 0x3D,
  TestLna = 0x58,
  TestPa1 = 0x5A,
  TestPa2 = 0x5C,
  TestDagc = 0x6F,
  TestAfc = 0x71,  // the last register
};

inline constexpr std::size_t kRegisterCount = 0x80;

// RegOpMode
inline constexpr std::uint8_t kOpModeSequencerOff = 0x80;
inline constexpr std::uint8_t kOpModeListenOn = 0x40;
inline constexpr std::uint8_t kOpModeListenAbort = 0x20;  // reads as 0
inline constexpr std::uint8_t kOpModeModeShift = 2;
inline constexpr std::uint8_t kOpModeModeMask = 0x1C;
// RegPaLevel
inline constexpr std::uint8_t kPaLevelPa0 = 0x80;
inline constexpr std::uint8_t kPaLevelPa1 = 0x40;
inline constexpr std::uint8_t kPaLevelPa2 = 0x20;
inline constexpr std::uint8_t kPaLevelOutputPower = 0x1F;
// RegOcp
inline constexpr std::uint8_t kOcpOn = 0x10;
inline constexpr std::uint8_t kOcpTrim = 0x0F;  // limit 45 + 5 x trim mA
// RegTestPa1 / RegTestPa2 with the +20 dBm boost on
inline constexpr std::uint8_t kTestPa1Boost = 0x5D;
inline constexpr std::uint8_t kTestPa2Boost = 0x7C;
// RegRssiConfig
inline constexpr std::uint8_t kRssiConfigDone = 0x02;
inline constexpr std::uint8_t kRssiConfigStart = 0x01;  // reads as 0
// RegIrqFlags1
inline constexpr std::uint8_t kIrqFlags1ModeReady = 0x80;
inline constexpr std::uint8_t kIrqFlags1RxReady = 0x40;
inline constexpr std::uint8_t kIrqFlags1TxReady = 0x20;
inline constexpr std::uint8_t kIrqFlags1PllLock = 0x10;
// RegIrqFlags2
inline constexpr std::uint8_t kIrqFlags2FifoFull = 0x80;
inline constexpr std::uint8_t kIrqFlags2FifoNotEmpty = 0x40;
inline constexpr std::uint8_t kIrqFlags2FifoLevel = 0x20;
inline constexpr std::uint8_t kIrqFlags2FifoOverrun = 0x10;  // writing 1 clears the FIFO
inline constexpr std::uint8_t kIrqFlags2PacketSent = 0x08;
inline constexpr std::uint8_t kIrqFlags2PayloadReady = 0x04;
inline constexpr std::uint8_t kIrqFlags2CrcOk = 0x02;
// RegFifoThresh
inline constexpr std::uint8_t kFifoThreshStartOnNotEmpty = 0x80;
inline constexpr std::uint8_t kFifoThreshLevel = 0x7F;
// RegPacketConfig2
inline constexpr std::uint8_t kPacketConfig2RestartRx = 0x04;  // reads as 0
inline constexpr std::uint8_t kPacketConfig2AutoRxRestartOn = 0x02;
inline constexpr std::uint8_t kPacketConfig2AesOn = 0x01;
inline constexpr std::uint8_t kPacketConfig2InterPacketRxDelayShift = 4;

// RegDataModul data modes
inline constexpr std::uint8_t kDataModePacket = 0x00;

enum class Mode : std::uint8_t { Sleep = 0, Standby = 1, Synthesizer = 2, Transmit = 3, Receive = 4 };

// The chip's register file with the meaning of its link fields.
class Registers {
 public:
  Registers() { reset(); }
  void reset();

  [[nodiscard]] std::uint8_t get(Reg reg) const { return values_.at(static_cast<std::size_t>(reg)); }
  [[nodiscard]] std::uint8_t get(std::uint8_t address) const { return values_.at(address); }
  void set(Reg reg, std::uint8_t value) { values_.at(static_cast<std::size_t>(reg)) = value; }
  void set(std::uint8_t address, std::uint8_t value) { values_.at(address) = value; }
  // A register the chip has; reads elsewhere give 0 and writes are lost.
  [[nodiscard]] static bool exists(std::uint8_t address);
  // A register whose content the chip itself sets; writes to it are ignored.
  [[nodiscard]] static bool readOnly(std::uint8_t address);

  // The 16-bit bit-rate divider: bit rate = crystal / divider.
  [[nodiscard]] std::uint32_t bitRateDivider() const;
  [[nodiscard]] double bitRate() const { return static_cast<double>(kCrystalHz) / bitRateDivider(); }
  [[nodiscard]] double carrierHz() const;
  [[nodiscard]] double deviationHz() const;
  [[nodiscard]] Modulation modulation() const;
  [[nodiscard]] std::uint8_t dataMode() const { return (get(Reg::DataModul) >> 5U) & 0x3U; }
  // Receiver bandwidth as crystal / (mantissa x 2^exponent) with the divider's exponent
  // folded in: mantissa 16, 20 or 24; exponent RxBwExp + 2 (FSK) or + 3 (OOK).
  [[nodiscard]] std::uint32_t bandwidthMantissa() const;
  [[nodiscard]] std::uint32_t bandwidthExponent() const;
  [[nodiscard]] double rxBandwidthHz() const;
  [[nodiscard]] PacketFormat packetFormat() const;
  [[nodiscard]] bool boostOn() const;

 private:
  std::array<std::uint8_t, kRegisterCount> values_{};
};

}  // namespace kit::rfm69
