/*
 * Turns a GPIO port's register block and a one-bit pin mask into a port and pin number, and prints
 * such a pin as text, for example "PC13".
 */
#include "vchip/pin.h"

#include <stdexcept>

#include "stm32f1xx_hal.h"

namespace vchip {

std::string Pin::name() const {
  return std::string("P") + static_cast<char>('A' + static_cast<int>(port)) + std::to_string(number);
}

Pin pinOf(const GPIO_TypeDef* port, std::uint16_t mask) {
  Port letter = Port::A;
  if (port == GPIOA) {
    letter = Port::A;
  } else if (port == GPIOB) {
    letter = Port::B;
  } else if (port == GPIOC) {
    letter = Port::C;
  } else if (port == GPIOD) {
    letter = Port::D;
  } else {
    throw std::invalid_argument("not a GPIO port of the chip");
  }
  // Clearing the lowest set bit leaves zero only for a single bit: 0x0030 & 0x002F gives 0x0020.
  // Zero has no bit for the loop below to find.
  if (mask == 0U || (mask & (mask - 1U)) != 0U) {
    throw std::invalid_argument("a pin mask names exactly one pin");
  }
  std::uint8_t number = 0;
  while ((mask >> number) != 1U) {
    ++number;
  }
  return Pin{letter, number};
}

}  // namespace vchip
