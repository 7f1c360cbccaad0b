// The locator: after the board set-up and a short power-up sequence it runs the
// current locating mode, digital or analog, until the button is pressed, then
// the mode's menu, which switches mode or applies the edited settings.
#include "main.h"

#include "TitleLogo.h"
#include "analogLocator.h"
#include "digitalLocator.h"
#include "display.h"
#include "encoder.h"
#include "led.h"
#include "locator.h"
#include "menu.h"
#include "piezo.h"
#include "rssi.h"
#include "settings.h"

// Set together by setLocatorDigital or setLocatorAnalog; main calls them without a null check, so
// initLocator must have run first.
voidFunc locatorStart = nullptr;
voidFunc locatorLoop = nullptr;
voidFunc locatorStop = nullptr;

namespace {
constexpr uint16_t kButtonDebounceMs = 50;
constexpr uint32_t kBeepHz = 1000;
constexpr uint32_t kBeepMs = 250;
constexpr uint32_t kTitleAfterBeepMs = 1750;
}  // namespace

void setLocatorDigital() {
  locatorStart = digitalLocatorStart;
  locatorLoop = digitalLocatorLoop;
  locatorStop = digitalLocatorStop;
  // Switched along with the functions, so that the button opens the menu of the running mode.
  currentMenu = &digitalMenu;
}

void setLocatorAnalog() {
  locatorStart = analogLocatorStart;
  locatorLoop = analogLocatorLoop;
  locatorStop = analogLocatorStop;
  currentMenu = &analogMenu;
}

// Must follow the MX_ set-up calls in main, whose peripheral handles it passes on.
void initLocator() {
  dispInit(&hspi2);
  piezoInit(&htim2);
  digitalLocatorInit(&hspi1);
  analogLocatorInit(&hadc1);
  encoderInit(&htim4);
  rssiClear();
  setLocatorDigital();
}

void powerUpTest() {
  ledOn();
  // Copied into the frame only; dispUpdate sends it. The title then stays for 250 + 1750 = 2000
  // ms.
  ssd1306ShowBitmap(dispGetSSD1306(), titleLogo);
  dispUpdate();
  piezoSetFrequency(kBeepHz);
  piezoStart();
  HAL_Delay(kBeepMs);
  piezoStop();
  HAL_Delay(kTitleAfterBeepMs);
  dispClear();
  dispUpdate();
  ledOff();
}

void processMenu() {
  switch (doMenu(currentMenu)) {
    case kIdReceiveAnalog:
      setLocatorAnalog();
      break;
    case kIdReceiveDigital:
      setLocatorDigital();
      break;
    // Only the Back items apply the selections. After a mode switch, edits wait in the menu items
    // until a later Back.
    case kIdDigitalBack:
    case kIdAnalogBack:
      menuUpdateSettings();
      break;
    default:
      break;
  }
}

int main() {
  HAL_Init();
  SystemClock_Config();
  MX_GPIO_Init();
  MX_SPI2_Init();
  MX_ADC1_Init();
  MX_SPI1_Init();
  MX_TIM4_Init();
  MX_TIM2_Init();
  MX_USART3_UART_Init();

  initLocator();
  powerUpTest();
  for (;;) {
    locatorStart();
    // Returns true only after the button is released, so the press that ends the loop does not
    // also act on the menu.
    while (!encoderButtonCheckDebounced(kButtonDebounceMs)) {
      locatorLoop();
    }
    locatorStop();
    processMenu();
  }
}
