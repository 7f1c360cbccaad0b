// The locator's chip image (rxunit.elf) on the emulated core, in its digital mode
// with a beacon sending "GROUND" every 61 ms: what a pass of the locating loop
// costs, split into drawing the frame (dispClear to dispUpdate) and sending it to
// the panel (dispUpdate to the next pass), the worst stack depth, and how fast
// the host emulates it; then the host build's pass in the same conditions, to see
// how close the host's cost model comes to the image.
#include <cstdio>
#include <exception>
#include <iostream>
#include <span>
#include <string>

#include "boards/locator_board.h"
#include "devices/rfm69_sender.h"
#include "image_probe.h"
#include "rfm69.h"
#include "vchip/cost_model.h"

namespace {

using vchip::milliseconds;
using vchip::seconds;

constexpr vchip::Nanos kPowerUp = milliseconds(2200);
constexpr vchip::Nanos kMeasured = seconds(20);
constexpr vchip::Nanos kPacketEvery = milliseconds(61);

// A beacon sending from the end of the power-up on.
void sendPackets(kit::LocatorBoard& board, kit::Rfm69Sender& beacon) {
  beacon.configure(rfm69_base_config);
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

int run(const std::string& path) {
  const vchip::emu::ElfImage image = vchip::emu::ElfImage::load(path);
  kit::RadioMedium medium{1};
  kit::LocatorBoard board{medium, kit::LocatorBoardOptions{.chipImage = &image}};
  kit::Rfm69Sender beacon{medium, "beacon", kit::Position{300.0, 0.0, 0.0}};
  sendPackets(board, beacon);
  vchip::emu::EmulatedChip& chip = *board.chipImage();
  board.runUntil(kPowerUp);

  bench::Tally pass;
  bench::Tally render;
  bench::Tally transfer;
  bench::Mark passStart = bench::runTo(chip, "digitalLocatorLoop()");
  while (chip.now() < kPowerUp + kMeasured) {
    const bench::Mark drawing = bench::runTo(chip, "dispClear()");
    const bench::Mark sending = bench::runTo(chip, "dispUpdate()");
    const bench::Mark next = bench::runTo(chip, "digitalLocatorLoop()");
    render.add(drawing, sending);
    transfer.add(sending, next);
    pass.add(passStart, next);
    passStart = next;
  }
  std::printf("locator chip image %s on the emulated core at 72 MHz, digital mode, a packet every 61 ms:\n",
              path.c_str());
  pass.print("per pass of the loop");
  render.print("per frame render");
  transfer.print("per frame to the panel");
  bench::printSpeed(board, chip, kMeasured);
  bench::printStackDepth(chip);
  std::printf("  %-26s %zu, faults noticed: %zu\n", "packets on the air", medium.airLog().size(),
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
