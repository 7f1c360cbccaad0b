#include "rfm69.h"

#include <algorithm>
#include <iterator>
#include <span>

// The names of this interface are fixed by both firmwares.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier)

namespace {

// Chip registers, by their datasheet names.
constexpr uint8_t kRegFifo = 0x00;
constexpr uint8_t kRegOpMode = 0x01;
constexpr uint8_t kRegDataModul = 0x02;
constexpr uint8_t kRegBitrateMsb = 0x03;
constexpr uint8_t kRegBitrateLsb = 0x04;
constexpr uint8_t kRegFdevMsb = 0x05;
constexpr uint8_t kRegFdevLsb = 0x06;
constexpr uint8_t kRegFrfMsb = 0x07;
constexpr uint8_t kRegFrfMid = 0x08;
constexpr uint8_t kRegFrfLsb = 0x09;
constexpr uint8_t kRegPaLevel = 0x11;
constexpr uint8_t kRegOcp = 0x13;
constexpr uint8_t kRegLna = 0x18;
constexpr uint8_t kRegRxBw = 0x19;
constexpr uint8_t kRegRssiConfig = 0x23;
constexpr uint8_t kRegRssiValue = 0x24;
constexpr uint8_t kRegIrqFlags1 = 0x27;
constexpr uint8_t kRegIrqFlags2 = 0x28;
constexpr uint8_t kRegPreambleMsb = 0x2C;
constexpr uint8_t kRegPreambleLsb = 0x2D;
constexpr uint8_t kRegSyncConfig = 0x2E;
constexpr uint8_t kRegSyncValue1 = 0x2F;
constexpr uint8_t kRegSyncValue2 = 0x30;
constexpr uint8_t kRegPacketConfig1 = 0x37;
constexpr uint8_t kRegPayloadLength = 0x38;
constexpr uint8_t kRegFifoThresh = 0x3C;
constexpr uint8_t kRegPacketConfig2 = 0x3D;
constexpr uint8_t kRegTestLna = 0x58;
constexpr uint8_t kRegTestPa1 = 0x5A;
constexpr uint8_t kRegTestPa2 = 0x5C;
constexpr uint8_t kRegTestDagc = 0x6F;

// Bit 7 of the address byte: set for a write, clear for a read.
constexpr uint8_t kWriteAccess = 0x80;

constexpr uint8_t kPaLevelPa0On = 0x80;
constexpr uint8_t kPaLevelPa1On = 0x40;
constexpr uint8_t kPaLevelPa2On = 0x20;
constexpr uint8_t kPaLevelOutputPower = 0x1F;
constexpr uint8_t kOcpOn95mA = 0x1A;
constexpr uint8_t kOcpOff = 0x0A;  // the +20 dBm amplifiers draw more than the protection allows
constexpr uint8_t kTestPa1Normal = 0x55;
constexpr uint8_t kTestPa1Boost = 0x5D;
constexpr uint8_t kTestPa2Normal = 0x70;
constexpr uint8_t kTestPa2Boost = 0x7C;
constexpr uint8_t kForcePa0 = 0x01;
constexpr uint8_t kForcePa1 = 0x02;
constexpr uint8_t kForcePa2 = 0x04;
constexpr uint8_t kForceBoost = 0x08;

constexpr uint8_t kRssiConfigDone = 0x02;
constexpr uint8_t kIrqFlags1ModeReady = 0x80;
constexpr uint8_t kIrqFlags2FifoNotEmpty = 0x40;
constexpr uint8_t kIrqFlags2FifoOverrun = 0x10;  // writing it empties the FIFO
constexpr uint8_t kIrqFlags2PacketSent = 0x08;
constexpr uint8_t kIrqFlags2PayloadReady = 0x04;
constexpr uint8_t kPacketConfig2InterPacketRxDelayBit = 0x20;
constexpr uint8_t kPacketConfig2RestartRx = 0x04;

constexpr uint32_t TIMEOUT_MODE_READY = 100;   // ms
constexpr uint32_t TIMEOUT_PACKET_SENT = 100;  // ms, above the 57.6 ms of the longest frame
constexpr uint32_t TIMEOUT_CSMA_READY = 500;   // ms of listening before sending anyway
constexpr int CSMA_RSSI_THRESHOLD = -85;       // dBm; the channel is free strictly below
constexpr uint32_t kRssiReadyTimeoutMs = 10;
constexpr uint32_t kBackoffSpreadMs = 10;  // a busy channel is tried again after 0 to 9 ms

constexpr uint32_t RFM69_XO = 32000000;              // Hz, the module's crystal
constexpr double RFM69_FSTEP = RFM69_XO / 524288.0;  // Hz, XO / 2^19: unit of carrier and deviation
static_assert(RFM69_FSTEP == 61.03515625);

}  // namespace

