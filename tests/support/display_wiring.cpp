/*
 * Brings the display's bus up in order of dependence, from HAL and the core clocks to the port
 * clocks, the pins and at last SPI2, and returns the first status that is not HAL_OK.
 */
#include "display_wiring.h"

#include "board_support.h"

namespace test {

HAL_StatusTypeDef wireLocatorDisplay(SPI_HandleTypeDef& displaySpi) {
  if (const HAL_StatusTypeDef status = HAL_Init(); status != HAL_OK) {
    return status;
  }
  if (const HAL_StatusTypeDef status = startLocatorClocks(); status != HAL_OK) {
    return status;
  }
  __HAL_RCC_GPIOA_CLK_ENABLE();
  __HAL_RCC_GPIOB_CLK_ENABLE();
  __HAL_RCC_SPI2_CLK_ENABLE();
  // Written before the pins become outputs, so they drive low from the start; the port's clock
  // must already be on for the write to take effect.
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_8 | GPIO_PIN_9 | GPIO_PIN_10, GPIO_PIN_RESET);
  GPIO_InitTypeDef lines{GPIO_PIN_8 | GPIO_PIN_9 | GPIO_PIN_10, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_HIGH};
  HAL_GPIO_Init(GPIOA, &lines);
  GPIO_InitTypeDef bus{GPIO_PIN_13 | GPIO_PIN_15, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_HIGH};
  HAL_GPIO_Init(GPIOB, &bus);
  return startSpiMaster(displaySpi, SPI2, SPI_BAUDRATEPRESCALER_32);  // 36 MHz APB1 / 32
}

}  // namespace test
