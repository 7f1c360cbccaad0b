// The beacon board's set-up: clock tree from the internal oscillator, pins with
// their start levels, SPI1 for the radio, TIM3 and USART1. Every failing set-up
// call stops the firmware in _Error_Handler.
#include "main.h"

SPI_HandleTypeDef hspi1;
TIM_HandleTypeDef htim3;
UART_HandleTypeDef huart1;

namespace {

constexpr uint32_t kHsiCalibration = 16;  // the factory trim: 8 MHz
constexpr uint32_t kSerialBaud = 1200;

void check(HAL_StatusTypeDef status, int line) {
  if (status != HAL_OK) {
    _Error_Handler(__FILE__, line);
  }
}

}  // namespace

void _Error_Handler(const char* file, int line) {
  UNUSED(file);
  UNUSED(line);
  for (;;) {
    __WFI();
  }
}

// HSI 8 MHz / 2 x 9 = 36 MHz for the core and both buses; one flash wait state.
void SystemClock_Config() {
  RCC_OscInitTypeDef osc{};
  osc.OscillatorType = RCC_OSCILLATORTYPE_HSI;
  osc.HSIState = RCC_HSI_ON;
  osc.HSICalibrationValue = kHsiCalibration;
  osc.PLL.PLLState = RCC_PLL_ON;
  osc.PLL.PLLSource = RCC_PLLSOURCE_HSI_DIV2;
  osc.PLL.PLLMUL = RCC_PLL_MUL9;
  check(HAL_RCC_OscConfig(&osc), __LINE__);

  RCC_ClkInitTypeDef clk{};
  clk.ClockType = RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_HCLK | RCC_CLOCKTYPE_PCLK1 | RCC_CLOCKTYPE_PCLK2;
  clk.SYSCLKSource = RCC_SYSCLKSOURCE_PLLCLK;
  clk.AHBCLKDivider = RCC_SYSCLK_DIV1;
  clk.APB1CLKDivider = RCC_HCLK_DIV1;
  clk.APB2CLKDivider = RCC_HCLK_DIV1;
  check(HAL_RCC_ClockConfig(&clk, FLASH_LATENCY_1), __LINE__);

  HAL_SYSTICK_Config(HAL_RCC_GetHCLKFreq() / 1000U);
  HAL_SYSTICK_CLKSourceConfig(SYSTICK_CLKSOURCE_HCLK);
  HAL_NVIC_SetPriority(SysTick_IRQn, 0, 0);
}

// Every output is written low before it becomes an output, so none starts high.
void MX_GPIO_Init() {
  __HAL_RCC_GPIOC_CLK_ENABLE();
  __HAL_RCC_GPIOA_CLK_ENABLE();
  __HAL_RCC_GPIOB_CLK_ENABLE();

  HAL_GPIO_WritePin(LED_GPIO_Port, LED_Pin, GPIO_PIN_RESET);
  HAL_GPIO_WritePin(GPIOA, RFM69_CS_Pin | ANL_DATA_Pin, GPIO_PIN_RESET);
  HAL_GPIO_WritePin(GPIOB, RFM69_RESET_Pin | ANL_ENABLE_Pin | BUZZER_Pin, GPIO_PIN_RESET);

  configurePins(LED_GPIO_Port, LED_Pin, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW);
  configurePins(RFM69_CS_GPIO_Port, RFM69_CS_Pin, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_HIGH);
  configurePins(ANL_DATA_GPIO_Port, ANL_DATA_Pin, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW);
  configurePins(RFM69_DIO2_GPIO_Port, RFM69_DIO2_Pin, GPIO_MODE_IT_RISING, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW);
  configurePins(GPIOB, RFM69_RESET_Pin | ANL_ENABLE_Pin | BUZZER_Pin, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL,
                GPIO_SPEED_FREQ_LOW);
  configurePins(LIFTOFF_GPIO_Port, LIFTOFF_Pin, GPIO_MODE_INPUT, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW);

  HAL_NVIC_SetPriority(EXTI0_IRQn, 0, 0);
  HAL_NVIC_EnableIRQ(EXTI0_IRQn);
}

// Master, mode 0, 8-bit, MSB first, software select; 36 MHz / 32 = 1.125 MHz.
void MX_SPI1_Init() {
  hspi1.Instance = SPI1;
  hspi1.Init.Mode = SPI_MODE_MASTER;
  hspi1.Init.Direction = SPI_DIRECTION_2LINES;
  hspi1.Init.DataSize = SPI_DATASIZE_8BIT;
  hspi1.Init.CLKPolarity = SPI_POLARITY_LOW;
  hspi1.Init.CLKPhase = SPI_PHASE_1EDGE;
  hspi1.Init.NSS = SPI_NSS_SOFT;
  hspi1.Init.BaudRatePrescaler = SPI_BAUDRATEPRESCALER_32;
  hspi1.Init.FirstBit = SPI_FIRSTBIT_MSB;
  hspi1.Init.TIMode = SPI_TIMODE_DISABLE;
  hspi1.Init.CRCCalculation = SPI_CRCCALCULATION_DISABLE;
  hspi1.Init.CRCPolynomial = 10;
  check(HAL_SPI_Init(&hspi1), __LINE__);
}

// Set up but never started.
void MX_TIM3_Init() {
  htim3.Instance = TIM3;
  htim3.Init.Prescaler = 0;
  htim3.Init.CounterMode = TIM_COUNTERMODE_UP;
  htim3.Init.Period = 0;
  htim3.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
  htim3.Init.AutoReloadPreload = TIM_AUTORELOAD_PRELOAD_DISABLE;
  check(HAL_TIM_Base_Init(&htim3), __LINE__);

  TIM_ClockConfigTypeDef clock{};
  clock.ClockSource = TIM_CLOCKSOURCE_INTERNAL;
  check(HAL_TIM_ConfigClockSource(&htim3, &clock), __LINE__);

  TIM_MasterConfigTypeDef master{};
  master.MasterOutputTrigger = TIM_TRGO_RESET;
  master.MasterSlaveMode = TIM_MASTERSLAVEMODE_DISABLE;
  check(HAL_TIMEx_MasterConfigSynchronization(&htim3, &master), __LINE__);
}

// Transmit only, and nothing is ever sent.
void MX_USART1_UART_Init() {
  huart1.Instance = USART1;
  huart1.Init.BaudRate = kSerialBaud;
  huart1.Init.WordLength = UART_WORDLENGTH_8B;
  huart1.Init.StopBits = UART_STOPBITS_1;
  huart1.Init.Parity = UART_PARITY_NONE;
  huart1.Init.Mode = UART_MODE_TX;
  huart1.Init.HwFlowCtl = UART_HWCONTROL_NONE;
  huart1.Init.OverSampling = UART_OVERSAMPLING_16;
  check(HAL_UART_Init(&huart1), __LINE__);
}
