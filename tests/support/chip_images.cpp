#include "chip_images.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test {

namespace {

vchip::emu::ElfImage loadImage(const std::string& path) {
  if (!std::ifstream(path)) {
    throw std::runtime_error("no chip image at " + path + ": build the chip images first (make stm32)");
  }
  return vchip::emu::ElfImage::load(path);
}

}  // namespace

const vchip::emu::ElfImage& beaconImage() {
  static const vchip::emu::ElfImage image = loadImage(KIT_TXUNIT_IMAGE);
  return image;
}

const vchip::emu::ElfImage& locatorImage() {
  static const vchip::emu::ElfImage image = loadImage(KIT_RXUNIT_IMAGE);
  return image;
}

void shiftVector(vchip::emu::ElfImage& image, int exception) {
  constexpr std::uint32_t kVectorTable = 0x08000000U;  // flash, where the chip boots from
  const std::uint32_t slot = kVectorTable + (static_cast<std::uint32_t>(exception) * 4U);
  image.patchWord(slot, image.word(slot - 4U));
}

void shortenDataCopy(vchip::emu::ElfImage& image) {
  // The copy's end, _edata, is a literal in the reset handler's pool.
  constexpr std::uint32_t kStartUpCodeBytes = 128;
  const std::uint32_t end = image.address("_edata");
  const std::uint32_t from = (image.address("Reset_Handler") & ~1U) & ~3U;
  for (std::uint32_t address = from; address < from + kStartUpCodeBytes; address += 4U) {
    if (image.word(address) == end) {
      image.patchWord(address, end - 4U);
      return;
    }
  }
  throw std::runtime_error("no literal holding _edata in the reset handler");
}

std::string clockSetUpFaults(vchip::emu::EmulatedChip& image, const ClockPlan& plan) {
  using vchip::milliseconds;
  constexpr std::uint32_t kInternalOscillatorHz = 8'000'000;
  std::ostringstream out;
  vchip::Mcu& chip = image.chip();
  const auto expect = [&out](bool holds, const char* what) {
    if (!holds) {
      out << "expected " << what << "\n";
    }
  };
  if (!image.runTo("SystemClock_Config()", chip.now() + milliseconds(10))) {
    return "the clock set-up never starts\n" + chip.diagnostics().text();
  }
  expect(chip.clocks().sysclkHz() == kInternalOscillatorHz, "the internal oscillator until the clock set-up");
  expect(plan.tickPeriod(chip) == milliseconds(9), "a 9 ms tick before the switch");
  if (!image.runTo("MX_GPIO_Init()", chip.now() + milliseconds(10))) {
    return out.str() + "the clock set-up never returns\n" + chip.diagnostics().text();
  }
  expect(chip.clocks().sysclkHz() == plan.sysclkHz && chip.clocks().hclkHz() == plan.sysclkHz,
         "the planned core clock after it");
  expect(chip.clocks().flashLatency() == plan.flashWaitStates, "the planned flash wait states");
  expect(plan.tickPeriod(chip) == milliseconds(1), "a 1 ms tick from the switch");
  const std::uint32_t before = image.tick();
  image.runFor(vchip::seconds(1));
  const std::uint32_t ticks = image.tick() - before;
  expect(ticks >= 999U && ticks <= 1001U, "1000 ticks of the image's own count in a second");
  expect(!chip.halted(), "a running core");
  out << chip.diagnostics().text();
  return out.str();
}

}  // namespace test
