// Start-up of the HAL, the core clock variable and the tick helpers.
#include "hal_internal.h"

uint32_t halAfioDebugPortSetting = AFIO_MAPR_SWJ_CFG_RESET;

namespace {
constexpr uint32_t kResetCoreClockHz = 72000000U;  // the value before the first clock set-up
constexpr uint32_t kInvalidTickPriority = 1U << NVIC_PRIO_BITS;
}  // namespace

extern "C" {

uint32_t SystemCoreClock = kResetCoreClockHz;
const uint8_t AHBPrescTable[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 6, 7, 8, 9};
const uint8_t APBPrescTable[8] = {0, 0, 0, 0, 1, 2, 3, 4};
uint32_t uwTickPrio = kInvalidTickPriority;

void SystemCoreClockUpdate(void) {
  const uint32_t hpre = (RCC->CFGR & RCC_CFGR_HPRE) >> RCC_CFGR_HPRE_Pos;
  SystemCoreClock = HAL_RCC_GetSysClockFreq() >> AHBPrescTable[hpre];
}

HAL_StatusTypeDef HAL_Init(void) {
  __HAL_FLASH_PREFETCH_BUFFER_ENABLE();
  HAL_NVIC_SetPriorityGrouping(NVIC_PRIORITYGROUP_4);
  // Recorded here as well as by the default tick set-up, so that the clock set-up
  // restarts a board's own tick at the same priority.
  uwTickPrio = TICK_INT_PRIORITY;
  const HAL_StatusTypeDef tickStatus = HAL_InitTick(uwTickPrio);
  HAL_MspInit();
  return tickStatus;
}

__attribute__((weak)) void HAL_MspInit(void) {}

// The default tick: SysTick at 1 kHz of the core clock as SystemCoreClock states it.
__attribute__((weak)) HAL_StatusTypeDef HAL_InitTick(uint32_t TickPriority) {
  if (TickPriority >= kInvalidTickPriority) {
    return HAL_ERROR;
  }
  if (HAL_SYSTICK_Config(SystemCoreClock / 1000U) != 0U) {
    return HAL_ERROR;
  }
  HAL_NVIC_SetPriority(SysTick_IRQn, TickPriority, 0U);
  uwTickPrio = TickPriority;
  return HAL_OK;
}

uint32_t HAL_GetTickPrio(void) { return uwTickPrio; }

void HAL_Delay(uint32_t Delay) {
  const uint32_t start = HAL_GetTick();
  uint32_t wait = Delay;
  if (wait < HAL_MAX_DELAY) {
    wait += 1U;  // the first tick may come at once, so wait one more for at least Delay ms
  }
  while ((HAL_GetTick() - start) < wait) {
  }
}

}  // extern "C"

void halSpinCycles(uint32_t cycles) {
  for (uint32_t i = 0; i < cycles; ++i) {
    __NOP();
  }
}
