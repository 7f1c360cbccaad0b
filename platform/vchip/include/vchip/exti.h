// External interrupt lines 0 to 15: edge detection on the pin that the AFIO block
// assigns to each line, pending flags, and the interrupt requests they raise.
#pragma once

#include <cstdint>

#include "stm32f103xb.h"
#include "vchip/peripheral_context.h"
#include "vchip/pin.h"
#include "vchip/register_model.h"

namespace vchip {

class Gpio;

class Exti final : public RegisterModel {
 public:
  Exti(const PeripheralContext& chip, const Gpio& gpio);
  void reset();

  // Whether the change reached a line's edge detection (it may have set a pending flag).
  bool pinChanged(Pin pin, bool level);
  // The interrupt request of `irq` is asserted: one of its lines pending and unmasked.
  [[nodiscard]] bool requestActive(IRQn_Type irq) const;
  [[nodiscard]] std::uint32_t pending() const;

  std::uint32_t read(int block, std::size_t word, const PlatformRegister& reg) override;
  void write(int block, std::size_t word, PlatformRegister& reg, std::uint32_t value) override;

 private:
  void setPending(std::uint32_t lines);

  PeripheralContext chip_;
  const Gpio& gpio_;
  EXTI_TypeDef& regs_;
};

// The interrupt that serves external line `line`.
IRQn_Type externalLineInterrupt(int line);

}  // namespace vchip