// The link both ends depend on: 434 MHz, FSK at 10 000 bit/s with about 20 kHz
// deviation, 25 kHz receiver bandwidth, 3 preamble bytes, sync word 0x41 0x48,
// whitened variable-length packets of at most 64 bytes with a CRC.
constexpr uint8_t rfm69_base_config[RFM69_BASE_CONFIG_LENGTH][2] = {
    {kRegOpMode, 0x04},         // standby, sequencer on, listen mode off
    {kRegDataModul, 0x00},      // packet mode, FSK, no shaping
    {kRegBitrateMsb, 0x0C},     // 32 MHz / 0x0C80 = 10 000 bit/s
    {kRegBitrateLsb, 0x80},     //
    {kRegFdevMsb, 0x01},        // 0x0148 steps = 20.02 kHz
    {kRegFdevLsb, 0x48},        //
    {kRegFrfMsb, 0x6C},         // 0x6C8000 steps = 434.000 MHz
    {kRegFrfMid, 0x80},         //
    {kRegFrfLsb, 0x00},         //
    {kRegLna, 0x88},            // 200 ohm input, gain chosen by the AGC
    {kRegRxBw, 0x4C},           // DC cut-off 4 %, 32 MHz / (20 x 2^6) = 25 kHz
    {kRegPreambleMsb, 0x00},    // 3 preamble bytes
    {kRegPreambleLsb, 0x03},    //
    {kRegSyncConfig, 0x88},     // sync word on, FIFO fills on it, 2 bytes, no bit errors
    {kRegSyncValue1, 0x41},     //
    {kRegSyncValue2, 0x48},     //
    {kRegPacketConfig1, 0xD0},  // variable length, whitening, CRC, bad packets discarded
    {kRegPayloadLength, 0x40},  // largest length byte accepted: 64
    {kRegFifoThresh, 0x8F},     // transmission starts as soon as the FIFO is not empty
    {kRegTestLna, 0x1B},        // normal sensitivity
    {kRegTestDagc, 0x30},       // improved fading margin, AfcLowBetaOn = 0
};

namespace {

constexpr unsigned int kBaseConfigLength = std::size(rfm69_base_config);
static_assert(kBaseConfigLength == 21);

constexpr uint32_t tableValue(uint8_t reg) {
  for (const auto& entry : rfm69_base_config) {
    if (entry[0] == reg) {
      return entry[1];
    }
  }
  return 0;
}
static_assert(RFM69_XO / ((tableValue(kRegBitrateMsb) << 8U) | tableValue(kRegBitrateLsb)) == 10000);
static_assert(((tableValue(kRegFrfMsb) << 16U) | (tableValue(kRegFrfMid) << 8U) | tableValue(kRegFrfLsb)) *
                  RFM69_FSTEP ==
              434000000.0);
static_assert(tableValue(kRegPayloadLength) == RFM69_MAX_PAYLOAD);

// Polls `reg` until a bit of `mask` is set, or until `timeoutMs` have passed since `start`.
void waitForFlag(RFM69* rfm, uint8_t reg, uint8_t mask, uint32_t start, uint32_t timeoutMs) {
  while ((rfm69_readRegister(rfm, reg) & mask) == 0U && (mstimer_get() - start) < timeoutMs) {
  }
}

// Before each listening phase: InterPacketRxDelay bit 5 set, RestartRx clear, the rest as read.
void updatePacketConfig2(RFM69* rfm) {
  const uint8_t value = rfm69_readRegister(rfm, kRegPacketConfig2);
  rfm69_writeRegister(rfm, kRegPacketConfig2,
                      static_cast<uint8_t>((value & ~kPacketConfig2RestartRx) | kPacketConfig2InterPacketRxDelayBit));
}

// The back-off needs only rough uniformity. The C library's rand() would bring
// heap code into the chip image with it, so the driver keeps a xorshift of its own.
uint32_t backoffState = 0x2545F491U;

unsigned int nextBackoffMs() {
  backoffState ^= backoffState << 13U;
  backoffState ^= backoffState >> 17U;
  backoffState ^= backoffState << 5U;
  return static_cast<unsigned int>(backoffState % kBackoffSpreadMs);
}

void waitForFreshRssi(RFM69* rfm, uint32_t start) {
  waitForFlag(rfm, kRegRssiConfig, kRssiConfigDone, start, kRssiReadyTimeoutMs);
}

// Listens until the channel reads free or 500 ms have passed; a packet caught
// meanwhile is kept for the next rfm69_receive. Leaves the chip in standby.
void listenBeforeTalk(RFM69* rfm) {
  updatePacketConfig2(rfm);
  rfm69_setMode(rfm, RFM69_MODE_RX);
  const uint32_t start = mstimer_get();
  waitForFreshRssi(rfm, start);
  while (!rfm69_channelFree(rfm) && (mstimer_get() - start) < TIMEOUT_CSMA_READY) {
    delay_ms(nextBackoffMs());
    const int received = rfm69__receive(rfm, std::data(rfm->_rxBuffer), RFM69_MAX_PAYLOAD);
    if (received > 0) {
      rfm->_rxBufferLength = static_cast<unsigned int>(received);
      updatePacketConfig2(rfm);
      waitForFreshRssi(rfm, mstimer_get());
    }
  }
  rfm69_setMode(rfm, RFM69_MODE_STANDBY);
}

// One chip-select cycle: the FIFO address with the write bit, the length byte, the payload.
void writeFifo(RFM69* rfm, std::span<const uint8_t> payload) {
  rfm69_chipSelect(rfm);
  rfm->_spi->transfer(kRegFifo | kWriteAccess);
  rfm->_spi->transfer(static_cast<uint16_t>(payload.size()));
  for (const uint8_t byte : payload) {
    rfm->_spi->transfer(byte);
  }
  rfm69_chipUnselect(rfm);
}

}  // namespace

