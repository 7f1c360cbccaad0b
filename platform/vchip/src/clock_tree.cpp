/*
 * Keeps the RCC and FLASH access registers and derives frequencies and ready flags from them on
 * demand, storing no frequency. A write to CR notes when an oscillator or the PLL is turned on,
 * and it counts as ready once its startup time has passed; a switch of the system clock through
 * CFGR depends on that. SYSCLK follows the SWS field, and the core, bus, timer and ADC clocks are
 * worked out from it in turn. Writes that change the trim, the configuration or a clock gate call
 * clocksChanged() after storing the registers, so that frequencies asked for during that call are
 * the new ones.
 */
#include "vchip/clock_tree.h"

#include <array>
#include <string>

#include "stm32f1xx_hal.h"

namespace vchip {

namespace {

constexpr std::uint32_t kFactoryHsiCalibration = 0x5AU << 8U;
constexpr std::uint32_t kResetControl =
    RCC_CR_HSION | RCC_CR_HSIRDY | (16U << RCC_CR_HSITRIM_Pos) | kFactoryHsiCalibration;
constexpr std::uint32_t kResetAhbEnable = RCC_AHBENR_SRAMEN | RCC_AHBENR_FLITFEN;
constexpr std::uint32_t kResetFlashAccess = FLASH_ACR_PRFTBE | FLASH_ACR_PRFTBS;
// The ready flags and the factory calibration are left out, so a write to CR cannot change them.
constexpr std::uint32_t kControlWritable =
    RCC_CR_HSION | RCC_CR_HSITRIM | RCC_CR_HSEON | RCC_CR_HSEBYP | RCC_CR_CSSON | RCC_CR_PLLON;
constexpr std::uint32_t kPllConfiguration = RCC_CFGR_PLLSRC | RCC_CFGR_PLLXTPRE | RCC_CFGR_PLLMULL;
// HPRE codes below 8 do not divide, and there is no division by 32: code 11 shifts by 4 (divides
// by 16), code 12 by 6 (divides by 64).
constexpr std::array<std::uint8_t, 16> kAhbShift = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 6, 7, 8, 9};
constexpr std::array<std::uint8_t, 8> kApbShift = {0, 0, 0, 0, 1, 2, 3, 4};

constexpr std::size_t kCr = wordAt(offsetof(RCC_TypeDef, CR));
constexpr std::size_t kCfgr = wordAt(offsetof(RCC_TypeDef, CFGR));
constexpr std::size_t kAhbenr = wordAt(offsetof(RCC_TypeDef, AHBENR));
constexpr std::size_t kApb2enr = wordAt(offsetof(RCC_TypeDef, APB2ENR));
constexpr std::size_t kApb1enr = wordAt(offsetof(RCC_TypeDef, APB1ENR));
constexpr std::size_t kAcr = wordAt(offsetof(FLASH_TypeDef, ACR));

bool readyAfter(const std::optional<Nanos>& onSince, Nanos startup, Nanos now) {
  return onSince.has_value() && now >= *onSince + startup;
}

// Writing 1 to a bit that is already 1 keeps the old time, so the startup wait does not begin
// again.
void trackOnSince(std::optional<Nanos>& onSince, bool wasOn, bool isOn, Nanos now) {
  if (isOn && !wasOn) {
    onSince = now;
  } else if (!isOn) {
    onSince.reset();
  }
}

}  // namespace

// One model serves two register blocks, and the block number given here tells them apart in read()
// and write().
ClockTree::ClockTree(const PeripheralContext& chip, std::uint32_t crystalHz)
    : chip_(chip), rcc_(chip.registers().rcc), flash_(chip.registers().flash), crystalHz_(crystalHz) {
  chip.mapRegisters(&rcc_, sizeof(rcc_), RCC_BASE, *this, kRcc, ClockGate::AlwaysOn, "RCC");
  chip.mapRegisters(&flash_, sizeof(flash_), FLASH_R_BASE, *this, kFlash, ClockGate::AlwaysOn, "FLASH");
  reset();
}

void ClockTree::reset() {
  rcc_.CR.setRaw(kResetControl);
  rcc_.CFGR.setRaw(0);
  rcc_.CIR.setRaw(0);
  rcc_.APB2RSTR.setRaw(0);
  rcc_.APB1RSTR.setRaw(0);
  rcc_.AHBENR.setRaw(kResetAhbEnable);
  rcc_.APB2ENR.setRaw(0);
  rcc_.APB1ENR.setRaw(0);
  rcc_.BDCR.setRaw(0);
  rcc_.CSR.setRaw(0);
  flash_.ACR.setRaw(kResetFlashAccess);
  // The internal oscillator runs from reset on; counting it ready since long before time 0.
  hsiOnSince_ = 0;
  hseOnSince_.reset();
  pllOnSince_.reset();
  lastLimitReport_.clear();
}

