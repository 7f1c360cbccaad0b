/*
 * Brings the chip up through the HAL and supplies the callbacks and interrupt handlers that the
 * HAL and the vector table look for by name. HAL_Init and each successful clock change call
 * HAL_InitTick, which reads tickSource, so a test must choose the source before either call. From
 * then on SysTick or TIM1 advances the HAL tick that its timeouts rely on. The external line
 * handlers leave their counts and running order in globals for the tests to read.
 */
#include "board_support.h"

namespace test {

TickSource tickSource = TickSource::CoreTimer;
TIM_HandleTypeDef tickTimer;
int exti0Handled = 0;
int exti1Handled = 0;
std::vector<int> extiHandlerOrder;

HAL_StatusTypeDef startLocatorClocks() {
  RCC_OscInitTypeDef osc{};
  osc.OscillatorType = RCC_OSCILLATORTYPE_HSE;
  osc.HSEState = RCC_HSE_ON;
  osc.HSEPredivValue = RCC_HSE_PREDIV_DIV1;
  osc.PLL.PLLState = RCC_PLL_ON;
  osc.PLL.PLLSource = RCC_PLLSOURCE_HSE;
  osc.PLL.PLLMUL = RCC_PLL_MUL9;
  // On failure the function returns before the system clock is switched, so the core stays on the
  // clock it had.
  if (const HAL_StatusTypeDef status = HAL_RCC_OscConfig(&osc); status != HAL_OK) {
    return status;
  }
  RCC_ClkInitTypeDef clk{};
  clk.ClockType = RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_HCLK | RCC_CLOCKTYPE_PCLK1 | RCC_CLOCKTYPE_PCLK2;
  clk.SYSCLKSource = RCC_SYSCLKSOURCE_PLLCLK;
  clk.AHBCLKDivider = RCC_SYSCLK_DIV1;
  clk.APB1CLKDivider = RCC_HCLK_DIV2;
  clk.APB2CLKDivider = RCC_HCLK_DIV1;
  // The HAL raises the flash wait states before it speeds up the core; 72 MHz needs two of them.
  return HAL_RCC_ClockConfig(&clk, FLASH_LATENCY_2);
}

HAL_StatusTypeDef startInternalClocks() {
  RCC_OscInitTypeDef osc{};
  osc.OscillatorType = RCC_OSCILLATORTYPE_HSI;
  osc.HSIState = RCC_HSI_ON;
  osc.HSICalibrationValue = 16;
  osc.PLL.PLLState = RCC_PLL_ON;
  osc.PLL.PLLSource = RCC_PLLSOURCE_HSI_DIV2;
  osc.PLL.PLLMUL = RCC_PLL_MUL12;
  if (const HAL_StatusTypeDef status = HAL_RCC_OscConfig(&osc); status != HAL_OK) {
    return status;
  }
  RCC_ClkInitTypeDef clk{};
  clk.ClockType = RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_HCLK | RCC_CLOCKTYPE_PCLK1 | RCC_CLOCKTYPE_PCLK2;
  clk.SYSCLKSource = RCC_SYSCLKSOURCE_PLLCLK;
  clk.AHBCLKDivider = RCC_SYSCLK_DIV1;
  clk.APB1CLKDivider = RCC_HCLK_DIV2;
  clk.APB2CLKDivider = RCC_HCLK_DIV1;
  return HAL_RCC_ClockConfig(&clk, FLASH_LATENCY_1);
}

void routeSpi1Pins() {
  GPIO_InitTypeDef out{GPIO_PIN_5 | GPIO_PIN_7, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_HIGH};
  HAL_GPIO_Init(GPIOA, &out);
  GPIO_InitTypeDef in{GPIO_PIN_6, GPIO_MODE_INPUT, GPIO_NOPULL, 0};
  HAL_GPIO_Init(GPIOA, &in);
}

HAL_StatusTypeDef startSpiMaster(SPI_HandleTypeDef& handle, SPI_TypeDef* instance, uint32_t prescaler) {
  handle.Instance = instance;
  handle.Init.Mode = SPI_MODE_MASTER;
  handle.Init.Direction = SPI_DIRECTION_2LINES;
  handle.Init.DataSize = SPI_DATASIZE_8BIT;
  handle.Init.CLKPolarity = SPI_POLARITY_LOW;
  handle.Init.CLKPhase = SPI_PHASE_1EDGE;
  handle.Init.NSS = SPI_NSS_SOFT;
  handle.Init.BaudRatePrescaler = prescaler;
  handle.Init.FirstBit = SPI_FIRSTBIT_MSB;
  handle.Init.CRCPolynomial = 10;
  return HAL_SPI_Init(&handle);
}

}  // namespace test

extern "C" {

// The tick as either board starts it, chosen by the test.
HAL_StatusTypeDef HAL_InitTick(uint32_t TickPriority) {
  // SysTick counts core cycles, for example 72,000 per tick at 72 MHz. The configuration call
  // fails if the reload value does not fit the 24-bit counter.
  if (test::tickSource == test::TickSource::CoreTimer) {
    if (HAL_SYSTICK_Config(SystemCoreClock / 1000U) != 0U) {
      return HAL_ERROR;
    }
    HAL_NVIC_SetPriority(SysTick_IRQn, TickPriority, 0U);
    return HAL_OK;
  }
  HAL_NVIC_SetPriority(TIM1_UP_IRQn, TickPriority, 0U);
  HAL_NVIC_EnableIRQ(TIM1_UP_IRQn);
  __HAL_RCC_TIM1_CLK_ENABLE();
  test::tickTimer.Instance = TIM1;
  // Scales the counter to 1 MHz: at 72 MHz the prescaler is 71, and a period of 999 then makes
  // 1000 counts, or 1 ms. APB2 is undivided in both trees here, so TIM1 runs at PCLK2 itself.
  test::tickTimer.Init.Prescaler = (HAL_RCC_GetPCLK2Freq() / 1000000U) - 1U;
  test::tickTimer.Init.Period = 999U;
  test::tickTimer.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
  test::tickTimer.Init.CounterMode = TIM_COUNTERMODE_UP;
  if (HAL_TIM_Base_Init(&test::tickTimer) != HAL_OK) {
    return HAL_ERROR;
  }
  return HAL_TIM_Base_Start_IT(&test::tickTimer);
}

// Reached from TIM1_UP_IRQHandler through HAL_TIM_IRQHandler. The instance check keeps other
// timers from advancing the tick.
void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef* htim) {
  if (htim->Instance == TIM1) {
    HAL_IncTick();
  }
}

void SysTick_Handler(void) {
  HAL_IncTick();
  HAL_SYSTICK_IRQHandler();
}

void TIM1_UP_IRQHandler(void) { HAL_TIM_IRQHandler(&test::tickTimer); }

void EXTI0_IRQHandler(void) {
  ++test::exti0Handled;
  test::extiHandlerOrder.push_back(0);
  // Clears the line's pending flag; left set, it would request the interrupt again as soon as the
  // handler returned.
  HAL_GPIO_EXTI_IRQHandler(GPIO_PIN_0);
}

void EXTI1_IRQHandler(void) {
  ++test::exti1Handled;
  test::extiHandlerOrder.push_back(1);
  HAL_GPIO_EXTI_IRQHandler(GPIO_PIN_1);
}

}  // extern "C"
