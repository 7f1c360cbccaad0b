#include "emu/chip_bus.h"

#include "stm32f1xx_hal.h"

namespace vchip::emu {

namespace {

constexpr std::uint32_t kApb1End = APB2PERIPH_BASE;
constexpr std::uint32_t kApb2End = AHBPERIPH_BASE;
constexpr std::uint32_t kCcrStackAlign = 1U << 9U;  // CCR.STKALIGN: exception frames padded to 8 bytes

std::uint32_t byteMask(unsigned bytes) { return bytes >= 4U ? ~0U : (1U << (8U * bytes)) - 1U; }

}  // namespace

std::optional<std::uint32_t> ChipBus::read(std::uint32_t address, unsigned bytes, Nanos now) {
  chip_.catchUp(now);
  const std::optional<std::uint32_t> word = chip_.busRead(address & ~3U);
  if (!word) {
    return std::nullopt;
  }
  return (*word >> (8U * (address & 3U))) & byteMask(bytes);
}

bool ChipBus::write(std::uint32_t address, unsigned bytes, std::uint32_t value, Nanos now) {
  chip_.catchUp(now);
  const std::uint32_t word = address & ~3U;
  std::uint32_t merged = value;
  if (bytes < 4U) {
    const std::optional<std::uint32_t> held = chip_.peekRegister(word);
    if (!held) {
      return false;
    }
    const std::uint32_t shift = 8U * (address & 3U);
    const std::uint32_t mask = byteMask(bytes) << shift;
    merged = (*held & ~mask) | ((value << shift) & mask);
  }
  return chip_.busWrite(word, merged);
}

std::uint32_t ChipBus::accessCycles(std::uint32_t address) const {
  // The core's private bus (NVIC, SCB, SysTick) adds nothing; the AHB peripherals
  // (RCC, the flash interface) one cycle; an APB peripheral the bridge's cycle
  // and one cycle of its bus clock.
  if (address < PERIPH_BASE || address >= PERIPH_BASE + 0x30000U) {
    return 0;
  }
  if (address >= kApb2End) {
    return 1;
  }
  return address < kApb1End ? apb1AccessCycles_ : apb2AccessCycles_;
}

CoreClock ChipBus::clock() {
  const ClockTree& clocks = chip_.clocks();
  const std::uint32_t hclk = clocks.hclkHz();
  // the bridge's cycle and one cycle of the peripheral's bus clock
  const auto bridge = [hclk](std::uint32_t pclk) { return 1U + (pclk == 0U ? 1U : hclk / pclk); };
  apb1AccessCycles_ = bridge(clocks.pclk1Hz());
  apb2AccessCycles_ = bridge(clocks.pclk2Hz());
  return CoreClock{hclk, clocks.flashLatency()};
}

std::uint32_t ChipBus::vectorTableOffset() const { return chip_.registers().scb.VTOR.raw(); }

bool ChipBus::alignsStackFrames() const { return (chip_.registers().scb.CCR.raw() & kCcrStackAlign) != 0U; }

}  // namespace vchip::emu
