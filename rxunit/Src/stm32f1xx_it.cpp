// Interrupt and fault handlers. Only the tick touches program data.
#include "stm32f1xx_it.h"

#include "main.h"

extern "C" {

void NMI_Handler(void) {}

void HardFault_Handler(void) {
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

// The tick comes from TIM1; SysTick runs but changes nothing.
void SysTick_Handler(void) { HAL_SYSTICK_IRQHandler(); }

void TIM1_UP_IRQHandler(void) { HAL_TIM_IRQHandler(&htim1); }

}  // extern "C"
