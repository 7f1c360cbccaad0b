// USART1 to USART3 as far as the boards use them: frame format and baud rate
// from the registers, and the transmit line idling high once the transmitter is on.
#pragma once

#include <cstdint>
#include <optional>

#include "stm32f103xb.h"
#include "vchip/clock_tree.h"
#include "vchip/peripheral_context.h"
#include "vchip/pin.h"
#include "vchip/register_model.h"

namespace vchip {

class Gpio;

class Usart final : public RegisterModel {
 public:
  Usart(const PeripheralContext& chip, Gpio& gpio, int number);
  void reset();

  [[nodiscard]] bool transmitterOn() const;
  [[nodiscard]] bool receiverOn() const;
  // Baud rate from the divider and the bus clock; 0 while the divider is unset.
  [[nodiscard]] std::uint32_t baudRate() const;
  [[nodiscard]] Pin transmitPin() const;
  void remapChanged();
  void clockChanged();

  std::uint32_t read(int block, std::size_t word, const PlatformRegister& reg) override;
  void write(int block, std::size_t word, PlatformRegister& reg, std::uint32_t value) override;

 private:
  [[nodiscard]] USART_TypeDef& regs() const;
  void updateLine();

  PeripheralContext chip_;
  Gpio& gpio_;
  int number_;
  std::optional<Pin> drivenPin_;
};

}  // namespace vchip
