// The interrupt controller: pending, enabled and active state, priorities with the
// grouping of AIRCR, and pre-emption; each core enters the exceptions it is given
// its own way (the host core calls the firmware's handler from the vector table). Peripheral requests are levels:
// a handler that returns with its request still asserted is entered again.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "stm32f103xb.h"
#include "vchip/peripheral_context.h"
#include "vchip/register_model.h"

namespace vchip {

inline constexpr int kExceptionCount = 16 + kExternalInterruptCount;

class Nvic final : public RegisterModel {
 public:
  explicit Nvic(const PeripheralContext& chip);
  void reset();

  // A peripheral or the core raises `irq` (pending until taken or cleared).
  void raise(IRQn_Type irq);
  // `request` tells whether the peripheral still asserts `irq`; checked after its handler.
  void setRequestLevel(IRQn_Type irq, std::function<bool()> request);
  [[nodiscard]] bool anyPending() const { return pendingCount_ > 0; }
  // For the core, which takes exceptions its own way: the pending exception that
  // would pre-empt the active ones (0 for none), its entry (pending becomes active)
  // and its return. A level request still asserted at the return makes it pending
  // again.
  [[nodiscard]] int exceptionToTake() const;
  void enter(int exception);
  void leave(int exception);

  [[nodiscard]] bool enabled(IRQn_Type irq) const;
  [[nodiscard]] bool pending(IRQn_Type irq) const;
  [[nodiscard]] std::uint8_t priority(IRQn_Type irq) const;  // the 8-bit field; upper 4 bits implemented
  [[nodiscard]] std::uint32_t priorityGrouping() const;
  [[nodiscard]] std::uint64_t handledCount(IRQn_Type irq) const;
  [[nodiscard]] int activeException() const;  // 0 in thread mode

  std::uint32_t read(int block, std::size_t word, const PlatformRegister& reg) override;
  void write(int block, std::size_t word, PlatformRegister& reg, std::uint32_t value) override;

 private:
  enum Block { kNvic, kScb };
  static constexpr std::uint64_t kReentryLimit = 100000;

  [[nodiscard]] static int exceptionOf(IRQn_Type irq) { return static_cast<int>(irq) + 16; }
  [[nodiscard]] std::uint32_t groupPriority(int exception) const;
  [[nodiscard]] std::uint8_t priorityOf(int exception) const;
  [[nodiscard]] bool takeable(int exception) const;
  [[nodiscard]] int nextToTake() const;
  void writeNvic(std::size_t word, std::uint32_t value);
  void writeScb(std::size_t word, std::uint32_t value);

  PeripheralContext chip_;
  NVIC_Type& nvic_;
  SCB_Type& scb_;
  std::array<bool, kExceptionCount> pending_{};
  std::array<std::uint64_t, kExceptionCount> handled_{};
  std::array<std::uint64_t, kExceptionCount> reentries_{};
  std::array<std::function<bool()>, kExceptionCount> requests_{};
  std::vector<int> active_;
  int pendingCount_ = 0;
};

}  // namespace vchip
