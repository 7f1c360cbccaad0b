// The beacon: after the board set-up it alternates for ever between a five-second
// digital phase, sending the rocket's state as radio packets, and a five-second
// analog phase, keying the analog transmitter. Throughout it follows the lift-off
// input, beeps once the rocket has left the pad, and blinks the LED.
#include "main.h"

#include "analogBeacon.h"
#include "buzzer.h"
#include "digitalBeacon.h"
#include "led.h"
#include "softTimer.h"

namespace {

constexpr uint32_t kLedInterval = 500;     // ms per LED change
constexpr uint32_t kPacketInterval = 50;   // ms between the end of one send and the next
constexpr uint32_t kPhaseInterval = 5000;  // ms per phase

void blink(SoftTimer* ledTimer) {
  if (softimPassed(ledTimer)) {
    softimReset(ledTimer);
    ledToggle();
  }
}

void digitalPhase(SoftTimer* txTypeTimer, SoftTimer* digitalTimer, SoftTimer* ledTimer) {
  softimReset(txTypeTimer);
  while (!softimPassed(txTypeTimer)) {
    const bool GROUND = isOnGround();
    if (softimPassed(digitalTimer)) {
      digitalBeaconSend(GROUND ? "GROUND" : "LIFT-OFF");
      softimReset(digitalTimer);  // re-armed after the send: a slow send lowers the rate
    }
    buzzerLoop(!GROUND);
    blink(ledTimer);
  }
}

void analogPhase(SoftTimer* txTypeTimer, SoftTimer* ledTimer) {
  softimReset(txTypeTimer);
  while (!softimPassed(txTypeTimer)) {
    analogBeaconLoop(true);
    buzzerLoop(!isOnGround());
    blink(ledTimer);
  }
  analogBeaconLoop(false);
}

}  // namespace

bool isOnGround() { return HAL_GPIO_ReadPin(LIFTOFF_GPIO_Port, LIFTOFF_Pin) == GPIO_PIN_RESET; }

int main() {
  HAL_Init();
  SystemClock_Config();
  MX_GPIO_Init();
  MX_SPI1_Init();
  MX_TIM3_Init();
  MX_USART1_UART_Init();

  digitalBeaconInit(&hspi1);
  analogBeaconInit();
  buzzerInit();

  SoftTimer ledTimer{};
  SoftTimer digitalTimer{};
  SoftTimer txTypeTimer{};
  softimSet(&ledTimer, kLedInterval);
  softimSet(&digitalTimer, kPacketInterval);
  softimSet(&txTypeTimer, kPhaseInterval);

  for (;;) {
    digitalPhase(&txTypeTimer, &digitalTimer, &ledTimer);
    analogPhase(&txTypeTimer, &ledTimer);
  }
}
