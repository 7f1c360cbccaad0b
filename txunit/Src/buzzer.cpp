#include "buzzer.h"

#include "main.h"
#include "softTimer.h"

namespace {

constexpr uint32_t BEEP_TIME_ON = 100;   // ms sounding
constexpr uint32_t BEEP_TIME_OFF = 400;  // ms silent

SoftTimer beepTimer;
bool beeping = false;

void buzzerWrite(GPIO_PinState level) { HAL_GPIO_WritePin(BUZZER_GPIO_Port, BUZZER_Pin, level); }

}  // namespace

void buzzerInit() {
  beeping = false;
  softimSet(&beepTimer, BEEP_TIME_OFF);
}

void buzzerLoop(bool active) {
  if (!active) {
    buzzerWrite(GPIO_PIN_RESET);
  }
  if (!softimPassed(&beepTimer)) {
    return;
  }
  // Each part of the cadence counts from its own switch, so loop latency stretches it.
  beeping = !beeping;
  if (beeping) {
    if (active) {
      buzzerWrite(GPIO_PIN_SET);
    }
    softimSet(&beepTimer, BEEP_TIME_ON);
  } else {
    buzzerWrite(GPIO_PIN_RESET);
    softimSet(&beepTimer, BEEP_TIME_OFF);
  }
}
