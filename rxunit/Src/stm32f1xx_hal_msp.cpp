// Pins, clocks and interrupts of each peripheral, called back by the HAL during
// set-up. Each hook acts only for its own instance.
#include <initializer_list>

#include "main.h"
#include "pinSetup.h"

extern "C" {

void HAL_MspInit(void) {
  // The AFIO clock must run before the remaps here and in HAL_TIM_MspPostInit, whose register
  // writes would otherwise be lost.
  __HAL_RCC_AFIO_CLK_ENABLE();
  // All four priority bits select preemption, so the zero subpriority below has no effect;
  // grouping comes first because HAL_NVIC_SetPriority encodes with the current one.
  HAL_NVIC_SetPriorityGrouping(NVIC_PRIORITYGROUP_4);
  for (const IRQn_Type exception : {MemoryManagement_IRQn, BusFault_IRQn, UsageFault_IRQn, SVCall_IRQn,
                                    DebugMonitor_IRQn, PendSV_IRQn, SysTick_IRQn}) {
    // At a shared priority 0 none of these handlers can preempt another.
    HAL_NVIC_SetPriority(exception, 0, 0);
  }
  __HAL_AFIO_REMAP_SWJ_NOJTAG();  // serial-wire debug only: frees PA15 for the piezo
}

void HAL_ADC_MspInit(ADC_HandleTypeDef* hadc) {
  if (hadc->Instance != ADC1) {
    return;
  }
  __HAL_RCC_ADC1_CLK_ENABLE();
  configurePins(ANL_LEVEL_GPIO_Port, ANL_LEVEL_Pin, GPIO_MODE_ANALOG, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW);
}

void HAL_SPI_MspInit(SPI_HandleTypeDef* hspi) {
  if (hspi->Instance == SPI1) {
    __HAL_RCC_SPI1_CLK_ENABLE();
    // The SPI block drives clock and MOSI, hence alternate function; on this chip family a
    // peripheral reads MISO through a plain input.
    configurePins(GPIOA, RFM69_SCK_Pin | RFM69_MOSI_Pin, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_HIGH);
    configurePins(RFM69_MISO_GPIO_Port, RFM69_MISO_Pin, GPIO_MODE_INPUT, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW);
  } else if (hspi->Instance == SPI2) {
    __HAL_RCC_SPI2_CLK_ENABLE();
    configurePins(GPIOB, DISP_SCK_Pin | DISP_MOSI_Pin, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_HIGH);
  }
}

void HAL_TIM_Encoder_MspInit(TIM_HandleTypeDef* htim) {
  if (htim->Instance != TIM4) {
    return;
  }
  __HAL_RCC_TIM4_CLK_ENABLE();
  // Pull-ups hold the encoder lines high while nothing drives them low.
  configurePins(GPIOB, ENC_A_Pin | ENC_B_Pin, GPIO_MODE_INPUT, GPIO_PULLUP, GPIO_SPEED_FREQ_LOW);
}

void HAL_TIM_OC_MspInit(TIM_HandleTypeDef* htim) {
  if (htim->Instance != TIM2) {
    return;
  }
  // Only the clock is set here; the output pin waits for HAL_TIM_MspPostInit.
  __HAL_RCC_TIM2_CLK_ENABLE();
}

void HAL_TIM_MspPostInit(TIM_HandleTypeDef* htim) {
  if (htim->Instance != TIM2) {
    return;
  }
  configurePins(PIEZO_GPIO_Port, PIEZO_Pin, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW);
  // Relies on HAL_MspInit having released PA15 from JTAG.
  __HAL_AFIO_REMAP_TIM2_PARTIAL_1();  // channel 1 on PA15
}

void HAL_UART_MspInit(UART_HandleTypeDef* huart) {
  if (huart->Instance != USART3) {
    return;
  }
  __HAL_RCC_USART3_CLK_ENABLE();
  configurePins(USART3_TX_GPIO_Port, USART3_TX_Pin, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_HIGH);
  // With no pull, the idle high level must come from the sender.
  configurePins(USART3_RX_GPIO_Port, USART3_RX_Pin, GPIO_MODE_INPUT, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW);
}

}  // extern "C"
