/*
 * Forwards a peripheral's register set-up and interrupt requests to the shared register bus and
 * interrupt controller, turning its clock gate into the bit position that the bus stores with the
 * mapping.
 */
#include "vchip/peripheral_context.h"

#include "vchip/clock_tree.h"
#include "vchip/nvic.h"
#include "vchip/register_bus.h"

namespace vchip {

void PeripheralContext::mapRegisters(const void* block, std::size_t bytes, std::uint32_t busAddress,
                                     RegisterModel& model, int blockId, ClockGate gate, const char* name) const {
  const bool gpioPort =
      gate == ClockGate::GpioA || gate == ClockGate::GpioB || gate == ClockGate::GpioC || gate == ClockGate::GpioD;
  bus_.map(block, bytes, busAddress, model, blockId, clocks_.gateBit(gate), gpioPort, name);
}

void PeripheralContext::raise(IRQn_Type irq) const { nvic_.raise(irq); }

}  // namespace vchip
