// The millisecond tick on TIM1's update interrupt in place of the platform's
// SysTick tick. The HAL starts it from HAL_Init and again after each clock change.
#include "main.h"

TIM_HandleTypeDef htim1;

namespace {
constexpr uint32_t kCountHz = 1000000;  // the counter runs at 1 MHz
constexpr uint32_t kCountsPerTick = 1000;
}  // namespace

extern "C" {

HAL_StatusTypeDef HAL_InitTick(uint32_t TickPriority) {
  HAL_NVIC_SetPriority(TIM1_UP_IRQn, TickPriority, 0);
  HAL_NVIC_EnableIRQ(TIM1_UP_IRQn);
  __HAL_RCC_TIM1_CLK_ENABLE();
  RCC_ClkInitTypeDef clocks{};
  uint32_t latency = 0;
  HAL_RCC_GetClockConfig(&clocks, &latency);
  // APB2 is not divided, so TIM1 runs at PCLK2; before the clock set-up the HAL's
  // core clock value still says 72 MHz while the chip runs at 8 MHz.
  const uint32_t timerClock = HAL_RCC_GetPCLK2Freq();
  htim1.Instance = TIM1;
  htim1.Init.Prescaler = (timerClock / kCountHz) - 1U;
  htim1.Init.Period = kCountsPerTick - 1U;
  htim1.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
  htim1.Init.CounterMode = TIM_COUNTERMODE_UP;
  if (HAL_TIM_Base_Init(&htim1) != HAL_OK) {
    return HAL_ERROR;
  }
  return HAL_TIM_Base_Start_IT(&htim1);
}

void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef* htim) {
  if (htim->Instance == TIM1) {
    HAL_IncTick();
  }
}

}  // extern "C"
