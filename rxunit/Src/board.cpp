// The locator board's set-up: clock tree from the 8 MHz crystal, pins with their
// start levels, SPI1 for the radio, SPI2 for the display, ADC1 for the analog
// receiver, TIM4 for the encoder, TIM2 for the piezo and USART3. Every failing
// set-up call stops the firmware in _Error_Handler.
#include "main.h"
#include "pinSetup.h"

SPI_HandleTypeDef hspi1;
SPI_HandleTypeDef hspi2;
ADC_HandleTypeDef hadc1;
TIM_HandleTypeDef htim2;
TIM_HandleTypeDef htim4;
UART_HandleTypeDef huart3;

namespace {

constexpr uint32_t kSerialBaud = 115200;
constexpr uint32_t kEncoderReload = 64;  // the counter runs 0 to 64 and wraps at both ends
constexpr uint32_t kEncoderFilter = 5;   // 8 samples at half the timer clock must agree
constexpr uint32_t kPiezoPrescaler = 1;  // 72 MHz / 2: the counter runs at 36 MHz
constexpr uint32_t kPiezoReload = 36000;

void check(HAL_StatusTypeDef status, int line) {
  if (status != HAL_OK) {
    _Error_Handler(__FILE__, line);
  }
}

// Master, mode 0, 8-bit, MSB first, software select, bus clock / 32.
void initSpiMaster(SPI_HandleTypeDef* hspi, SPI_TypeDef* instance, int line) {
  hspi->Instance = instance;
  hspi->Init.Mode = SPI_MODE_MASTER;
  hspi->Init.Direction = SPI_DIRECTION_2LINES;
  hspi->Init.DataSize = SPI_DATASIZE_8BIT;
  hspi->Init.CLKPolarity = SPI_POLARITY_LOW;
  hspi->Init.CLKPhase = SPI_PHASE_1EDGE;
  hspi->Init.NSS = SPI_NSS_SOFT;
  hspi->Init.BaudRatePrescaler = SPI_BAUDRATEPRESCALER_32;
  hspi->Init.FirstBit = SPI_FIRSTBIT_MSB;
  hspi->Init.TIMode = SPI_TIMODE_DISABLE;
  hspi->Init.CRCCalculation = SPI_CRCCALCULATION_DISABLE;
  hspi->Init.CRCPolynomial = 10;
  check(HAL_SPI_Init(hspi), line);
}

void masterModeOff(TIM_HandleTypeDef* htim, int line) {
  TIM_MasterConfigTypeDef master{};
  master.MasterOutputTrigger = TIM_TRGO_RESET;
  master.MasterSlaveMode = TIM_MASTERSLAVEMODE_DISABLE;
  check(HAL_TIMEx_MasterConfigSynchronization(htim, &master), line);
}

}  // namespace

void _Error_Handler(const char* file, int line) {
  UNUSED(file);
  UNUSED(line);
  for (;;) {
  }
}

// HSE 8 MHz x 9 = 72 MHz for the core and APB2, APB1 at 36 MHz, ADC at 12 MHz;
// two flash wait states.
void SystemClock_Config() {
  RCC_OscInitTypeDef osc{};
  osc.OscillatorType = RCC_OSCILLATORTYPE_HSE;
  osc.HSEState = RCC_HSE_ON;
  osc.HSEPredivValue = RCC_HSE_PREDIV_DIV1;
  osc.PLL.PLLState = RCC_PLL_ON;
  osc.PLL.PLLSource = RCC_PLLSOURCE_HSE;
  osc.PLL.PLLMUL = RCC_PLL_MUL9;
  check(HAL_RCC_OscConfig(&osc), __LINE__);

  RCC_ClkInitTypeDef clk{};
  clk.ClockType = RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_HCLK | RCC_CLOCKTYPE_PCLK1 | RCC_CLOCKTYPE_PCLK2;
  clk.SYSCLKSource = RCC_SYSCLKSOURCE_PLLCLK;
  clk.AHBCLKDivider = RCC_SYSCLK_DIV1;
  clk.APB1CLKDivider = RCC_HCLK_DIV2;
  clk.APB2CLKDivider = RCC_HCLK_DIV1;
  check(HAL_RCC_ClockConfig(&clk, FLASH_LATENCY_2), __LINE__);

  RCC_PeriphCLKInitTypeDef peripheral{};
  peripheral.PeriphClockSelection = RCC_PERIPHCLK_ADC;
  peripheral.AdcClockSelection = RCC_ADCPCLK2_DIV6;
  check(HAL_RCCEx_PeriphCLKConfig(&peripheral), __LINE__);

  HAL_SYSTICK_Config(HAL_RCC_GetHCLKFreq() / 1000U);
  HAL_SYSTICK_CLKSourceConfig(SYSTICK_CLKSOURCE_HCLK);
  HAL_NVIC_SetPriority(SysTick_IRQn, 0, 0);
}

