// Driver for the HopeRF RFM69 sub-GHz FSK transceiver on SPI, shared by both
// firmwares. The link parameters come only from the driver's fixed register
// table; the driver polls the chip with bounded waits and never uses its DIO pins.
// Both ends of the radio link depend on the register table and the frame it sets:
// preamble, sync word 0x41 0x48, length byte, payload of 1 to 64 bytes, CRC.
#pragma once

#include <cstdint>

#include "stm32f1xx_hal.h"

// The names of this interface are fixed by both firmwares.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier)

// The byte exchange through which the driver reaches the bus. Chip select is the
// driver's business, not the transfer's.
struct SPIBase {
  // Sends the low 8 bits of `data`, returns the byte clocked in meanwhile (0 on a failed transfer).
  uint16_t (*transfer)(uint16_t data);
};

// Operating modes, as the chip's RegOpMode mode field encodes them.
enum RFM69Mode : uint8_t {
  RFM69_MODE_SLEEP = 0,
  RFM69_MODE_STANDBY = 1,
  RFM69_MODE_FS = 2,
  RFM69_MODE_TX = 3,
  RFM69_MODE_RX = 4,
};

// Data modes, as the chip's RegDataModul data-mode field encodes them. Only packet mode is used.
enum RFM69DataMode : uint8_t {
  RFM69_DATA_MODE_PACKET = 0,
  RFM69_DATA_MODE_CONTINUOUS_WITH_SYNC = 2,
  RFM69_DATA_MODE_CONTINUOUS_WITHOUT_SYNC = 3,
};

// Largest payload in bytes.
inline constexpr unsigned int RFM69_MAX_PAYLOAD = 64;

// The register table that sets every link parameter, as (address, value) pairs in
// the order rfm69_init writes them; both ends of the link depend on it.
inline constexpr unsigned int RFM69_BASE_CONFIG_LENGTH = 21;
extern const uint8_t rfm69_base_config[RFM69_BASE_CONFIG_LENGTH][2];

struct RFM69 {
  SPIBase* _spi;          // byte transfer for this module, not owned
  GPIO_TypeDef* _csGPIO;  // chip select, low selects the module
  uint16_t _csPin;
  GPIO_TypeDef* _resetGPIO;  // reset line, a high pulse resets; null: no reset line
  uint16_t _resetPin;
  GPIO_TypeDef* _dataGPIO;  // DIO2 line, recorded only
  uint16_t _dataPin;
  bool _init;             // the register table has been written since the last reset
  RFM69Mode _mode;        // the mode last commanded; never read back from the chip
  bool _highPowerDevice;  // RFM69HW variant: PA1 and PA2 on PA_BOOST, up to +20 dBm
  uint8_t _powerLevel;
  int _rssi;           // last signal strength read, in dBm
  bool _autoReadRSSI;  // read the strength with every packet taken from the chip
  bool _ookEnabled;
  RFM69DataMode _dataMode;
  bool _highPowerSettings;            // the +20 dBm boost is wanted while transmitting
  bool _csmaEnabled;                  // listen before talk in rfm69_send
  char _rxBuffer[RFM69_MAX_PAYLOAD];  // a packet caught while listening before a send
  unsigned int _rxBufferLength;       // bytes held in _rxBuffer; 0: none
};

// Set-up and register access.
void rfm69_ctor(RFM69* rfm, SPIBase* spi, GPIO_TypeDef* csGPIO, uint16_t csPin, bool highPowerDevice);
void rfm69_setResetPin(RFM69* rfm, GPIO_TypeDef* resetGPIO, uint16_t resetPin);
void rfm69_setDataPin(RFM69* rfm, GPIO_TypeDef* dataGPIO, uint16_t dataPin);
// A 1 ms reset pulse and 10 ms for the chip to start; nothing without a reset line.
void rfm69_reset(RFM69* rfm);
// Writes the register table and the amplifier defaults, empties the FIFO. Always true.
bool rfm69_init(RFM69* rfm);
// Commands a mode without waiting for it; returns the mode now recorded.
RFM69Mode rfm69_setMode(RFM69* rfm, RFM69Mode mode);
// Polls ModeReady for at most 100 ms; a time-out is silent.
void rfm69_waitForModeReady(RFM69* rfm);
void rfm69_sleep(RFM69* rfm);
// forcePA 0: the variant's own amplifier; else bit 0 PA0, bit 1 PA1, bit 2 PA2, bit 3 boost.
void rfm69_setPASettings(RFM69* rfm, uint8_t forcePA);
// Switches the +20 dBm boost registers; always off on the normal variant.
void rfm69_setHighPowerSettings(RFM69* rfm, bool enable);
// 0 when set, -1 (and nothing changed) outside -18..+13 dBm (normal) or -2..+20 dBm (high power).
int rfm69_setPowerDBm(RFM69* rfm, int8_t dBm);
void rfm69_setCustomConfig(RFM69* rfm, const uint8_t config[][2], unsigned int length);
void rfm69_clearFIFO(RFM69* rfm);
// Addresses with bit 7 set are refused: reads give 0, writes do nothing, no bus activity.
uint8_t rfm69_readRegister(RFM69* rfm, uint8_t reg);
void rfm69_writeRegister(RFM69* rfm, uint8_t reg, uint8_t value);
void rfm69_chipSelect(RFM69* rfm);
void rfm69_chipUnselect(RFM69* rfm);
void rfm69_setCSMA(RFM69* rfm, bool enable);
void rfm69_setAutoReadRSSI(RFM69* rfm, bool enable);
// The last strength read, without touching the chip.
int rfm69_getRSSI(RFM69* rfm);

// Packets.
// Sends the first dataLength bytes of data (at most 64), after up to 500 ms of listening
// when listen-before-talk is on. Returns the payload bytes sent; leaves the chip in standby.
int rfm69_send(RFM69* rfm, const void* data, unsigned int dataLength);
// Delivers one waiting packet, length byte first, at most dataLength bytes; returns the
// count delivered, 0 when none is waiting. A packet caught while listening comes first.
int rfm69_receive(RFM69* rfm, char* data, unsigned int dataLength);
// Takes a packet from the chip only, leaving the chip in receive mode.
int rfm69__receive(RFM69* rfm, char* data, unsigned int dataLength);
// Reads the chip's signal strength into _rssi, in dBm (the half dB dropped).
int rfm69_readRSSI(RFM69* rfm);
// A fresh reading is below -85 dBm.
bool rfm69_channelFree(RFM69* rfm);
// Polls PacketSent for at most 100 ms; a time-out is silent.
void rfm69_waitForPacketSent(RFM69* rfm);

// Glue, defined by each firmware's radio module beside its one driver object.
extern SPI_HandleTypeDef* rfm69Spi;
extern SPIBase rfm69Base;
extern RFM69 rfm69;
// One HAL_SPI_TransmitReceive of one byte on rfm69Spi; 0 unless it reports HAL_OK.
uint16_t rfm69SpiTransfer(uint16_t data);
void delay_ms(unsigned int ms);
// Milliseconds since start, wrapping at 2^32.
uint32_t mstimer_get();

// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier)
