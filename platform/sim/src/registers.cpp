// The register blocks of this image's virtual chip, and the hook through which
// every firmware write to them reaches the active chip's models (reads enter
// through firmware_entry.cpp).
#include "sim/mcu.h"
#include "stm32f1xx_hal.h"

NVIC_Type simNvic;
SCB_Type simScb;
SysTick_Type simSysTick;
RCC_TypeDef simRcc;
FLASH_TypeDef simFlash;
AFIO_TypeDef simAfio;
EXTI_TypeDef simExti;
GPIO_TypeDef simGpioA;
GPIO_TypeDef simGpioB;
GPIO_TypeDef simGpioC;
GPIO_TypeDef simGpioD;
TIM_TypeDef simTim1;
TIM_TypeDef simTim2;
TIM_TypeDef simTim3;
TIM_TypeDef simTim4;
SPI_TypeDef simSpi1;
SPI_TypeDef simSpi2;
ADC_TypeDef simAdc1;
USART_TypeDef simUsart1;
USART_TypeDef simUsart2;
USART_TypeDef simUsart3;

namespace sim {

void writeRegister(PlatformRegister& reg, uint32_t value) {
  Mcu* mcu = activeMcu();
  if (mcu != nullptr) {
    mcu->writeRegister(reg, value);
  } else {
    reg.setRaw(value);
  }
}

}  // namespace sim