void rfm69_ctor(RFM69* rfm, SPIBase* spi, GPIO_TypeDef* csGPIO, uint16_t csPin, bool highPowerDevice) {
  *rfm = RFM69{};
  rfm->_spi = spi;
  rfm->_csGPIO = csGPIO;
  rfm->_csPin = csPin;
  rfm->_highPowerDevice = highPowerDevice;
  rfm->_mode = RFM69_MODE_STANDBY;
  rfm->_rssi = -127;
  rfm->_dataMode = RFM69_DATA_MODE_PACKET;
}

void rfm69_setResetPin(RFM69* rfm, GPIO_TypeDef* resetGPIO, uint16_t resetPin) {
  rfm->_resetGPIO = resetGPIO;
  rfm->_resetPin = resetPin;
}

void rfm69_setDataPin(RFM69* rfm, GPIO_TypeDef* dataGPIO, uint16_t dataPin) {
  rfm->_dataGPIO = dataGPIO;
  rfm->_dataPin = dataPin;
}

void rfm69_reset(RFM69* rfm) {
  if (rfm->_resetGPIO == nullptr) {
    return;
  }
  rfm->_init = false;
  HAL_GPIO_WritePin(rfm->_resetGPIO, rfm->_resetPin, GPIO_PIN_SET);
  delay_ms(1);
  HAL_GPIO_WritePin(rfm->_resetGPIO, rfm->_resetPin, GPIO_PIN_RESET);
  delay_ms(10);
  rfm->_mode = RFM69_MODE_STANDBY;  // the chip leaves reset in standby
}

bool rfm69_init(RFM69* rfm) {
  rfm69_setCustomConfig(rfm, std::data(rfm69_base_config), kBaseConfigLength);
  rfm69_setPASettings(rfm, 0);
  rfm69_clearFIFO(rfm);
  rfm->_init = true;
  return true;
}

RFM69Mode rfm69_setMode(RFM69* rfm, RFM69Mode mode) {
  if (mode == rfm->_mode) {
    return mode;
  }
  if (mode > RFM69_MODE_RX) {
    return rfm->_mode;
  }
  // A plain write: sequencer on, listen mode off.
  rfm69_writeRegister(rfm, kRegOpMode, static_cast<uint8_t>(static_cast<unsigned int>(mode) << 2U));
  if (rfm->_highPowerDevice && rfm->_highPowerSettings) {
    if (mode == RFM69_MODE_TX) {
      rfm69_setHighPowerSettings(rfm, true);
    } else if (mode == RFM69_MODE_RX) {
      rfm69_setHighPowerSettings(rfm, false);  // the boost must be off while receiving
    }
  }
  rfm->_mode = mode;
  return mode;
}

