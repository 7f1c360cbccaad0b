// A virtual STM32F103 whose core is emulated: a chip image runs on the unicorn
// core with the virtual chip's own register models behind its bus, so the same
// clock tree, GPIO, timers, SPI, ADC, NVIC and SysTick serve it as serve a host
// build. Device models attach to chip() exactly as to a host build's chip. Each
// holds its own register blocks: any number of them can run in one process.
#pragma once

#include <cstdint>
#include <string>

#include "emu/chip_bus.h"
#include "emu/core.h"
#include "emu/elf_image.h"
#include "vchip/chip_core.h"
#include "vchip/mcu.h"

namespace vchip::emu {

class EmulatedChip {
 public:
  // Powers on with `image` in flash at virtual time `powerOnAt` (later than 0 for a
  // board reset while others run); `crystalHz` as BoardConfig has it.
  explicit EmulatedChip(ElfImage image, std::uint32_t crystalHz = 0, Nanos powerOnAt = 0);
  EmulatedChip(const EmulatedChip&) = delete;
  EmulatedChip& operator=(const EmulatedChip&) = delete;
  ~EmulatedChip();

  [[nodiscard]] Mcu& chip() { return mcu_; }
  [[nodiscard]] const Mcu& chip() const { return mcu_; }
  [[nodiscard]] Core& core() { return core_; }
  [[nodiscard]] const Core& core() const { return core_; }
  [[nodiscard]] const ElfImage& image() const { return image_; }
  // Where a debugger attaches: the core's registers, memory, breakpoints and stops.
  [[nodiscard]] DebugPort& debugPort() { return core_; }

  [[nodiscard]] Nanos now() const { return mcu_.now(); }
  // Runs the image until `time`; a core stopped by a fault leaves the peripherals
  // running on, as a host build's stopped core does.
  void runUntil(Nanos time) { mcu_.runUntil(time); }
  void runFor(Nanos duration) { runUntil(now() + duration); }
  [[nodiscard]] bool halted() const { return mcu_.halted(); }

  // The image's millisecond tick count (the HAL's uwTick), as a debugger reads it.
  [[nodiscard]] std::uint32_t tick() const;

  // Runs the image until it enters the function `symbol`, as a debugger's
  // breakpoint stops it, or until `limit`; true when it got there.
  bool runTo(const char* symbol, Nanos limit);

  // Runs the start-up code to main and sets the millisecond tick there, where the
  // start-up code can no longer clear it (a few seconds before 2^32 tests the wrap).
  void startTickAt(std::uint32_t value);

 private:
  // The emulated core as the chip drives it: it runs the image, and the chip's
  // models catch up with the core's time at each access and at the end.
  class Link final : public ChipCore {
   public:
    explicit Link(EmulatedChip& chip) : chip_(chip) {}
    [[nodiscard]] bool drivesChipTime() const override { return false; }
    void runUntil(Nanos time) override { chip_.runCore(time); }
    void idleUntil(Nanos time) override;

   private:
    EmulatedChip& chip_;
  };

  void runCore(Nanos time);
  void noteHalt();

  ElfImage image_;
  Link link_{*this};  // before the chip, which holds it to the end
  Mcu mcu_;
  ChipBus bus_;
  Core core_;
};

}  // namespace vchip::emu
