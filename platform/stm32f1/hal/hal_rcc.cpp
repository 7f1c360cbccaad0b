// Clock tree set-up through RCC and the flash wait states, with the ready-flag
// waits bounded by the HAL's time-outs.
#include "hal_internal.h"

namespace {

// Reads SWS, the source the hardware reports in use, not the SW request bits, so a switch still in
// progress shows the old source.
uint32_t systemClockSource() { return (RCC->CFGR & RCC_CFGR_SWS) >> RCC_CFGR_SWS_Pos; }

bool pllFedByHse() { return (RCC->CFGR & RCC_CFGR_PLLSRC) != 0U; }

// HSE counts as in use both directly and through a PLL that it feeds. configureHse relies on this
// to avoid stopping the clock the core runs on.
bool hseDrivesSystemClock() {
  const uint32_t source = systemClockSource();
  return source == RCC_SYSCLKSOURCE_HSE || (source == RCC_SYSCLKSOURCE_PLLCLK && pllFedByHse());
}

bool hsiDrivesSystemClock() {
  const uint32_t source = systemClockSource();
  return source == RCC_SYSCLKSOURCE_HSI || (source == RCC_SYSCLKSOURCE_PLLCLK && !pllFedByHse());
}

// Compares the masked bit with the wanted level, so the same helper waits for an oscillator to
// start (true) or to stop (false).
bool flagIs(uint32_t flag, bool set) { return ((RCC->CR & flag) != 0U) == set; }

// While HSE drives the system clock, directly or through the PLL, nothing is touched: a request to
// switch it off fails, and any other state returns HAL_OK without being applied.
HAL_StatusTypeDef configureHse(uint32_t state) {
  if (hseDrivesSystemClock()) {
    return state == RCC_HSE_OFF ? HAL_ERROR : HAL_OK;
  }
  // HSEBYP can only be changed with the oscillator off, so HSEON goes first and is set again after
  // the bypass choice.
  CLEAR_BIT(RCC->CR, RCC_CR_HSEON);
  CLEAR_BIT(RCC->CR, RCC_CR_HSEBYP);
  if (state == RCC_HSE_BYPASS) {
    SET_BIT(RCC->CR, RCC_CR_HSEBYP);
  }
  if (state != RCC_HSE_OFF) {
    SET_BIT(RCC->CR, RCC_CR_HSEON);
  }
  const bool on = state != RCC_HSE_OFF;
  return halWaitUntil([on] { return flagIs(RCC_CR_HSERDY, on); }, HSE_STARTUP_TIMEOUT) ? HAL_OK : HAL_TIMEOUT;
}

// Unlike HSE, a running HSI may be configured while it drives the system clock, because setting
// HSION again changes nothing; only switching it off is refused. The trim is masked to its field
// and written once the oscillator is ready.
HAL_StatusTypeDef configureHsi(uint32_t state, uint32_t trim) {
  const bool on = state != RCC_HSI_OFF;
  if (hsiDrivesSystemClock() && !on) {
    return HAL_ERROR;
  }
  if (on) {
    SET_BIT(RCC->CR, RCC_CR_HSION);
  } else {
    CLEAR_BIT(RCC->CR, RCC_CR_HSION);
  }
  if (!halWaitUntil([on] { return flagIs(RCC_CR_HSIRDY, on); }, HSI_TIMEOUT_VALUE)) {
    return HAL_TIMEOUT;
  }
  if (on) {
    MODIFY_REG(RCC->CR, RCC_CR_HSITRIM, (trim << RCC_CR_HSITRIM_Pos) & RCC_CR_HSITRIM);
  }
  return HAL_OK;
}

HAL_StatusTypeDef configurePll(const RCC_OscInitTypeDef& osc) {
  if (systemClockSource() == RCC_SYSCLKSOURCE_PLLCLK) {
    return HAL_ERROR;  // the PLL cannot be changed while it drives the system clock
  }
  // The source, predivider and multiplier bits can only be written with the PLL off, so it is
  // stopped and PLLRDY must fall before CFGR changes. A PLLState other than RCC_PLL_ON ends there,
  // with the PLL left off.
  CLEAR_BIT(RCC->CR, RCC_CR_PLLON);
  if (!halWaitUntil([] { return flagIs(RCC_CR_PLLRDY, false); }, PLL_TIMEOUT_VALUE)) {
    return HAL_TIMEOUT;
  }
  if (osc.PLL.PLLState != RCC_PLL_ON) {
    return HAL_OK;
  }
  if (osc.PLL.PLLSource == RCC_PLLSOURCE_HSE) {
    MODIFY_REG(RCC->CFGR, RCC_CFGR_PLLXTPRE, osc.HSEPredivValue & RCC_CFGR_PLLXTPRE);
  }
  MODIFY_REG(RCC->CFGR, RCC_CFGR_PLLSRC | RCC_CFGR_PLLMULL,
             (osc.PLL.PLLSource & RCC_CFGR_PLLSRC) | (osc.PLL.PLLMUL & RCC_CFGR_PLLMULL));
  SET_BIT(RCC->CR, RCC_CR_PLLON);
  return halWaitUntil([] { return flagIs(RCC_CR_PLLRDY, true); }, PLL_TIMEOUT_VALUE) ? HAL_OK : HAL_TIMEOUT;
}

// Reads the setting back, so callers learn whether the new wait states took effect before they
// depend on them.
bool setFlashLatency(uint32_t latency) {
  __HAL_FLASH_SET_LATENCY(latency);
  return __HAL_FLASH_GET_LATENCY() == latency;
}

bool sourceReady(uint32_t source) {
  switch (source) {
    case RCC_SYSCLKSOURCE_HSI:
      return flagIs(RCC_CR_HSIRDY, true);
    case RCC_SYSCLKSOURCE_HSE:
      return flagIs(RCC_CR_HSERDY, true);
    case RCC_SYSCLKSOURCE_PLLCLK:
      return flagIs(RCC_CR_PLLRDY, true);
    default:
      return false;
  }
}

// Refuses a source whose ready flag is down or whose code is unknown, then requests it in SW and
// polls SWS until the hardware confirms the change.
HAL_StatusTypeDef switchSystemClock(uint32_t source) {
  if (!sourceReady(source)) {
    return HAL_ERROR;
  }
  MODIFY_REG(RCC->CFGR, RCC_CFGR_SW, source << RCC_CFGR_SW_Pos);
  const bool switched = halWaitUntil([source] { return systemClockSource() == source; }, CLOCKSWITCH_TIMEOUT_VALUE);
  return switched ? HAL_OK : HAL_TIMEOUT;
}

// Distance between the two APB divider fields. Divider values are coded for PPRE1 (bits 8 to 10),
// so PPRE2 (bits 11 to 13) needs them 3 bits higher: divide by 16 is 0x700 for APB1 and 0x3800 for
// APB2.
constexpr uint32_t kApb2DividerShift = RCC_CFGR_PPRE2_Pos - RCC_CFGR_PPRE1_Pos;

}  // namespace

