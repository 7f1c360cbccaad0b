#include "encoder.h"

#include "main.h"

namespace {

constexpr uint32_t kEdgesPerCountLess1 = 16;  // the counter takes every 17th edge

TIM_HandleTypeDef* encoderTim = nullptr;
uint32_t encoderStep = 0;

}  // namespace

void encoderInit(TIM_HandleTypeDef* timHandle) {
  encoderTim = timHandle;
  static_cast<void>(HAL_TIM_Encoder_Start(timHandle, TIM_CHANNEL_ALL));
  encoderStep = 0;
  timHandle->Instance->CNT = 0;
  // Buffered: the counter takes it at its next wrap past 0 or the reload value.
  timHandle->Instance->PSC = kEdgesPerCountLess1;
}

int8_t encoderGetSteps() {
  const uint32_t count = encoderTim->Instance->CNT;
  if (count == encoderStep) {
    return 0;
  }
  encoderStep = count;
  return (encoderTim->Instance->CR1 & TIM_CR1_DIR) != 0U ? int8_t{1} : int8_t{-1};
}

bool encoderButtonPressed() { return HAL_GPIO_ReadPin(ENC_BTN_GPIO_Port, ENC_BTN_Pin) == GPIO_PIN_RESET; }

bool encoderButtonCheckDebounced(uint16_t debounceWait) {
  if (!encoderButtonPressed()) {
    return false;
  }
  HAL_Delay(debounceWait);
  while (encoderButtonPressed()) {
  }
  HAL_Delay(debounceWait);
  return true;
}
