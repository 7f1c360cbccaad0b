// Interrupt and fault handlers. Only the tick touches program data.
#include "stm32f1xx_it.h"

#include "main.h"

extern "C" {

void NMI_Handler(void) {}

void HardFault_Handler(void) {
  // Spinning here keeps the main loop from resuming after the fault.
  for (;;) {
  }
}

void MemManage_Handler(void) {
  for (;;) {
  }
}

void BusFault_Handler(void) {
  for (;;) {
  }
}

void UsageFault_Handler(void) {
  for (;;) {
  }
}

void SVC_Handler(void) {}

void DebugMon_Handler(void) {}

void PendSV_Handler(void) {}

void SysTick_Handler(void) {
  // Advances the count behind HAL_GetTick; without it HAL_Delay would never return.
  HAL_IncTick();
  HAL_SYSTICK_IRQHandler();
}

void EXTI0_IRQHandler(void) { HAL_GPIO_EXTI_IRQHandler(GPIO_PIN_0); }

void TIM3_IRQHandler(void) { HAL_TIM_IRQHandler(&htim3); }

// Uses the same handle that main passes to digitalBeaconInit for the radio.
void SPI1_IRQHandler(void) { HAL_SPI_IRQHandler(&hspi1); }

}  // extern "C"