void rfm69_waitForModeReady(RFM69* rfm) {
  waitForFlag(rfm, kRegIrqFlags1, kIrqFlags1ModeReady, mstimer_get(), TIMEOUT_MODE_READY);
}

void rfm69_sleep(RFM69* rfm) { rfm69_setMode(rfm, RFM69_MODE_SLEEP); }

void rfm69_setPASettings(RFM69* rfm, uint8_t forcePA) {
  rfm69_writeRegister(rfm, kRegOcp, rfm->_highPowerDevice ? kOcpOff : kOcpOn95mA);
  uint8_t amplifiers = 0;
  if (forcePA == 0U) {
    amplifiers = rfm->_highPowerDevice ? kPaLevelPa1On : kPaLevelPa0On;
  } else {
    amplifiers |= (forcePA & kForcePa0) != 0U ? kPaLevelPa0On : 0U;
    amplifiers |= (forcePA & kForcePa1) != 0U ? kPaLevelPa1On : 0U;
    amplifiers |= (forcePA & kForcePa2) != 0U ? kPaLevelPa2On : 0U;
    rfm->_highPowerSettings = (forcePA & kForceBoost) != 0U;
    rfm69_setHighPowerSettings(rfm, rfm->_highPowerSettings);
  }
  const uint8_t power = rfm69_readRegister(rfm, kRegPaLevel) & kPaLevelOutputPower;
  rfm69_writeRegister(rfm, kRegPaLevel, power | amplifiers);
}

void rfm69_setHighPowerSettings(RFM69* rfm, bool enable) {
  const bool boost = enable && rfm->_highPowerDevice;
  rfm69_writeRegister(rfm, kRegTestPa1, boost ? kTestPa1Boost : kTestPa1Normal);
  rfm69_writeRegister(rfm, kRegTestPa2, boost ? kTestPa2Boost : kTestPa2Normal);
}

int rfm69_setPowerDBm(RFM69* rfm, int8_t dBm) {
  constexpr int kLowest = -18;        // PA0 or PA1 at output power 0
  constexpr int kHighest = 20;        // PA1 and PA2 with the boost at output power 31
  constexpr int kNormalHighest = 13;  // PA0 at output power 31
  constexpr int kPa1Lowest = -2;      // below this PA1 is not specified
  constexpr int kPa1Highest = 13;
  constexpr int kPa1Pa2Highest = 17;
  if (dBm < kLowest || dBm > kHighest) {
    return -1;
  }
  if (!rfm->_highPowerDevice) {
    if (dBm > kNormalHighest) {
      return -1;
    }
    rfm69_writeRegister(rfm, kRegPaLevel, static_cast<uint8_t>(kPaLevelPa0On | (dBm + 18)));
    return 0;
  }
  if (dBm < kPa1Lowest) {
    return -1;
  }
  uint8_t level = 0;
  bool boost = false;
  if (dBm <= kPa1Highest) {
    level = static_cast<uint8_t>(kPaLevelPa1On | (dBm + 18));
  } else if (dBm <= kPa1Pa2Highest) {
    level = static_cast<uint8_t>(kPaLevelPa1On | kPaLevelPa2On | (dBm + 14));
  } else {
    level = static_cast<uint8_t>(kPaLevelPa1On | kPaLevelPa2On | (dBm + 11));
    boost = true;
  }
  rfm69_writeRegister(rfm, kRegPaLevel, level);
  rfm->_highPowerSettings = boost;
  rfm69_setHighPowerSettings(rfm, boost);
  return 0;
}

void rfm69_setCustomConfig(RFM69* rfm, const uint8_t config[][2], unsigned int length) {
  for (const auto& entry : std::span<const uint8_t[2]>{config, length}) {
    rfm69_writeRegister(rfm, entry[0], entry[1]);
  }
}

void rfm69_clearFIFO(RFM69* rfm) { rfm69_writeRegister(rfm, kRegIrqFlags2, kIrqFlags2FifoOverrun); }

uint8_t rfm69_readRegister(RFM69* rfm, uint8_t reg) {
  if ((reg & kWriteAccess) != 0U) {
    return 0;
  }
  rfm69_chipSelect(rfm);
  rfm->_spi->transfer(reg);
  const auto value = static_cast<uint8_t>(rfm->_spi->transfer(0));
  rfm69_chipUnselect(rfm);
  return value;
}

