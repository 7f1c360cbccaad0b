/*
 * Models the external interrupt lines. A pin edge or a software request sets a line's flag in PR,
 * and a flag whose line is unmasked in IMR raises the matching interrupt at the NVIC. The flag
 * stays until the firmware writes 1 to it, and until then requestActive reports the request as
 * standing.
 */
#include "sim/exti.h"

#include "sim/mcu.h"
#include "stm32f1xx_hal.h"

namespace sim {

namespace {

constexpr std::size_t kImr = wordAt(offsetof(EXTI_TypeDef, IMR));
constexpr std::size_t kSwier = wordAt(offsetof(EXTI_TypeDef, SWIER));
constexpr std::size_t kPr = wordAt(offsetof(EXTI_TypeDef, PR));
constexpr std::uint32_t kLineMask = 0xFFFFU;

std::uint32_t linesOf(IRQn_Type irq) {
  switch (irq) {
    case EXTI0_IRQn:
      return 1U << 0;
    case EXTI1_IRQn:
      return 1U << 1;
    case EXTI2_IRQn:
      return 1U << 2;
    case EXTI3_IRQn:
      return 1U << 3;
    case EXTI4_IRQn:
      return 1U << 4;
    case EXTI9_5_IRQn:
      return 0x03E0U;
    case EXTI15_10_IRQn:
      return 0xFC00U;
    default:
      return 0U;
  }
}

}  // namespace

IRQn_Type externalLineInterrupt(int line) {
  if (line <= 4) {
    return static_cast<IRQn_Type>(EXTI0_IRQn + line);
  }
  return line <= 9 ? EXTI9_5_IRQn : EXTI15_10_IRQn;
}

Exti::Exti(Mcu& mcu) : mcu_(mcu) {
  mcu.mapRegisters(&simExti, sizeof(simExti), *this, 0, ClockGate::AlwaysOn, "EXTI");
  reset();
}

void Exti::reset() {
  simExti.IMR.setRaw(0);
  simExti.EMR.setRaw(0);
  simExti.RTSR.setRaw(0);
  simExti.FTSR.setRaw(0);
  simExti.SWIER.setRaw(0);
  simExti.PR.setRaw(0);
}

std::uint32_t Exti::pending() const { return simExti.PR.raw(); }

bool Exti::requestActive(IRQn_Type irq) const { return (simExti.PR.raw() & simExti.IMR.raw() & linesOf(irq)) != 0U; }

// The flag is set for masked lines too; they raise nothing now, but a later write to IMR that
// unmasks them does.
void Exti::setPending(std::uint32_t lines) {
  simExti.PR.setRaw(simExti.PR.raw() | lines);
  const std::uint32_t unmasked = lines & simExti.IMR.raw();
  for (int line = 0; line < 16; ++line) {
    if ((unmasked & (1U << static_cast<unsigned>(line))) != 0U) {
      mcu_.nvic().raise(externalLineInterrupt(line));
    }
  }
}

void Exti::pinChanged(Pin pin, bool level) {
  const int line = pin.number;
  if (mcu_.gpio().externalLinePort(line) != static_cast<int>(pin.port)) {
    return;
  }
  const std::uint32_t bit = 1U << static_cast<unsigned>(line);
  const std::uint32_t edges = level ? simExti.RTSR.raw() : simExti.FTSR.raw();
  if ((edges & bit) != 0U) {
    setPending(bit);
  }
}

std::uint32_t Exti::read(int /*block*/, std::size_t /*word*/, const PlatformRegister& reg) { return reg.raw(); }

void Exti::write(int /*block*/, std::size_t word, PlatformRegister& reg, std::uint32_t value) {
  value &= kLineMask;
  switch (word) {
    case kPr:
      // Pending flags clear when written with 1; so does the software request behind them.
      simExti.PR.setRaw(simExti.PR.raw() & ~value);
      simExti.SWIER.setRaw(simExti.SWIER.raw() & ~value);
      break;
    case kSwier: {
      // Only bits going from 0 to 1 make a request; one still set must first be cleared through
      // PR.
      const std::uint32_t rising = value & ~simExti.SWIER.raw();
      simExti.SWIER.setRaw(value);
      setPending(rising);
      break;
    }
    case kImr: {
      const std::uint32_t unmasked = value & ~simExti.IMR.raw();
      simExti.IMR.setRaw(value);
      setPending(unmasked & simExti.PR.raw());
      break;
    }
    default:
      reg.setRaw(value);
      break;
  }
}

}  // namespace sim
