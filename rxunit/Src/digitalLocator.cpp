#include "digitalLocator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <span>

#include "Mono12.h"
#include "display.h"
#include "font.h"
#include "led.h"
#include "main.h"
#include "piezo.h"
#include "radioUpkeep.h"
#include "rssi.h"
#include "settings.h"

SPI_HandleTypeDef* rfm69Spi = nullptr;
SPIBase rfm69Base;
RFM69 rfm69;
SoftTimer receivedBlinkTimer;

namespace {

constexpr uint32_t kByteTimeoutMs = 100;
constexpr uint32_t kNosigBlinkMs = 250;
constexpr uint32_t kReceivedBlinkMs = 50;
constexpr int8_t kListenerPowerDbm = 0;  // never used: the locator only listens
// The lowest int16_t value, far below any real dBm reading, so it cannot be mistaken for one.
constexpr int16_t kNoPacketYet = -32768;
constexpr std::size_t kPacketBytes = 64;   // the length byte and up to 63 payload bytes
constexpr std::size_t kMessageBytes = 64;  // up to 63 characters and the terminator
constexpr uint8_t kRightEdge = 127;
constexpr uint8_t kTextBaseline = 13;
constexpr uint8_t kPayloadBaseline = 60;
// A stronger signal sounds higher: -100 dBm gives 1540 - 800 = 740 Hz, -50 dBm gives 1140 Hz.
constexpr int32_t kToneHzPerDb = 8;
constexpr int32_t kToneHzAtZeroDbm = 1540;

SoftTimer digitalTimeoutTimer;
SoftTimer nosigBlinkTimer;

// The payload as text: no more than the length byte asks for, than arrived after
// it, or than `message` holds before its terminator, and ending at a zero byte.
void copyPayload(std::span<const char> packet, std::span<char, kMessageBytes> message) {
  // The cast keeps a length byte above 127 from turning negative, and then huge, where char is
  // signed.
  const std::size_t wanted = static_cast<uint8_t>(packet[0]);
  // Needs at least the length byte, or size() - 1 would wrap. With 10 bytes received and a length
  // byte of 20, the count is min(20, 9, 63) = 9.
  const std::size_t count = std::min({wanted, packet.size() - 1U, message.size() - 1U});
  const std::span<const char> payload = packet.subspan(1, count);
  const auto end = std::find(payload.begin(), payload.end(), '\0');
  const auto written = std::copy(payload.begin(), end, message.begin());
  *written = '\0';
}

void drawStrength(SSD1306* disp, int16_t rssi, const char* message) {
  // The unit ends at the right edge and the number ends where the unit begins, so the digits stay
  // aligned as their count changes.
  const auto unitX = static_cast<uint8_t>(kRightEdge - getTextWidth(&Mono12, "dBm"));
  // The longest int16_t, "-32768", takes 6 characters; ending the range one early keeps room for
  // the terminator.
  std::array<char, 8> buf{};
  *std::to_chars(buf.begin(), buf.end() - 1, rssi).ptr = '\0';
  ssd1306OutTextXY(disp, &Mono12, unitX, kTextBaseline, "dBm");
  ssd1306OutTextXYRight(disp, &Mono12, unitX, kTextBaseline, buf.data());
  if (settings.showPayload) {
    // Inverted over whatever the graph drew beneath it.
    ssd1306SetPixelMode(disp, SSD1306PixelXOR);
    ssd1306OutTextXY(disp, &Mono12, 0, kPayloadBaseline, message);
    ssd1306SetPixelMode(disp, SSD1306PixelSet);
  }
}

// One waiting packet from a radio kept set up.
int receivePacket(std::span<char, kPacketBytes> rx) {
  radioKeepUp(&rfm69, kListenerPowerDbm);
  return rfm69_receive(&rfm69, rx.data(), rx.size());
}

}  // namespace

uint16_t rfm69SpiTransfer(uint16_t data) {
  const auto txData = static_cast<uint8_t>(data);
  uint8_t rxData = 0;
  if (HAL_SPI_TransmitReceive(rfm69Spi, &txData, &rxData, 1, kByteTimeoutMs) != HAL_OK) {
    radioTransferFailed();
    return 0;
  }
  return rxData;
}

void delay_ms(unsigned int ms) { HAL_Delay(ms); }

uint32_t mstimer_get() { return HAL_GetTick(); }

void digitalLocatorInit(SPI_HandleTypeDef* spi) {
  softimSet(&nosigBlinkTimer, kNosigBlinkMs);
  softimSet(&receivedBlinkTimer, kReceivedBlinkMs);
  rfm69Spi = spi;
  rfm69Base.transfer = rfm69SpiTransfer;
  rfm69_ctor(&rfm69, &rfm69Base, RFM69_CS_GPIO_Port, RFM69_CS_Pin, false);
  rfm69_setResetPin(&rfm69, RFM69_RESET_GPIO_Port, RFM69_RESET_Pin);
  rfm69_setDataPin(&rfm69, RFM69_DIO2_GPIO_Port, RFM69_DIO2_Pin);
  radioBringUp(&rfm69, kListenerPowerDbm);
}

void digitalLocatorStart() {
  // Set on each start, so that a time-out edited in the menu counts from the next session.
  softimSet(&digitalTimeoutTimer, settings.digitalTimeout);
  rssiClear();
  piezoStop();
}

void digitalLocatorLoop() {
  static int16_t lastRssi = kNoPacketYet;
  static std::array<char, kMessageBytes> lastMessage{};
  static bool nosigTextShown = true;

  std::array<char, kPacketBytes> rx{};
  const int bytesReceived = receivePacket(rx);
  SSD1306* const disp = dispGetSSD1306();
  if (softimPassed(&receivedBlinkTimer)) {
    ledOff();
  }
  if (bytesReceived > 0) {
    copyPayload(std::span<const char>{rx.data(), static_cast<std::size_t>(bytesReceived)}, lastMessage);
    softimReset(&digitalTimeoutTimer);
    lastRssi = static_cast<int16_t>(rfm69_getRSSI(&rfm69));
    rssiAdd(lastRssi);
    if (settings.dataBlink) {
      ledOn();
    }
    softimReset(&receivedBlinkTimer);
    if (settings.digitalSound) {
      piezoSetFrequency(static_cast<uint32_t>((lastRssi * kToneHzPerDb) + kToneHzAtZeroDbm));
      piezoStart();
    }
  }
  dispClear();
  rssiRender();
  ssd1306OutTextXY(disp, &Mono12, 0, kTextBaseline, "DIGITAL");
  if (softimPassed(&digitalTimeoutTimer) || lastRssi == kNoPacketYet) {
    piezoStop();
    if (softimPassed(&nosigBlinkTimer)) {
      nosigTextShown = !nosigTextShown;
      softimReset(&nosigBlinkTimer);
    }
    if (nosigTextShown) {
      ssd1306OutTextXYRight(disp, &Mono12, kRightEdge, kTextBaseline, "NO SIG");
    }
  } else {
    drawStrength(disp, lastRssi, lastMessage.data());
  }
  dispUpdate();
}

void digitalLocatorStop() { piezoStop(); }

bool digitalLocatorPacketReceived() {
  std::array<char, kPacketBytes> rx{};
  return receivePacket(rx) > 0;
}