extern "C" {

// The oscillators are handled before the PLL, since the PLL needs its input running. The first
// failure is returned at once, and steps already done stay in effect. RCC_PLL_NONE leaves the PLL
// as it is.
HAL_StatusTypeDef HAL_RCC_OscConfig(RCC_OscInitTypeDef* RCC_OscInitStruct) {
  if (RCC_OscInitStruct == nullptr) {
    return HAL_ERROR;
  }
  const RCC_OscInitTypeDef& osc = *RCC_OscInitStruct;
  if ((osc.OscillatorType & (RCC_OSCILLATORTYPE_LSE | RCC_OSCILLATORTYPE_LSI)) != 0U) {
    return HAL_ERROR;  // the low-speed oscillators are not used by these boards
  }
  if ((osc.OscillatorType & RCC_OSCILLATORTYPE_HSE) != 0U) {
    const HAL_StatusTypeDef status = configureHse(osc.HSEState);
    if (status != HAL_OK) {
      return status;
    }
  }
  if ((osc.OscillatorType & RCC_OSCILLATORTYPE_HSI) != 0U) {
    const HAL_StatusTypeDef status = configureHsi(osc.HSIState, osc.HSICalibrationValue);
    if (status != HAL_OK) {
      return status;
    }
  }
  if (osc.PLL.PLLState != RCC_PLL_NONE) {
    return configurePll(osc);
  }
  return HAL_OK;
}

// Applies only the parts selected in ClockType. The order matters: wait states are raised before
// the switch and lowered after it, and the final APB dividers come last. For example, going from 8
// MHz with 0 wait states to 72 MHz with 2 raises the latency first.
HAL_StatusTypeDef HAL_RCC_ClockConfig(RCC_ClkInitTypeDef* RCC_ClkInitStruct, uint32_t FLatency) {
  if (RCC_ClkInitStruct == nullptr || FLatency > FLASH_LATENCY_2) {
    return HAL_ERROR;
  }
  const RCC_ClkInitTypeDef& clk = *RCC_ClkInitStruct;
  // More wait states before a faster clock, fewer only after a slower one.
  if (FLatency > __HAL_FLASH_GET_LATENCY() && !setFlashLatency(FLatency)) {
    return HAL_ERROR;
  }
  if ((clk.ClockType & RCC_CLOCKTYPE_HCLK) != 0U) {
    // The slowest APB clocks while the AHB divider changes keep the buses in range.
    if ((clk.ClockType & RCC_CLOCKTYPE_PCLK1) != 0U) {
      MODIFY_REG(RCC->CFGR, RCC_CFGR_PPRE1, RCC_HCLK_DIV16);
    }
    if ((clk.ClockType & RCC_CLOCKTYPE_PCLK2) != 0U) {
      MODIFY_REG(RCC->CFGR, RCC_CFGR_PPRE2, RCC_HCLK_DIV16 << kApb2DividerShift);
    }
    MODIFY_REG(RCC->CFGR, RCC_CFGR_HPRE, clk.AHBCLKDivider & RCC_CFGR_HPRE);
  }
  if ((clk.ClockType & RCC_CLOCKTYPE_SYSCLK) != 0U) {
    const HAL_StatusTypeDef status = switchSystemClock(clk.SYSCLKSource);
    if (status != HAL_OK) {
      return status;
    }
  }
  if (FLatency < __HAL_FLASH_GET_LATENCY() && !setFlashLatency(FLatency)) {
    return HAL_ERROR;
  }
  if ((clk.ClockType & RCC_CLOCKTYPE_PCLK1) != 0U) {
    MODIFY_REG(RCC->CFGR, RCC_CFGR_PPRE1, clk.APB1CLKDivider & RCC_CFGR_PPRE1);
  }
  if ((clk.ClockType & RCC_CLOCKTYPE_PCLK2) != 0U) {
    MODIFY_REG(RCC->CFGR, RCC_CFGR_PPRE2, (clk.APB2CLKDivider << kApb2DividerShift) & RCC_CFGR_PPRE2);
  }
  // SystemCoreClock must be refreshed before the tick restarts, because the default HAL_InitTick
  // derives its reload value from it. The stored priority keeps the tick interrupt at its earlier
  // level.
  SystemCoreClockUpdate();
  return HAL_InitTick(uwTickPrio);
}

HAL_StatusTypeDef HAL_RCCEx_PeriphCLKConfig(RCC_PeriphCLKInitTypeDef* PeriphClkInit) {
  if (PeriphClkInit == nullptr || (PeriphClkInit->PeriphClockSelection & RCC_PERIPHCLK_RTC) != 0U) {
    return HAL_ERROR;  // the real-time clock is not used by these boards
  }
  if ((PeriphClkInit->PeriphClockSelection & RCC_PERIPHCLK_ADC) != 0U) {
    MODIFY_REG(RCC->CFGR, RCC_CFGR_ADCPRE, PeriphClkInit->AdcClockSelection & RCC_CFGR_ADCPRE);
  }
  if ((PeriphClkInit->PeriphClockSelection & RCC_PERIPHCLK_USB) != 0U) {
    MODIFY_REG(RCC->CFGR, RCC_CFGR_USBPRE, PeriphClkInit->UsbClockSelection & RCC_CFGR_USBPRE);
  }
  return HAL_OK;
}

// Works from a single read of CFGR, so source, multiplier and predivider belong together. With an
// 8 MHz HSE_VALUE, no predivider and multiplier code 7, the result is 8 MHz * (7 + 2) = 72 MHz. A
// PLL fed by HSI gets half of HSI_VALUE.
uint32_t HAL_RCC_GetSysClockFreq(void) {
  const uint32_t cfgr = RCC->CFGR;
  switch ((cfgr & RCC_CFGR_SWS) >> RCC_CFGR_SWS_Pos) {
    case RCC_SYSCLKSOURCE_HSE:
      return HSE_VALUE;
    case RCC_SYSCLKSOURCE_PLLCLK: {
      uint32_t multiplier = ((cfgr & RCC_CFGR_PLLMULL) >> RCC_CFGR_PLLMULL_Pos) + 2U;
      if (multiplier > 16U) {
        multiplier = 16U;  // codes 14 and 15 both multiply by 16
      }
      if ((cfgr & RCC_CFGR_PLLSRC) == 0U) {
        return (HSI_VALUE / 2U) * multiplier;
      }
      const uint32_t input = (cfgr & RCC_CFGR_PLLXTPRE) != 0U ? HSE_VALUE / 2U : HSE_VALUE;
      return input * multiplier;
    }
    default:
      return HSI_VALUE;
  }
}

uint32_t HAL_RCC_GetHCLKFreq(void) { return SystemCoreClock; }

// The table holds shift counts, so field value 4 gives a shift of 1: 72 MHz becomes 36 MHz. The
// result is as current as SystemCoreClock, which SystemCoreClockUpdate refreshes.
uint32_t HAL_RCC_GetPCLK1Freq(void) {
  return HAL_RCC_GetHCLKFreq() >> APBPrescTable[(RCC->CFGR & RCC_CFGR_PPRE1) >> RCC_CFGR_PPRE1_Pos];
}

uint32_t HAL_RCC_GetPCLK2Freq(void) {
  return HAL_RCC_GetHCLKFreq() >> APBPrescTable[(RCC->CFGR & RCC_CFGR_PPRE2) >> RCC_CFGR_PPRE2_Pos];
}

void HAL_RCC_GetClockConfig(RCC_ClkInitTypeDef* RCC_ClkInitStruct, uint32_t* pFLatency) {
  const uint32_t cfgr = RCC->CFGR;
  RCC_ClkInitStruct->ClockType = RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_HCLK | RCC_CLOCKTYPE_PCLK1 | RCC_CLOCKTYPE_PCLK2;
  RCC_ClkInitStruct->SYSCLKSource = cfgr & RCC_CFGR_SW;
  RCC_ClkInitStruct->AHBCLKDivider = cfgr & RCC_CFGR_HPRE;
  RCC_ClkInitStruct->APB1CLKDivider = cfgr & RCC_CFGR_PPRE1;
  // Moved down to the APB1 position, the coding HAL_RCC_ClockConfig expects, so the filled
  // structure can be passed back to it. Both pointers must be valid, as neither is checked.
  RCC_ClkInitStruct->APB2CLKDivider = (cfgr & RCC_CFGR_PPRE2) >> kApb2DividerShift;
  *pFLatency = __HAL_FLASH_GET_LATENCY();
}

}  // extern "C"
