#include "vchip/exti.h"

#include "vchip/clock_tree.h"
#include "vchip/gpio.h"

#include "stm32f1xx_hal.h"

namespace vchip {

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

Exti::Exti(const PeripheralContext& chip, const Gpio& gpio) : chip_(chip), gpio_(gpio), regs_(chip.registers().exti) {
  chip.mapRegisters(&regs_, sizeof(regs_), EXTI_BASE, *this, 0, ClockGate::AlwaysOn, "EXTI");
  reset();
}

void Exti::reset() {
  regs_.IMR.setRaw(0);
  regs_.EMR.setRaw(0);
  regs_.RTSR.setRaw(0);
  regs_.FTSR.setRaw(0);
  regs_.SWIER.setRaw(0);
  regs_.PR.setRaw(0);
}

std::uint32_t Exti::pending() const { return regs_.PR.raw(); }

bool Exti::requestActive(IRQn_Type irq) const { return (regs_.PR.raw() & regs_.IMR.raw() & linesOf(irq)) != 0U; }

// A masked line keeps its flag without raising anything, so that unmasking it later can still
// raise the interrupt.
void Exti::setPending(std::uint32_t lines) {
  regs_.PR.setRaw(regs_.PR.raw() | lines);
  const std::uint32_t unmasked = lines & regs_.IMR.raw();
  for (int line = 0; line < 16; ++line) {
    if ((unmasked & (1U << static_cast<unsigned>(line))) != 0U) {
      chip_.raise(externalLineInterrupt(line));
    }
  }
}

// True means the pending flag was set, even if the line is masked and no interrupt was raised.
bool Exti::pinChanged(Pin pin, bool level) {
  const int line = pin.number;
  if (gpio_.externalLinePort(line) != static_cast<int>(pin.port)) {
    return false;
  }
  const std::uint32_t bit = 1U << static_cast<unsigned>(line);
  const std::uint32_t edges = level ? regs_.RTSR.raw() : regs_.FTSR.raw();
  if ((edges & bit) == 0U) {
    return false;
  }
  setPending(bit);
  return true;
}

std::uint32_t Exti::read(int /*block*/, std::size_t /*word*/, const PlatformRegister& reg) { return reg.raw(); }

void Exti::write(int /*block*/, std::size_t word, PlatformRegister& reg, std::uint32_t value) {
  value &= kLineMask;
  switch (word) {
    case kPr:
      // Pending flags clear when written with 1; so does the software request behind them.
      regs_.PR.setRaw(regs_.PR.raw() & ~value);
      regs_.SWIER.setRaw(regs_.SWIER.raw() & ~value);
      break;
    case kSwier: {
      // A request needs a step from 0 to 1: writing 1 over a set bit does nothing until clearing
      // the pending flag clears that bit too.
      const std::uint32_t rising = value & ~regs_.SWIER.raw();
      regs_.SWIER.setRaw(value);
      setPending(rising);
      break;
    }
    case kImr: {
      const std::uint32_t unmasked = value & ~regs_.IMR.raw();
      regs_.IMR.setRaw(value);
      setPending(unmasked & regs_.PR.raw());
      break;
    }
    default:
      reg.setRaw(value);
      break;
  }
}

}  // namespace vchip
