// The emulated core's bus onto a virtual chip: every access to the peripheral and
// system regions goes to the chip's own register models, the models catch up
// with the core's time before each, and the chip's NVIC chooses the exceptions.
// Word registers take narrower accesses as the bus does: a read sees its bytes of
// the word, a write merges them into the word the register holds.
#pragma once

#include "emu/bus.h"
#include "vchip/mcu.h"

namespace vchip::emu {

class ChipBus final : public Bus {
 public:
  explicit ChipBus(Mcu& chip) : chip_(chip) { static_cast<void>(clock()); }

  std::optional<std::uint32_t> read(std::uint32_t address, unsigned bytes, Nanos now) override;
  bool write(std::uint32_t address, unsigned bytes, std::uint32_t value, Nanos now) override;
  [[nodiscard]] std::uint32_t accessCycles(std::uint32_t address) const override;
  [[nodiscard]] CoreClock clock() override;

  void advanceTo(Nanos now) override { chip_.catchUp(now); }
  [[nodiscard]] std::optional<Nanos> nextEvent() const override { return chip_.events().nextTime(); }
  [[nodiscard]] std::optional<std::uint64_t> stateVersion() const override { return chip_.worldVersion(); }

  [[nodiscard]] int exceptionToTake() const override { return chip_.nvic().exceptionToTake(); }
  void exceptionEntered(int exception) override { chip_.nvic().enter(exception); }
  void exceptionReturned(int exception) override { chip_.nvic().leave(exception); }
  [[nodiscard]] std::uint32_t vectorTableOffset() const override;
  [[nodiscard]] bool alignsStackFrames() const override;

 private:
  Mcu& chip_;
  // An APB access's cycles beyond the instruction's, from the clocks as clock() last
  // read them: working them out at every access cost a twentieth of a flight.
  std::uint32_t apb1AccessCycles_ = 0;
  std::uint32_t apb2AccessCycles_ = 0;
};

}  // namespace vchip::emu
