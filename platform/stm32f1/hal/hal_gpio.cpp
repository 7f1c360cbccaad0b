// Pin configuration through the port configuration registers, pin levels through
// the set/reset and input data registers, and the external interrupt lines.
#include "hal_internal.h"

namespace {

constexpr uint32_t kModeKindMask = 0x3U;  // input, output, alternate function, analog
constexpr uint32_t kModeOpenDrain = 0x10U;
constexpr uint32_t kModeExti = 0x10000000U;
constexpr uint32_t kModeExtiInterrupt = 0x00010000U;
constexpr uint32_t kModeExtiEvent = 0x00020000U;
constexpr uint32_t kModeExtiRising = 0x00100000U;
constexpr uint32_t kModeExtiFalling = 0x00200000U;

// Port configuration register field: CNF in bits 3-2, MODE in bits 1-0.
constexpr uint32_t kCnfAnalog = 0x0U;
constexpr uint32_t kCnfInputFloating = 0x4U;
constexpr uint32_t kCnfInputPull = 0x8U;
constexpr uint32_t kCnfOutputOpenDrain = 0x4U;
constexpr uint32_t kCnfAlternate = 0x8U;
constexpr uint32_t kCnfAlternateOpenDrain = 0xCU;

// Builds the four-bit field of one pin. An alternate push-pull output with speed code 3 gives 0x8
// | 0x3 = 0xB. Inputs ignore the speed, as a nonzero MODE would make them outputs.
uint32_t configurationField(const GPIO_InitTypeDef& init) {
  const uint32_t speed = init.Speed & 0x3U;
  // The external line flags lie outside this mask, so such modes reduce to 0 and reach the default
  // branch as inputs.
  switch (init.Mode & (kModeKindMask | kModeOpenDrain)) {
    case GPIO_MODE_OUTPUT_PP:
      return speed;
    case GPIO_MODE_OUTPUT_OD:
      return kCnfOutputOpenDrain | speed;
    case GPIO_MODE_AF_PP:
      return kCnfAlternate | speed;
    case GPIO_MODE_AF_OD:
      return kCnfAlternateOpenDrain | speed;
    case GPIO_MODE_ANALOG:
      return kCnfAnalog;
    default:  // inputs, also those with an external line
      return init.Pull == GPIO_NOPULL ? kCnfInputFloating : kCnfInputPull;
  }
}

bool isInputWithPull(const GPIO_InitTypeDef& init) {
  return (init.Mode & kModeKindMask) == GPIO_MODE_INPUT && init.Pull != GPIO_NOPULL;
}

void configureExternalLine(uint32_t line, int portIndex, uint32_t mode) {
  // The line selection registers belong to AFIO and take no writes while its clock is off.
  __HAL_RCC_AFIO_CLK_ENABLE();
  const uint32_t shift = 4U * (line % 4U);
  MODIFY_REG(AFIO->EXTICR[line / 4U], 0xFU << shift, static_cast<uint32_t>(portIndex) << shift);
  const uint32_t bit = 1U << line;
  // Bits that are not asked for are cleared, so a line changed from rising to falling does not
  // keep its old edge.
  auto select = [bit](PlatformRegister& reg, bool on) {
    if (on) {
      SET_BIT(reg, bit);
    } else {
      CLEAR_BIT(reg, bit);
    }
  };
  select(EXTI->IMR, (mode & kModeExtiInterrupt) != 0U);
  select(EXTI->EMR, (mode & kModeExtiEvent) != 0U);
  select(EXTI->RTSR, (mode & kModeExtiRising) != 0U);
  select(EXTI->FTSR, (mode & kModeExtiFalling) != 0U);
}

void releaseExternalLine(uint32_t line, int portIndex) {
  const uint32_t shift = 4U * (line % 4U);
  // Pins with the same number on different ports share one line. Resetting PA5 must not cut off an
  // interrupt that PB5 is using.
  if (((AFIO->EXTICR[line / 4U] >> shift) & 0xFU) != static_cast<uint32_t>(portIndex)) {
    return;  // the line belongs to another port
  }
  MODIFY_REG(AFIO->EXTICR[line / 4U], 0xFU << shift, 0U);
  const uint32_t bit = 1U << line;
  CLEAR_BIT(EXTI->IMR, bit);
  CLEAR_BIT(EXTI->EMR, bit);
  CLEAR_BIT(EXTI->RTSR, bit);
  CLEAR_BIT(EXTI->FTSR, bit);
}

void writeConfigurationField(GPIO_TypeDef* port, uint32_t pin, uint32_t field) {
  // Pin 13 is in the high register at bit 4 * 5 = 20.
  PlatformRegister& reg = pin < 8U ? port->CRL : port->CRH;
  const uint32_t shift = 4U * (pin % 8U);
  MODIFY_REG(reg, 0xFU << shift, field << shift);
}

}  // namespace