// Trim 16 is the nominal frequency and each step moves it by kHsiTrimStepHz; the sum is signed
// because trim 15 lies one step below.
std::uint32_t ClockTree::hsiHz() const {
  const auto trim = static_cast<std::int32_t>((rcc_.CR.raw() & RCC_CR_HSITRIM) >> RCC_CR_HSITRIM_Pos);
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(kHsiNominalHz) +
                                    ((trim - 16) * static_cast<std::int32_t>(kHsiTrimStepHz)));
}

// An on-time of 0 skips the startup wait, as the oscillator already runs when the chip leaves
// reset.
bool ClockTree::hsiReady() const {
  return (rcc_.CR.raw() & RCC_CR_HSION) != 0U &&
         (hsiOnSince_ == 0 || readyAfter(hsiOnSince_, kHsiStartup, chip_.now()));
}

bool ClockTree::hseReady() const { return crystalHz_ != 0U && readyAfter(hseOnSince_, kHseStartup, chip_.now()); }

// A result of 0 stands for no input and keeps pllReady() false. The internal oscillator reaches
// the PLL only halved.
std::uint32_t ClockTree::pllInputHz() const {
  const std::uint32_t cfgr = rcc_.CFGR.raw();
  if ((cfgr & RCC_CFGR_PLLSRC) == 0U) {
    return hsiReady() ? hsiHz() / 2U : 0U;
  }
  if (!hseReady()) {
    return 0U;
  }
  return (cfgr & RCC_CFGR_PLLXTPRE) != 0U ? crystalHz_ / 2U : crystalHz_;
}

// Code 7 multiplies by 9, so an 8 MHz input gives 72 MHz; code 15 would give 17 and is held at 16.
std::uint32_t ClockTree::pllHz() const {
  std::uint32_t multiplier = ((rcc_.CFGR.raw() & RCC_CFGR_PLLMULL) >> RCC_CFGR_PLLMULL_Pos) + 2U;
  if (multiplier > 16U) {
    multiplier = 16U;
  }
  return pllInputHz() * multiplier;
}

bool ClockTree::pllReady() const { return pllInputHz() != 0U && readyAfter(pllOnSince_, kPllLock, chip_.now()); }

// The HAL's source constants equal the codes of the SW field, so the shifted-down field can be
// compared with them; the remaining code 3 is never ready.
bool ClockTree::sourceReady(std::uint32_t source) const {
  switch (source) {
    case RCC_SYSCLKSOURCE_HSI:
      return hsiReady();
    case RCC_SYSCLKSOURCE_HSE:
      return hseReady();
    case RCC_SYSCLKSOURCE_PLLCLK:
      return pllReady();
    default:
      return false;
  }
}

std::uint32_t ClockTree::activeSource() const { return (rcc_.CFGR.raw() & RCC_CFGR_SWS) >> RCC_CFGR_SWS_Pos; }

std::uint32_t ClockTree::sysclkHz() const {
  switch (activeSource()) {
    case RCC_SYSCLKSOURCE_HSE:
      return crystalHz_;
    case RCC_SYSCLKSOURCE_PLLCLK:
      return pllHz();
    default:
      return hsiHz();
  }
}

std::uint32_t ClockTree::hclkHz() const {
  return sysclkHz() >> kAhbShift.at((rcc_.CFGR.raw() & RCC_CFGR_HPRE) >> RCC_CFGR_HPRE_Pos);
}

std::uint32_t ClockTree::pclk1Hz() const {
  return hclkHz() >> kApbShift.at((rcc_.CFGR.raw() & RCC_CFGR_PPRE1) >> RCC_CFGR_PPRE1_Pos);
}

std::uint32_t ClockTree::pclk2Hz() const {
  return hclkHz() >> kApbShift.at((rcc_.CFGR.raw() & RCC_CFGR_PPRE2) >> RCC_CFGR_PPRE2_Pos);
}

// Timers run at twice the bus clock once the bus is divided: with HCLK at 72 MHz and PPRE1 code 4,
// PCLK1 is 36 MHz and the timers get 72 MHz.
std::uint32_t ClockTree::apb1TimerHz() const {
  const bool divided = ((rcc_.CFGR.raw() & RCC_CFGR_PPRE1) >> RCC_CFGR_PPRE1_Pos) >= 4U;
  return divided ? 2U * pclk1Hz() : pclk1Hz();
}

std::uint32_t ClockTree::apb2TimerHz() const {
  const bool divided = ((rcc_.CFGR.raw() & RCC_CFGR_PPRE2) >> RCC_CFGR_PPRE2_Pos) >= 4U;
  return divided ? 2U * pclk2Hz() : pclk2Hz();
}