// Every output is written low before it becomes an output, so none starts high.
void MX_GPIO_Init() {
  __HAL_RCC_GPIOC_CLK_ENABLE();
  __HAL_RCC_GPIOD_CLK_ENABLE();
  __HAL_RCC_GPIOA_CLK_ENABLE();
  __HAL_RCC_GPIOB_CLK_ENABLE();

  HAL_GPIO_WritePin(LED_GPIO_Port, LED_Pin, GPIO_PIN_RESET);
  HAL_GPIO_WritePin(GPIOA, ANL_AGC_Pin | RFM69_CS_Pin | DISP_CS_Pin | DISP_DC_Pin | DISP_RST_Pin, GPIO_PIN_RESET);
  HAL_GPIO_WritePin(RFM69_RESET_GPIO_Port, RFM69_RESET_Pin, GPIO_PIN_RESET);

  configurePins(LED_GPIO_Port, LED_Pin, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW);
  configurePins(ANL_AGC_GPIO_Port, ANL_AGC_Pin, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW);
  configurePins(GPIOA, RFM69_CS_Pin | DISP_CS_Pin | DISP_DC_Pin | DISP_RST_Pin, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL,
                GPIO_SPEED_FREQ_HIGH);
  // The line latches the radio's rising edges; its interrupt stays off.
  configurePins(RFM69_DIO2_GPIO_Port, RFM69_DIO2_Pin, GPIO_MODE_IT_RISING, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW);
  configurePins(RFM69_RESET_GPIO_Port, RFM69_RESET_Pin, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW);
  // No pull resistor inside: the button needs one on the board.
  configurePins(ENC_BTN_GPIO_Port, ENC_BTN_Pin, GPIO_MODE_INPUT, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW);
}

// APB2 72 MHz / 32 = 2.25 MHz for the radio.
void MX_SPI1_Init() { initSpiMaster(&hspi1, SPI1, __LINE__); }

// APB1 36 MHz / 32 = 1.125 MHz for the display.
void MX_SPI2_Init() { initSpiMaster(&hspi2, SPI2, __LINE__); }

// Channel 0 converted over and over: 71.5 + 12.5 ADC clocks, 7 us each.
void MX_ADC1_Init() {
  hadc1.Instance = ADC1;
  hadc1.Init.ScanConvMode = ADC_SCAN_DISABLE;
  hadc1.Init.ContinuousConvMode = ENABLE;
  hadc1.Init.DiscontinuousConvMode = DISABLE;
  hadc1.Init.ExternalTrigConv = ADC_SOFTWARE_START;
  hadc1.Init.DataAlign = ADC_DATAALIGN_RIGHT;
  hadc1.Init.NbrOfConversion = 1;
  check(HAL_ADC_Init(&hadc1), __LINE__);

  ADC_ChannelConfTypeDef channel{};
  channel.Channel = ADC_CHANNEL_0;
  channel.Rank = ADC_REGULAR_RANK_1;
  channel.SamplingTime = ADC_SAMPLETIME_71CYCLES_5;
  check(HAL_ADC_ConfigChannel(&hadc1, &channel), __LINE__);
}

// Encoder interface on both inputs; the encoder module sets the counter and prescaler.
void MX_TIM4_Init() {
  htim4.Instance = TIM4;
  htim4.Init.Prescaler = 0;
  htim4.Init.CounterMode = TIM_COUNTERMODE_UP;
  htim4.Init.Period = kEncoderReload;
  htim4.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
  htim4.Init.AutoReloadPreload = TIM_AUTORELOAD_PRELOAD_DISABLE;
  TIM_Encoder_InitTypeDef encoder{};
  encoder.EncoderMode = TIM_ENCODERMODE_TI12;
  encoder.IC1Polarity = TIM_ICPOLARITY_RISING;
  encoder.IC1Selection = TIM_ICSELECTION_DIRECTTI;
  encoder.IC1Prescaler = TIM_ICPSC_DIV4;
  encoder.IC1Filter = kEncoderFilter;
  encoder.IC2Polarity = TIM_ICPOLARITY_RISING;
  encoder.IC2Selection = TIM_ICSELECTION_DIRECTTI;
  encoder.IC2Prescaler = TIM_ICPSC_DIV4;
  encoder.IC2Filter = kEncoderFilter;
  check(HAL_TIM_Encoder_Init(&htim4, &encoder), __LINE__);
  masterModeOff(&htim4, __LINE__);
}

// Channel 1 toggles once per counter period: 18 MHz / (ARR + 1) Hz on PA15.
void MX_TIM2_Init() {
  htim2.Instance = TIM2;
  htim2.Init.Prescaler = kPiezoPrescaler;
  htim2.Init.CounterMode = TIM_COUNTERMODE_UP;
  htim2.Init.Period = kPiezoReload;
  htim2.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
  htim2.Init.AutoReloadPreload = TIM_AUTORELOAD_PRELOAD_ENABLE;
  check(HAL_TIM_OC_Init(&htim2), __LINE__);
  masterModeOff(&htim2, __LINE__);
  TIM_OC_InitTypeDef channel{};
  channel.OCMode = TIM_OCMODE_TOGGLE;
  channel.Pulse = 0;
  channel.OCPolarity = TIM_OCPOLARITY_HIGH;
  channel.OCFastMode = TIM_OCFAST_DISABLE;
  check(HAL_TIM_OC_ConfigChannel(&htim2, &channel, TIM_CHANNEL_1), __LINE__);
  HAL_TIM_MspPostInit(&htim2);
}

// Receive only, and nothing reads it.
void MX_USART3_UART_Init() {
  huart3.Instance = USART3;
  huart3.Init.BaudRate = kSerialBaud;
  huart3.Init.WordLength = UART_WORDLENGTH_8B;
  huart3.Init.StopBits = UART_STOPBITS_1;
  huart3.Init.Parity = UART_PARITY_NONE;
  huart3.Init.Mode = UART_MODE_RX;
  huart3.Init.HwFlowCtl = UART_HWCONTROL_NONE;
  huart3.Init.OverSampling = UART_OVERSAMPLING_16;
  check(HAL_UART_Init(&huart3), __LINE__);
}
