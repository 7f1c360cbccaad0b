// What a board's firmware would provide, for exercising the virtual chip through
// the HAL: a switchable tick source, interrupt handlers that count, and the clock
// trees of the two boards.
#pragma once

#include <cstdint>
#include <vector>

#include "stm32f1xx_hal.h"
#include "vchip/mcu.h"

namespace test {

enum class TickSource { CoreTimer, Tim1 };

// The tick the next HAL_InitTick starts: SysTick like the beacon, TIM1 like the locator.
extern TickSource tickSource;
extern TIM_HandleTypeDef tickTimer;
extern int exti0Handled;
extern int exti1Handled;
// The external lines whose handlers ran, in the order they ran (0 or 1 each).
extern std::vector<int> extiHandlerOrder;

// 8 MHz crystal, PLL x 9: 72 MHz core, APB1 36 MHz (its timers 72 MHz), APB2 72 MHz.
HAL_StatusTypeDef startLocatorClocks();
// A tree of the tests' own from the internal oscillator: PLL HSI / 2 x 12 = 48 MHz
// core and APB2, APB1 halved to 24 MHz (its timers 48 MHz), one flash wait state.
HAL_StatusTypeDef startInternalClocks();

// SPI1's clock (PA5) and data out (PA7) on their alternate function, data in (PA6) an input.
void routeSpi1Pins();
// A master in mode 0 with 8-bit frames, most significant bit first, chip select by software.
HAL_StatusTypeDef startSpiMaster(SPI_HandleTypeDef& handle, SPI_TypeDef* instance, uint32_t prescaler);

inline constexpr std::uint32_t kLocatorCrystalHz = 8'000'000;

}  // namespace test
