/*
 * Loads the two firmware images once per program and compares what an emulated chip does with what
 * its image's symbols say it should. The shared images are handed out const, so the functions that
 * plant a fault need an image of the test's own, patched before a chip starts from it. The two
 * fault checks run the chip they are given forward and return text that is empty when nothing is
 * wrong, so each belongs on a chip that has just been powered.
 */
#include "chip_images.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace test {

namespace {

vchip::emu::ElfImage loadImage(const std::string& path) {
  if (!std::ifstream(path)) {
    throw std::runtime_error("no chip image at " + path + ": build the chip images first (make stm32)");
  }
  return vchip::emu::ElfImage::load(path);
}

std::uint32_t stackBoundOf(const std::string& image) {
  std::ifstream file{image + ".stack"};
  std::uint32_t bytes = 0;
  // The extraction fails both for a missing file and for one that does not begin with a number.
  if (!(file >> bytes)) {
    throw std::runtime_error("no stack figure at " + image + ".stack: build the chip images first (make stm32)");
  }
  return bytes;
}

}  // namespace

std::uint32_t stackDepthOf(const vchip::emu::EmulatedChip& chip) {
  const std::uint32_t top = chip.image().address("_estack");
  // The stack grows down, so the lower address is the deeper mark: a top of 0x20005000 and a
  // lowest of 0x20004F00 give 256 bytes.
  const std::uint32_t lowest =
      std::min(chip.core().stats().lowestStackPointer, chip.core().lowWater(chip.image().address("_ebss")));
  return top - lowest;
}

std::uint32_t beaconStackBound() { return stackBoundOf(KIT_TXUNIT_IMAGE); }
std::uint32_t locatorStackBound() { return stackBoundOf(KIT_RXUNIT_IMAGE); }

std::string startUpFaults(vchip::emu::EmulatedChip& image) {
  // The comparison has to happen at main, before the program changes its variables. The limit is
  // counted from the chip's present time, and without reaching main the words below would mean
  // nothing.
  if (!image.runTo("main", image.now() + vchip::milliseconds(10))) {
    return "the start-up code never reaches main\n" + image.chip().diagnostics().text();
  }
  const vchip::emu::ElfImage& elf = image.image();
  std::ostringstream out;
  const std::uint32_t data = elf.address("_sdata");
  for (std::uint32_t at = data; at < elf.address("_edata"); at += 4U) {
    // _sidata is where the initial values lie in the image, so the word at _sdata + 8 must equal
    // the one at _sidata + 8.
    const std::uint32_t expected = elf.word(elf.address("_sidata") + (at - data));
    if (image.core().word(at) != expected) {
      out << std::hex << ".data word at 0x" << at << " holds 0x" << image.core().word(at) << ", not 0x" << expected
          << std::dec << '\n';
    }
  }
  for (std::uint32_t at = elf.address("_sbss"); at < elf.address("_ebss"); at += 4U) {
    if (image.core().word(at) != 0U) {
      out << std::hex << ".bss word at 0x" << at << " holds 0x" << image.core().word(at) << std::dec << '\n';
    }
  }
  return out.str();
}

const vchip::emu::ElfImage& beaconImage() {
  // Loaded on the first call. If loading throws, the static stays uninitialised and the next call
  // tries again.
  static const vchip::emu::ElfImage image = loadImage(KIT_TXUNIT_IMAGE);
  return image;
}

const vchip::emu::ElfImage& locatorImage() {
  static const vchip::emu::ElfImage image = loadImage(KIT_RXUNIT_IMAGE);
  return image;
}

void shiftVector(vchip::emu::ElfImage& image, int exception) {
  constexpr std::uint32_t kVectorTable = 0x08000000U;  // flash, where the chip boots from
  // Entries are four bytes each: exception 15 has its slot at 0x0800003C and receives the word
  // from 0x08000038. The number must be at least 1, as entry 0 has none before it.
  const std::uint32_t slot = kVectorTable + (static_cast<std::uint32_t>(exception) * 4U);
  image.patchWord(slot, image.word(slot - 4U));
}

