// The locator's chip image (rxunit.elf) on the emulated core, in its digital mode
// with a beacon sending "GROUND" every 61 ms: what a pass of the locating loop
// costs, split into drawing the frame (from the pass's start to the frame's first
// byte to the panel) and sending it (from there to the next pass), the worst stack
// depth, and how fast the host emulates it; then the host build's pass in the same
// conditions, to see how close the host's cost model comes to the image.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "boards/locator_board.h"
#include "devices/rfm69_link.h"
#include "devices/rfm69_sender.h"
#include "image_probe.h"
#include "vchip/cost_model.h"

namespace {

using vchip::milliseconds;
using vchip::seconds;

constexpr vchip::Nanos kPowerUp = milliseconds(2200);
constexpr vchip::Nanos kMeasured = seconds(20);
constexpr vchip::Nanos kPacketEvery = milliseconds(61);

// A beacon sending from the end of the power-up on.
void sendPackets(kit::LocatorBoard& board, kit::Rfm69Sender& beacon) {
  beacon.configure(kit::rfm69::kLinkRegisters);
  for (vchip::Nanos t = kPowerUp; t < kPowerUp + (3 * kMeasured); t += kPacketEvery) {
    board.chip().at(t, [&board, &beacon] { beacon.send(board.chip().now(), "GROUND", 13.0); });
  }
}

struct HostPass {
  double nanos;   // virtual time per pass
  double blocks;  // basic blocks charged per pass
};

// The host build's passes: one frame to the panel each.
HostPass hostBuildPass() {
  kit::RadioMedium medium{1};
  kit::LocatorBoard board{medium};
  kit::Rfm69Sender beacon{medium, "beacon", kit::Position{300.0, 0.0, 0.0}};
  sendPackets(board, beacon);
  board.runUntil(kPowerUp);
  const auto frames = [&board] { return board.panel().dataBytes() / kit::PanelPicture::kPageBytes; };
  const std::uint64_t framesBefore = frames();
  const std::uint64_t blocksBefore = board.chip().blocksRun();
  board.runUntil(kPowerUp + kMeasured);
  const auto passes = static_cast<double>(frames() - framesBefore);
  return HostPass{static_cast<double>(kMeasured) / passes,
                  static_cast<double>(board.chip().blocksRun() - blocksBefore) / passes};
}

// The moment each frame starts out to the panel: the first byte on the display's
// bus after the previous frame's data.
std::vector<vchip::Nanos> framesOn(const std::vector<vchip::SpiTransaction>& bus) {
  std::vector<vchip::Nanos> starts;
  bool frameDone = true;
  for (const vchip::SpiTransaction& t : bus) {
    if (frameDone) {
      starts.push_back(t.begin);
    }
    frameDone = t.mosi.size() == kit::PanelPicture::kPageBytes;
  }
  return starts;
}

// The image's board with the beacon sending to it, the same for each run.
struct ImageRun {
  explicit ImageRun(const vchip::emu::ElfImage& image)
      : board(medium, kit::LocatorBoardOptions{.chipImage = &image}),
        beacon(medium, "beacon", kit::Position{300.0, 0.0, 0.0}) {
    sendPackets(board, beacon);
  }
  kit::RadioMedium medium{1};
  kit::LocatorBoard board;
  kit::Rfm69Sender beacon;
};

int run(const std::string& path) {
  const vchip::emu::ElfImage image = vchip::emu::ElfImage::load(path);
  ImageRun first{image};
  bench::BusLog firstBus{first.board.chip(), 2};
  bench::runGathering(first.board, firstBus, kPowerUp + kMeasured);
  const std::vector<vchip::Nanos> frames = framesOn(firstBus.transactions());

  ImageRun second{image};
  kit::LocatorBoard& board = second.board;
  bench::BusLog bus{board.chip(), 2};
  bench::runGathering(board, bus, kPowerUp);
  vchip::emu::EmulatedChip& chip = *board.chipImage();
  bench::Tally pass;
  bench::Tally render;
  bench::Tally transfer;
  bench::Mark passStart = bench::runTo(chip, "digitalLocatorLoop()");
  auto frame = frames.begin();
  while (chip.now() < kPowerUp + kMeasured) {
    frame = std::find_if(frame, frames.end(), [&chip](vchip::Nanos start) { return start > chip.now(); });
    if (frame == frames.end()) {
      break;
    }
    const bench::Mark sending = bench::runUntil(chip, *frame);
    const bench::Mark next = bench::runTo(chip, "digitalLocatorLoop()");
    bus.gather();
    render.add(passStart, sending);
    transfer.add(sending, next);
    pass.add(passStart, next);
    passStart = next;
  }
  bench::runGathering(board, bus, kPowerUp + kMeasured);
  bus.expectSameAs(firstBus);
  std::printf("locator chip image %s on the emulated core at 72 MHz, digital mode, a packet every 61 ms:\n",
              path.c_str());
  pass.print("per pass of the loop");
  render.print("per frame render");
  transfer.print("per frame to the panel");
  bench::printSpeed(board, chip, kMeasured);
  bench::printStackDepth(chip);
  std::printf("  %-26s %zu, faults noticed: %zu\n", "packets on the air", second.medium.airLog().size(),
              board.chip().diagnostics().entries().size());

  // The blocks include the polling of the SPI while a frame goes out, whose count
  // follows the transfer's time: only the pass's time compares.
  const HostPass host = hostBuildPass();
  const double imagePass = static_cast<double>(pass.nanos()) / static_cast<double>(pass.count());
  std::printf("host build in the same conditions, %llu cycles per basic block:\n",
              static_cast<unsigned long long>(vchip::cost::kCyclesPerBasicBlock));
  std::printf("  %-26s %9.0f basic blocks, %7.3f ms (the image's %.3f ms, %+.1f%%)\n", "per pass of the loop",
              host.blocks, host.nanos / 1e6, imagePass / 1e6, 100.0 * (host.nanos - imagePass) / imagePass);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  if (args.size() != 2) {
    std::cerr << "usage: locator_image_bench RXUNIT_ELF\n";
    return 2;
  }
  try {
    return run(args[1]);
  } catch (const std::exception& e) {
    std::cerr << "locator image bench: " << e.what() << "\n";
    return 1;
  }
}