void rfm69_writeRegister(RFM69* rfm, uint8_t reg, uint8_t value) {
  if ((reg & kWriteAccess) != 0U) {
    return;
  }
  rfm69_chipSelect(rfm);
  rfm->_spi->transfer(reg | kWriteAccess);
  rfm->_spi->transfer(value);
  rfm69_chipUnselect(rfm);
}

void rfm69_chipSelect(RFM69* rfm) { HAL_GPIO_WritePin(rfm->_csGPIO, rfm->_csPin, GPIO_PIN_RESET); }

void rfm69_chipUnselect(RFM69* rfm) { HAL_GPIO_WritePin(rfm->_csGPIO, rfm->_csPin, GPIO_PIN_SET); }

void rfm69_setCSMA(RFM69* rfm, bool enable) { rfm->_csmaEnabled = enable; }

void rfm69_setAutoReadRSSI(RFM69* rfm, bool enable) { rfm->_autoReadRSSI = enable; }

int rfm69_getRSSI(RFM69* rfm) { return rfm->_rssi; }

int rfm69_send(RFM69* rfm, const void* data, unsigned int dataLength) {
  if (rfm->_mode != RFM69_MODE_SLEEP) {
    rfm69_setMode(rfm, RFM69_MODE_STANDBY);
    rfm69_waitForModeReady(rfm);
  }
  rfm69_clearFIFO(rfm);
  const unsigned int length = dataLength > RFM69_MAX_PAYLOAD ? RFM69_MAX_PAYLOAD : dataLength;
  if (length == 0U) {
    return 0;
  }
  if (rfm->_csmaEnabled) {
    listenBeforeTalk(rfm);
    // A packet the chip took after the last look is still in the FIFO: the frame
    // must not go out behind it.
    rfm69_clearFIFO(rfm);
  }
  writeFifo(rfm, std::span<const uint8_t>{static_cast<const uint8_t*>(data), length});
  rfm69_setMode(rfm, RFM69_MODE_TX);  // the sequencer starts the transmission
  rfm69_waitForPacketSent(rfm);
  rfm69_setMode(rfm, RFM69_MODE_STANDBY);
  return static_cast<int>(length);
}

int rfm69_receive(RFM69* rfm, char* data, unsigned int dataLength) {
  if (rfm->_rxBufferLength == 0U) {
    return rfm69__receive(rfm, data, dataLength);
  }
  // A packet caught while listening: never more than the caller's buffer or the packet holds.
  unsigned int count = rfm->_rxBufferLength < RFM69_MAX_PAYLOAD ? rfm->_rxBufferLength : RFM69_MAX_PAYLOAD;
  count = dataLength < count ? dataLength : count;
  const std::span<const char> held{std::data(rfm->_rxBuffer), count};
  std::copy(held.begin(), held.end(), std::span<char>{data, count}.begin());
  rfm->_rxBufferLength = 0;
  return static_cast<int>(count);
}

int rfm69__receive(RFM69* rfm, char* data, unsigned int dataLength) {
  if (rfm->_mode != RFM69_MODE_RX) {
    rfm69_setMode(rfm, RFM69_MODE_RX);
    rfm69_waitForModeReady(rfm);
  }
  if ((rfm69_readRegister(rfm, kRegIrqFlags2) & kIrqFlags2PayloadReady) == 0U) {
    return 0;
  }
  rfm69_setMode(rfm, RFM69_MODE_STANDBY);  // the FIFO is read in standby
  const std::span<char> out{data, dataLength};
  unsigned int count = 0;
  while ((rfm69_readRegister(rfm, kRegIrqFlags2) & kIrqFlags2FifoNotEmpty) != 0U && count < dataLength) {
    out[count] = static_cast<char>(rfm69_readRegister(rfm, kRegFifo));
    ++count;
  }
  if (rfm->_autoReadRSSI) {
    rfm69_readRSSI(rfm);
  }
  rfm69_setMode(rfm, RFM69_MODE_RX);
  return static_cast<int>(count);
}

int rfm69_readRSSI(RFM69* rfm) {
  const uint8_t value = rfm69_readRegister(rfm, kRegRssiValue);  // -2 x dBm
  rfm->_rssi = -static_cast<int>(value / 2U);
  return rfm->_rssi;
}

bool rfm69_channelFree(RFM69* rfm) { return rfm69_readRSSI(rfm) < CSMA_RSSI_THRESHOLD; }

void rfm69_waitForPacketSent(RFM69* rfm) {
  waitForFlag(rfm, kRegIrqFlags2, kIrqFlags2PacketSent, mstimer_get(), TIMEOUT_PACKET_SENT);
}

// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier)