void shortenDataCopy(vchip::emu::ElfImage& image) {
  // The copy's end, _edata, is a literal in the reset handler's pool.
  constexpr std::uint32_t kStartUpCodeBytes = 128;
  const std::uint32_t end = image.address("_edata");
  // Clears the Thumb bit of the function's address, then rounds down to a whole word, since
  // literals are word-aligned: 0x08000137 becomes 0x08000134.
  const std::uint32_t from = (image.address("Reset_Handler") & ~1U) & ~3U;
  for (std::uint32_t address = from; address < from + kStartUpCodeBytes; address += 4U) {
    if (image.word(address) == end) {
      image.patchWord(address, end - 4U);
      return;
    }
  }
  throw std::runtime_error("no literal holding _edata in the reset handler");
}

namespace {

// What the clock set-up changes, as the chip's models have it.
struct ClockState {
  std::uint32_t sysclkHz = 0;
  std::uint32_t hclkHz = 0;
  std::uint32_t flashWaitStates = 0;
  vchip::Nanos tickPeriod = 0;
  friend bool operator==(const ClockState&, const ClockState&) = default;
};

ClockState clockStateOf(vchip::Mcu& chip, const ClockPlan& plan) {
  return ClockState{chip.clocks().sysclkHz(), chip.clocks().hclkHz(), chip.clocks().flashLatency(),
                    plan.tickPeriod(chip)};
}

}  // namespace

std::string clockSetUpFaults(vchip::emu::EmulatedChip& image, const ClockPlan& plan) {
  using vchip::microseconds;
  using vchip::milliseconds;
  constexpr std::uint32_t kInternalOscillatorHz = 8'000'000;
  constexpr vchip::Nanos kStep = microseconds(5);  // well within the wait for the PLL's lock
  std::ostringstream out;
  vchip::Mcu& chip = image.chip();
  const ClockState planned{plan.sysclkHz, plan.sysclkHz, plan.flashWaitStates, milliseconds(1)};
  std::vector<ClockState> states{clockStateOf(chip, plan)};
  // The 20 ms are the chip's absolute time, not time since the call. Only changes are recorded, so
  // the last entry is also the present state.
  while (states.back() != planned && chip.now() < milliseconds(20)) {
    image.runFor(kStep);
    if (const ClockState now = clockStateOf(chip, plan); now != states.back()) {
      states.push_back(now);
    }
  }
  const auto internalWithSlowTick = [](const ClockState& s) {
    // A tick of 72,000 counts lasts 1 ms at 72 MHz and 9 ms at 8 MHz.
    return s.sysclkHz == kInternalOscillatorHz && s.tickPeriod == milliseconds(9);
  };
  const auto firstSwitched = std::find_if(states.begin(), states.end(),
                                          [](const ClockState& s) { return s.sysclkHz != kInternalOscillatorHz; });
  // The search stops short of the first switched state, so getting that iterator back means not
  // found. If the clock never switched, it is the end and the whole list is searched.
  if (std::find_if(states.begin(), firstSwitched, internalWithSlowTick) == firstSwitched) {
    out << "expected the internal oscillator with a 9 ms tick before the switch\n";
  }
  if (states.back() != planned) {
    out << "expected the planned core clock, flash wait states and a 1 ms tick after the switch; the clocks went\n";
    for (const ClockState& s : states) {
      out << "  " << s.sysclkHz << " Hz core, " << s.hclkHz << " Hz AHB, " << s.flashWaitStates << " wait states, tick "
          << s.tickPeriod << " ns\n";
    }
  }
  const std::uint32_t before = image.tick();
  image.runFor(vchip::seconds(1));
  const std::uint32_t ticks = image.tick() - before;
  // One tick either way, because the second need not begin on a tick's edge.
  if (ticks < 999U || ticks > 1001U) {
    out << "expected 1000 ticks of the image's own count in a second\n";
  }
  if (chip.halted()) {
    out << "expected a running core\n";
  }
  out << chip.diagnostics().text();
  return out.str();
}

}  // namespace test