// Returns the number that the line selection fields use for the port, or -1 for another pointer,
// null included, which callers must check.
int halGpioPortIndex(const GPIO_TypeDef* port) {
  if (port == GPIOA) {
    return 0;
  }
  if (port == GPIOB) {
    return 1;
  }
  if (port == GPIOC) {
    return 2;
  }
  if (port == GPIOD) {
    return 3;
  }
  return -1;
}

extern "C" {

// Configures every pin set in the mask with the same settings. An unknown port or a null structure
// is ignored without an error.
void HAL_GPIO_Init(GPIO_TypeDef* GPIOx, GPIO_InitTypeDef* GPIO_Init) {
  const int portIndex = halGpioPortIndex(GPIOx);
  if (portIndex < 0 || GPIO_Init == nullptr) {
    return;
  }
  const GPIO_InitTypeDef& init = *GPIO_Init;
  for (uint32_t pin = 0; pin < 16U; ++pin) {
    const uint32_t bit = 1U << pin;
    if ((init.Pin & bit) == 0U) {
      continue;
    }
    // An input's pull resistor is chosen by its output data bit: 1 pulls up.
    if (isInputWithPull(init)) {
      // The pull direction is set before the pin becomes an input, so it does not pull the wrong
      // way in between. For pin 3, 0x8 pulls up and 0x80000 pulls down.
      GPIOx->BSRR = init.Pull == GPIO_PULLUP ? bit : bit << 16U;
    }
    writeConfigurationField(GPIOx, pin, configurationField(init));
    if ((init.Mode & kModeExti) != 0U) {
      configureExternalLine(pin, portIndex, init.Mode);
    }
  }
}

void HAL_GPIO_DeInit(GPIO_TypeDef* GPIOx, uint32_t GPIO_Pin) {
  const int portIndex = halGpioPortIndex(GPIOx);
  if (portIndex < 0) {
    return;
  }
  for (uint32_t pin = 0; pin < 16U; ++pin) {
    const uint32_t bit = 1U << pin;
    if ((GPIO_Pin & bit) == 0U) {
      continue;
    }
    writeConfigurationField(GPIOx, pin, kCnfInputFloating);
    GPIOx->BRR = bit;
    releaseExternalLine(pin, portIndex);
  }
}

GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
  // With several pins in the mask, one high pin is enough for a set result.
  return (GPIOx->IDR & GPIO_Pin) != 0U ? GPIO_PIN_SET : GPIO_PIN_RESET;
}

void HAL_GPIO_WritePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin, GPIO_PinState PinState) {
  // The low half of BSRR sets pins and the high half resets them. As nothing is read back, an
  // interrupt that changes another pin of the port cannot have its change overwritten.
  GPIOx->BSRR = PinState != GPIO_PIN_RESET ? static_cast<uint32_t>(GPIO_Pin) : static_cast<uint32_t>(GPIO_Pin) << 16U;
}

void HAL_GPIO_TogglePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin) {
  const uint32_t odr = GPIOx->ODR;
  // One write: reset the pins that are high, set those that are low.
  GPIOx->BSRR = ((odr & GPIO_Pin) << 16U) | (~odr & GPIO_Pin);
}

void HAL_GPIO_EXTI_IRQHandler(uint16_t GPIO_Pin) {
  if ((EXTI->PR & GPIO_Pin) != 0U) {
    // Clearing before the callback lets an edge that arrives during it become pending again
    // instead of being lost.
    EXTI->PR = GPIO_Pin;  // pending flags clear when written with 1
    HAL_GPIO_EXTI_Callback(GPIO_Pin);
  }
}

__attribute__((weak)) void HAL_GPIO_EXTI_Callback(uint16_t GPIO_Pin) { UNUSED(GPIO_Pin); }

}  // extern "C"
