#include "display.h"

#include <algorithm>
#include <span>

#include "main.h"

namespace {

SSD1306 display;
SPI_HandleTypeDef* displaySpi = nullptr;
// A transfer ran into its time-out since the last update: the controller may have
// taken a byte late, as a command, so its settings are no longer known.
bool transferFailed = false;

constexpr uint32_t kTransmitTimeoutMs = 500;
constexpr std::size_t kMaxTransferBytes = 0xFFFF;  // the HAL counts frames in 16 bits

}  // namespace

void CS_L() { HAL_GPIO_WritePin(DISP_CS_GPIO_Port, DISP_CS_Pin, GPIO_PIN_RESET); }
void CS_H() { HAL_GPIO_WritePin(DISP_CS_GPIO_Port, DISP_CS_Pin, GPIO_PIN_SET); }
void DC_L() { HAL_GPIO_WritePin(DISP_DC_GPIO_Port, DISP_DC_Pin, GPIO_PIN_RESET); }
void DC_H() { HAL_GPIO_WritePin(DISP_DC_GPIO_Port, DISP_DC_Pin, GPIO_PIN_SET); }
void RST_L() { HAL_GPIO_WritePin(DISP_RST_GPIO_Port, DISP_RST_Pin, GPIO_PIN_RESET); }
void RST_H() { HAL_GPIO_WritePin(DISP_RST_GPIO_Port, DISP_RST_Pin, GPIO_PIN_SET); }

void displayDelay(uint32_t microSeconds) {
  const uint32_t milliSeconds = std::max(microSeconds >> 10U, uint32_t{1});
  HAL_Delay(milliSeconds);
}

void transmit(const uint8_t* data, std::size_t size) {
  std::span<const uint8_t> rest{data, size};
  while (!rest.empty()) {
    const std::size_t chunk = std::min(rest.size(), kMaxTransferBytes);
    if (HAL_SPI_Transmit(displaySpi, rest.data(), static_cast<uint16_t>(chunk), kTransmitTimeoutMs) != HAL_OK) {
      transferFailed = true;
    }
    rest = rest.subspan(chunk);
  }
}

namespace {

void setUpController() {
  ssd1306Init(&display);
  // The end of the set-up sent both already; sent again so the state never depends on it.
  ssd1306SetOnOff(&display, SSD1306On);
  ssd1306SetContent(&display, SSD1306RAM);
}

}  // namespace

void dispInit(SPI_HandleTypeDef* dispSpi) {
  displaySpi = dispSpi;
  display.CS_L = CS_L;
  display.CS_H = CS_H;
  display.DC_L = DC_L;
  display.DC_H = DC_H;
  display.RST_L = RST_L;
  display.RST_H = RST_H;
  display.delay = displayDelay;
  display.transmit = transmit;
  setUpController();
  dispClear();
}

SSD1306* dispGetSSD1306() { return &display; }

void dispClear() { ssd1306ClearFrame(&display); }

void dispUpdate() {
  if (transferFailed) {
    // From reset, as at power-up, so that this frame shows as drawn.
    transferFailed = false;
    setUpController();
  }
  ssd1306ShowFrame(&display);
}
