// The beacon's chip image (txunit.elf) on the emulated core, on the pad: what a
// packet costs (its send, from the radio's wake-up to its sleep again, as the
// radio's bus shows them), the worst stack depth, and how fast the host emulates
// it through both phases.
#include <cstdio>
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "boards/beacon_board.h"
#include "image_probe.h"

namespace {

using vchip::seconds;

constexpr vchip::Nanos kMeasured = seconds(20);
constexpr std::uint8_t kWriteOpMode = 0x81;  // RegOpMode with the write bit
constexpr std::uint8_t kModeMask = 0x1C;     // its Mode field; 0 is sleep

bool putsToSleep(const vchip::SpiTransaction& t) {
  return t.mosi.size() == 2 && t.mosi[0] == kWriteOpMode && (t.mosi[1] & kModeMask) == 0;
}

// Each send: from the first access to the radio after it went to sleep to the end of
// the write that puts it to sleep again. The set-up's sleep starts the count.
std::vector<bench::Window> sendsOn(const std::vector<vchip::SpiTransaction>& bus) {
  std::vector<bench::Window> sends;
  bool asleep = false;
  for (const vchip::SpiTransaction& t : bus) {
    if (asleep && !putsToSleep(t)) {
      sends.push_back(bench::Window{t.begin, 0});
      asleep = false;
    }
    if (putsToSleep(t)) {
      asleep = true;
      if (!sends.empty() && sends.back().end == 0) {
        sends.back().end = t.end;
      }
    }
  }
  if (!sends.empty() && sends.back().end == 0) {
    sends.pop_back();  // still sending when the run ended
  }
  return sends;
}

int run(const std::string& path) {
  const vchip::emu::ElfImage image = vchip::emu::ElfImage::load(path);
  kit::RadioMedium firstMedium{1};
  kit::BeaconBoard first{image, firstMedium};
  bench::BusLog firstBus{first.chip(), 1};
  bench::runGathering(first, firstBus, kMeasured);
  const std::vector<bench::Window> sends = sendsOn(firstBus.transactions());
  if (sends.empty()) {
    throw std::runtime_error("no packet was sent");
  }

  kit::RadioMedium medium{1};
  kit::BeaconBoard board{image, medium};
  vchip::emu::EmulatedChip& chip = *board.chipImage();
  bench::BusLog bus{board.chip(), 1};
  bench::Tally send;
  bench::Tally between;
  bench::Mark lastSleep{};
  for (const bench::Window& window : sends) {
    const bench::Mark woken = bench::runUntil(chip, window.begin);
    if (send.count() > 0 && woken.time - lastSleep.time < vchip::milliseconds(100)) {
      between.add(lastSleep, woken);  // within a digital phase
    }
    lastSleep = bench::runUntil(chip, window.end);
    bus.gather();
    send.add(woken, lastSleep);
  }
  bench::runGathering(board, bus, kMeasured);
  bus.expectSameAs(firstBus);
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
