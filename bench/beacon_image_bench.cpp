// The beacon's chip image (txunit.elf) on the emulated core, on the pad: what a
// packet costs (the send call, from the radio's wake-up to its sleep again), the
// worst stack depth, and how fast the host emulates it through both phases.
#include <cstdio>
#include <exception>
#include <iostream>
#include <span>
#include <string>

#include "boards/beacon_board.h"
#include "image_probe.h"

namespace {

using vchip::seconds;

constexpr vchip::Nanos kMeasured = seconds(20);

int run(const std::string& path) {
  const vchip::emu::ElfImage image = vchip::emu::ElfImage::load(path);
  kit::RadioMedium medium{1};
  kit::BeaconBoard board{image, medium};
  vchip::emu::EmulatedChip& chip = *board.chipImage();

  bench::Tally send;
  bench::Tally between;
  bench::Mark lastReturn{};
  while (chip.now() < kMeasured) {
    const bench::Mark called = bench::runTo(chip, "digitalBeaconSend(char const*)");
    if (send.count() > 0 && called.time - lastReturn.time < vchip::milliseconds(100)) {
      between.add(lastReturn, called);  // within a digital phase
    }
    const std::uint32_t returnAddress = chip.core().reg(14) & ~1U;
    if (!chip.core().runTo(returnAddress, chip.now() + seconds(1))) {
      throw std::runtime_error("the send never returned");
    }
    lastReturn = bench::markOf(chip);
    send.add(called, lastReturn);
  }
  std::printf("beacon chip image %s on the emulated core at 36 MHz, on the pad:\n", path.c_str());
  send.print("per packet (the send)");
  between.print("between packets");
  bench::printSpeed(board, chip, kMeasured);
  bench::printStackDepth(chip);
  std::printf("  %-26s %zu, faults noticed: %zu\n", "packets on the air", medium.airLog().size(),
              board.chip().diagnostics().entries().size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  if (args.size() != 2) {
    std::cerr << "usage: beacon_image_bench TXUNIT_ELF\n";
    return 2;
  }
  try {
    return run(args[1]);
  } catch (const std::exception& e) {
    std::cerr << "beacon image bench: " << e.what() << "\n";
    return 1;
  }
}