// Codes 0 to 3 divide by 2, 4, 6 and 8, so code 2 turns 72 MHz into 12 MHz.
std::uint32_t ClockTree::adcHz() const {
  const std::uint32_t code = (rcc_.CFGR.raw() & RCC_CFGR_ADCPRE) >> RCC_CFGR_ADCPRE_Pos;
  return pclk2Hz() / (2U * (code + 1U));
}

std::uint32_t ClockTree::flashLatency() const { return flash_.ACR.raw() & FLASH_ACR_LATENCY; }

ClockTree::GateBit ClockTree::gateBit(ClockGate gate) const {
  switch (gate) {
    case ClockGate::AlwaysOn:
      return {nullptr, 0U};
    case ClockGate::Afio:
      return {&rcc_.APB2ENR, RCC_APB2ENR_AFIOEN};
    case ClockGate::GpioA:
      return {&rcc_.APB2ENR, RCC_APB2ENR_IOPAEN};
    case ClockGate::GpioB:
      return {&rcc_.APB2ENR, RCC_APB2ENR_IOPBEN};
    case ClockGate::GpioC:
      return {&rcc_.APB2ENR, RCC_APB2ENR_IOPCEN};
    case ClockGate::GpioD:
      return {&rcc_.APB2ENR, RCC_APB2ENR_IOPDEN};
    case ClockGate::Adc1:
      return {&rcc_.APB2ENR, RCC_APB2ENR_ADC1EN};
    case ClockGate::Tim1:
      return {&rcc_.APB2ENR, RCC_APB2ENR_TIM1EN};
    case ClockGate::Spi1:
      return {&rcc_.APB2ENR, RCC_APB2ENR_SPI1EN};
    case ClockGate::Usart1:
      return {&rcc_.APB2ENR, RCC_APB2ENR_USART1EN};
    case ClockGate::Tim2:
      return {&rcc_.APB1ENR, RCC_APB1ENR_TIM2EN};
    case ClockGate::Tim3:
      return {&rcc_.APB1ENR, RCC_APB1ENR_TIM3EN};
    case ClockGate::Tim4:
      return {&rcc_.APB1ENR, RCC_APB1ENR_TIM4EN};
    case ClockGate::Spi2:
      return {&rcc_.APB1ENR, RCC_APB1ENR_SPI2EN};
    case ClockGate::Usart2:
      return {&rcc_.APB1ENR, RCC_APB1ENR_USART2EN};
    case ClockGate::Usart3:
      return {&rcc_.APB1ENR, RCC_APB1ENR_USART3EN};
  }
  return {nullptr, 0U};
}

bool ClockTree::enabled(ClockGate gate) const { return gateBit(gate).open(); }

// Only CR depends on time: its ready flags are worked out at each read, so a loop that polls them
// sees them rise as virtual time advances.
std::uint32_t ClockTree::read(int block, std::size_t word, const PlatformRegister& reg) {
  if (block != kRcc || word != kCr) {
    return reg.raw();
  }
  std::uint32_t cr = rcc_.CR.raw() & ~(RCC_CR_HSIRDY | RCC_CR_HSERDY | RCC_CR_PLLRDY);
  if (hsiReady()) {
    cr |= RCC_CR_HSIRDY;
  }
  if (hseReady()) {
    cr |= RCC_CR_HSERDY;
  }
  if (pllReady()) {
    cr |= RCC_CR_PLLRDY;
  }
  rcc_.CR.setRaw(cr);
  return cr;
}

void ClockTree::writeControl(std::uint32_t value) {
  const std::uint32_t old = rcc_.CR.raw();
  std::uint32_t next = (old & ~kControlWritable) | (value & kControlWritable);
  // The hardware keeps an oscillator running while it drives the system clock.
  const std::uint32_t source = activeSource();
  const bool pllSourceIsHse = (rcc_.CFGR.raw() & RCC_CFGR_PLLSRC) != 0U;
  // A PLL in use needs its input as well, so switching off the oscillator behind it is overruled
  // too.
  if (source == RCC_SYSCLKSOURCE_HSI || (source == RCC_SYSCLKSOURCE_PLLCLK && !pllSourceIsHse)) {
    next |= RCC_CR_HSION;
  }
  if (source == RCC_SYSCLKSOURCE_HSE || (source == RCC_SYSCLKSOURCE_PLLCLK && pllSourceIsHse)) {
    next |= RCC_CR_HSEON;
  }
  if (source == RCC_SYSCLKSOURCE_PLLCLK) {
    next |= RCC_CR_PLLON;
  }
  if ((old & RCC_CR_HSEON) != 0U) {
    next = (next & ~RCC_CR_HSEBYP) | (old & RCC_CR_HSEBYP);  // bypass is set only with HSE off
  }
  const Nanos now = chip_.now();
  // The times follow the corrected value, so a refused switch-off leaves the on-time, and with it
  // the readiness, as it was.
  trackOnSince(hsiOnSince_, (old & RCC_CR_HSION) != 0U, (next & RCC_CR_HSION) != 0U, now);
  trackOnSince(hseOnSince_, (old & RCC_CR_HSEON) != 0U, (next & RCC_CR_HSEON) != 0U, now);
  trackOnSince(pllOnSince_, (old & RCC_CR_PLLON) != 0U, (next & RCC_CR_PLLON) != 0U, now);
  rcc_.CR.setRaw(next);
  // The trim is the one field here that can shift a clock in use, as the sources in use were kept
  // on above.
  if (((old ^ next) & RCC_CR_HSITRIM) != 0U) {
    chip_.chip().clocksChanged();
  }
}

