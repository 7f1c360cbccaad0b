// The core's 24-bit SysTick down-counter, clocked by HCLK or HCLK / 8; it raises
// its exception on each count from 1 to 0 and reloads on the next clock.
#pragma once

#include <cstdint>

#include "stm32f103xb.h"
#include "vchip/event_queue.h"
#include "vchip/peripheral_context.h"
#include "vchip/register_model.h"
#include "vchip/time.h"

namespace vchip {

class SysTickTimer final : public RegisterModel {
 public:
  explicit SysTickTimer(const PeripheralContext& chip);
  void reset();

  [[nodiscard]] std::uint32_t clockHz() const;
  [[nodiscard]] bool running() const;
  // Time between two exceptions at the current settings, or 0 when none come.
  [[nodiscard]] Nanos period() const;
  void clockChanged();

  std::uint32_t read(int block, std::size_t word, const PlatformRegister& reg) override;
  void write(int block, std::size_t word, PlatformRegister& reg, std::uint32_t value) override;

 private:
  [[nodiscard]] std::uint64_t cyclesNow() const;
  [[nodiscard]] std::uint64_t nextZeroCycle() const;
  [[nodiscard]] std::uint32_t valueNow() const;
  void settle();
  void restart(std::uint32_t value);
  void reschedule();

  PeripheralContext chip_;
  SysTick_Type& regs_;
  Nanos baseTime_ = 0;
  std::uint32_t clockHz_ = 0;
  std::uint64_t anchorCycle_ = 0;
  std::uint32_t anchorValue_ = 0;
  ScheduledEvent zeroEvent_;
};

}  // namespace vchip
