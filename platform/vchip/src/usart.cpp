/*
 * Keeps the registers of USART1 to USART3 and drives the transmit pin, but moves no data. Whether
 * the line is high follows from the enable bits in CR1 and the clock gate; its pin follows from
 * the remap. Register writes other than to SR, clock changes and remaps therefore all end in
 * updateLine(), which remembers the pin it drove last.
 */
#include "vchip/usart.h"

#include "vchip/clock_tree.h"
#include "vchip/gpio.h"

#include "stm32f1xx_hal.h"

namespace vchip {

namespace {

// The transmitter starts out empty and idle, and a write to DR leaves both flags as they are, so
// firmware that waits for them after sending goes on at once.
constexpr std::uint32_t kResetStatus = USART_SR_TXE | USART_SR_TC;
constexpr std::size_t kSr = wordAt(offsetof(USART_TypeDef, SR));

ClockGate gateOf(int number) {
  switch (number) {
    case 1:
      return ClockGate::Usart1;
    case 2:
      return ClockGate::Usart2;
    default:
      return ClockGate::Usart3;
  }
}

const char* nameOf(int number) {
  switch (number) {
    case 1:
      return "USART1";
    case 2:
      return "USART2";
    default:
      return "USART3";
  }
}

}  // namespace

Usart::Usart(const PeripheralContext& chip, Gpio& gpio, int number) : chip_(chip), gpio_(gpio), number_(number) {
  chip.mapRegisters(&regs(), sizeof(USART_TypeDef),
                    number == 1   ? USART1_BASE
                    : number == 2 ? USART2_BASE
                                  : USART3_BASE,
                    *this, number, gateOf(number), nameOf(number));
  reset();
}

USART_TypeDef& Usart::regs() const { return chip_.registers().usart.at(static_cast<std::size_t>(number_ - 1)); }

void Usart::reset() {
  USART_TypeDef& r = regs();
  for (PlatformRegister* reg : {&r.DR, &r.BRR, &r.CR1, &r.CR2, &r.CR3, &r.GTPR}) {
    reg->setRaw(0);
  }
  r.SR.setRaw(kResetStatus);
  drivenPin_.reset();
}

// Needs the clock as well as both enable bits, which is why clockChanged() has to update the line.
bool Usart::transmitterOn() const {
  const std::uint32_t cr1 = regs().CR1.raw();
  return (cr1 & USART_CR1_UE) != 0U && (cr1 & USART_CR1_TE) != 0U && chip_.clocks().enabled(gateOf(number_));
}

bool Usart::receiverOn() const {
  const std::uint32_t cr1 = regs().CR1.raw();
  return (cr1 & USART_CR1_UE) != 0U && (cr1 & USART_CR1_RE) != 0U;
}

std::uint32_t Usart::baudRate() const {
  const std::uint32_t divider = regs().BRR.raw();
  if (divider == 0U) {
    return 0U;
  }
  const std::uint32_t bus = number_ == 1 ? chip_.clocks().pclk2Hz() : chip_.clocks().pclk1Hz();
  // BRR holds the divider in sixteenths and a bit takes 16 samples, so the factors cancel and a
  // plain division gives the rate: 36 MHz / 312 = 115384 baud.
  return bus / divider;
}

Pin Usart::transmitPin() const {
  const std::uint32_t mapr = gpio_.remap();
  switch (number_) {
    case 1:
      return (mapr & AFIO_MAPR_USART1_REMAP) != 0U ? pb(6) : pa(9);
    case 2:
      return pa(2);
    default:
      return pb(10);
  }
}

// The transmitter holds its line at the idle (stop) level; nothing is ever sent.
void Usart::updateLine() {
  const Pin pin = transmitPin();
  // After a remap the old pin is set low before the new one is driven, or it would keep the idle
  // level.
  if (drivenPin_ && !(*drivenPin_ == pin)) {
    gpio_.setAlternateLevel(*drivenPin_, false);
  }
  gpio_.setAlternateLevel(pin, transmitterOn());
  drivenPin_ = pin;
}

void Usart::remapChanged() { updateLine(); }

void Usart::clockChanged() { updateLine(); }

std::uint32_t Usart::read(int /*block*/, std::size_t /*word*/, const PlatformRegister& reg) { return reg.raw(); }

void Usart::write(int /*block*/, std::size_t word, PlatformRegister& reg, std::uint32_t value) {
  if (word == kSr) {
    // Bits above the ten flags are kept whatever is written; a flag written with 1 stays as it
    // was.
    regs().SR.setRaw(regs().SR.raw() & (value | ~0x3FFU));  // flags clear when written with 0
    return;
  }
  reg.setRaw(value & 0xFFFFU);
  // Done after the register is stored, since transmitterOn() reads CR1 back.
  updateLine();
}

}  // namespace vchip
