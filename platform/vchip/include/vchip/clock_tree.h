// The reset and clock control block and the flash interface: oscillators with
// their start-up times, the PLL, the bus dividers and the peripheral clock gates.
// Frequencies here are the ones the silicon really runs at, which may differ from
// what the firmware believes (SystemCoreClock) or computes from nominal values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform_register.h"
#include "stm32f103xb.h"
#include "vchip/peripheral_context.h"
#include "vchip/register_model.h"
#include "vchip/time.h"

namespace vchip {

enum class ClockGate : std::uint8_t {
  AlwaysOn,
  Afio,
  GpioA,
  GpioB,
  GpioC,
  GpioD,
  Adc1,
  Tim1,
  Spi1,
  Usart1,
  Tim2,
  Tim3,
  Tim4,
  Spi2,
  Usart2,
  Usart3,
};

// Oscillator and PLL start-up times (datasheet typical values, rounded up).
inline constexpr Nanos kHsiStartup = microseconds(2);
inline constexpr Nanos kHseStartup = milliseconds(2);
inline constexpr Nanos kPllLock = microseconds(200);
inline constexpr std::uint32_t kHsiNominalHz = 8'000'000;
inline constexpr std::uint32_t kHsiTrimStepHz = 40'000;  // one HSITRIM step, about 0.5 %
inline constexpr std::uint32_t kMaxSysclkHz = 72'000'000;
inline constexpr std::uint32_t kMaxPclk1Hz = 36'000'000;
inline constexpr std::uint32_t kMaxAdcClockHz = 14'000'000;

class ClockTree final : public RegisterModel {
 public:
  ClockTree(const PeripheralContext& chip, std::uint32_t crystalHz);

  [[nodiscard]] std::uint32_t hsiHz() const;
  [[nodiscard]] std::uint32_t sysclkHz() const;
  [[nodiscard]] std::uint32_t hclkHz() const;
  [[nodiscard]] std::uint32_t pclk1Hz() const;
  [[nodiscard]] std::uint32_t pclk2Hz() const;
  // Timers on a divided APB bus run at twice the bus clock.
  [[nodiscard]] std::uint32_t apb1TimerHz() const;
  [[nodiscard]] std::uint32_t apb2TimerHz() const;
  [[nodiscard]] std::uint32_t adcHz() const;
  [[nodiscard]] std::uint32_t flashLatency() const;
  [[nodiscard]] bool enabled(ClockGate gate) const;
  // The enable bit behind a gate, which the chip keeps beside each register block
  // and tests at every access; an always-on gate has none.
  struct GateBit {
    const PlatformRegister* reg;
    std::uint32_t mask;
    [[nodiscard]] bool open() const { return reg == nullptr || (reg->raw() & mask) != 0U; }
  };
  [[nodiscard]] GateBit gateBit(ClockGate gate) const;

  void reset();
  // Reports settings the silicon does not tolerate (too few wait states, buses overclocked).
  void checkLimits();
  std::uint32_t read(int block, std::size_t word, const PlatformRegister& reg) override;
  void write(int block, std::size_t word, PlatformRegister& reg, std::uint32_t value) override;

 private:
  enum Block { kRcc, kFlash };
  [[nodiscard]] bool hsiReady() const;
  [[nodiscard]] bool hseReady() const;
  [[nodiscard]] bool pllReady() const;
  [[nodiscard]] bool sourceReady(std::uint32_t source) const;
  [[nodiscard]] std::uint32_t pllInputHz() const;
  [[nodiscard]] std::uint32_t pllHz() const;
  [[nodiscard]] std::uint32_t activeSource() const;
  void writeControl(std::uint32_t value);
  void writeConfiguration(std::uint32_t value);

  PeripheralContext chip_;
  RCC_TypeDef& rcc_;
  FLASH_TypeDef& flash_;
  std::uint32_t crystalHz_;
  std::optional<Nanos> hsiOnSince_;
  std::optional<Nanos> hseOnSince_;
  std::optional<Nanos> pllOnSince_;
  std::string lastLimitReport_;
};

}  // namespace vchip