void ClockTree::writeConfiguration(std::uint32_t value) {
  const std::uint32_t old = rcc_.CFGR.raw();
  // Software cannot set SWS: what was written there is dropped and the source really in use is put
  // in below.
  std::uint32_t next = value & ~RCC_CFGR_SWS;
  if ((rcc_.CR.raw() & RCC_CR_PLLON) != 0U) {
    next = (next & ~kPllConfiguration) | (old & kPllConfiguration);  // locked while the PLL runs
  }
  const std::uint32_t requested = (next & RCC_CFGR_SW) >> RCC_CFGR_SW_Pos;
  std::uint32_t active = activeSource();
  if (requested != active) {
    // sourceReady() still reads the old CFGR, which is enough: the PLL settings are locked while
    // the PLL is on, and with it off the PLL is not ready. A refused request leaves SWS alone, and
    // it is not tried again until the next write of CFGR.
    if (sourceReady(requested)) {
      active = requested;
    } else {
      chip_.report("system clock switch to a source that is not ready was ignored");
    }
  }
  next |= active << RCC_CFGR_SWS_Pos;
  rcc_.CFGR.setRaw(next);
  if (old != next) {
    chip_.chip().clocksChanged();
  }
}

void ClockTree::write(int block, std::size_t word, PlatformRegister& reg, std::uint32_t value) {
  if (block == kFlash) {
    if (word == kAcr) {
      // PRFTBS is a status bit, so it follows the enable bit and not the value written to it.
      const std::uint32_t prefetch = (value & FLASH_ACR_PRFTBE) != 0U ? FLASH_ACR_PRFTBS : 0U;
      flash_.ACR.setRaw((value & (FLASH_ACR_LATENCY | FLASH_ACR_HLFCYA | FLASH_ACR_PRFTBE)) | prefetch);
      checkLimits();
    }
    return;
  }
  switch (word) {
    case kCr:
      writeControl(value);
      break;
    case kCfgr:
      writeConfiguration(value);
      break;
    case kAhbenr:
    case kApb2enr:
    case kApb1enr:
      // Only the addressed register takes the value; the other two get their own back.
      rcc_.AHBENR.setRaw(word == kAhbenr ? value : rcc_.AHBENR.raw());
      rcc_.APB2ENR.setRaw(word == kApb2enr ? value : rcc_.APB2ENR.raw());
      rcc_.APB1ENR.setRaw(word == kApb1enr ? value : rcc_.APB1ENR.raw());
      chip_.chip().clocksChanged();
      break;
    default:
      reg.setRaw(value);  // the other words keep what is written
      break;
  }
}

void ClockTree::checkLimits() {
  const std::uint32_t sysclk = sysclkHz();
  const std::uint32_t latency = flashLatency();
  // Wait states go by range: exactly 48 MHz still needs 1, while 72 MHz needs 2.
  const std::uint32_t needed = sysclk > 48'000'000U ? 2U : (sysclk > 24'000'000U ? 1U : 0U);
  std::string problem;
  if (latency < needed) {
    problem = "flash latency " + std::to_string(latency) + " is too short for SYSCLK " + std::to_string(sysclk) + " Hz";
  } else if (sysclk > kMaxSysclkHz) {
    problem = "SYSCLK " + std::to_string(sysclk) + " Hz is above the chip's 72 MHz";
  } else if (pclk1Hz() > kMaxPclk1Hz) {
    problem = "PCLK1 " + std::to_string(pclk1Hz()) + " Hz is above the bus's 36 MHz";
  } else if (enabled(ClockGate::Adc1) && adcHz() > kMaxAdcClockHz) {
    problem = "ADC clock " + std::to_string(adcHz()) + " Hz is above the converter's 14 MHz";
  }
  // Only the first broken limit is told, and not again while the text stays the same. A check
  // without a problem empties lastLimitReport_, so a problem that returns later is reported again.
  if (!problem.empty() && problem != lastLimitReport_) {
    chip_.report(problem);
  }
  lastLimitReport_ = problem;
}

}  // namespace vchip
