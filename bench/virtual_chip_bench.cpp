// What the firmware's own computation costs on the virtual chip: one digital-mode
// screen in basic blocks, in host time with the block hook, and in virtual time at
// the locator's 72 MHz; and the host time of one virtual second of a held button.
// screen_native_bench draws the same screen without the hook, for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "board_support.h"
#include "checksum_label.h"
#include "chip_figures.h"
#include "digital_screen.h"
#include "display.h"
#include "held_button.h"
#include "ssd1306.h"
#include "vchip/mcu.h"

namespace {

using vchip::seconds;

void digitalScreenOnTheVirtualChip(benchmark::State& state) {
  vchip::Mcu mcu(vchip::BoardConfig{test::kLocatorCrystalHz});
  HAL_Init();
  test::startLocatorClocks();
  ssd1306SetPixelMode(dispGetSSD1306(), SSD1306PixelSet);  // as the display's set-up leaves it
  benchFillHistory();
  mcu.spendCycles(0);
  const std::uint64_t blocksBefore = mcu.blocksRun();
  const vchip::Nanos timeBefore = mcu.now();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    benchDrawDigitalScreen();
  }
  mcu.spendCycles(0);
  const auto screens = static_cast<double>(state.iterations());
  const double blocks = static_cast<double>(mcu.blocksRun() - blocksBefore) / screens;
  const double virtualUs = static_cast<double>(mcu.now() - timeBefore) / screens / 1e3;
  state.counters["blocks"] = blocks;
  state.counters["virtual_us"] = virtualUs;
  // The host model's time for the screen over the chip's own (bench/workloads/chip_figures.h).
  state.counters["model_vs_chip"] = virtualUs * 72.0 / static_cast<double>(kChipCyclesPerDigitalScreen);
  // The same picture as the chip image draws (emu_screen_bench prints its checksum too).
  state.SetLabel(checksumLabel(benchFrameChecksum()));
}
BENCHMARK(digitalScreenOnTheVirtualChip)->Unit(benchmark::kMicrosecond);

// One virtual second of the release wait, the button held throughout; the argument
// turns skipping of repeated passes on (1) or off (0).
void heldButtonPerVirtualSecond(benchmark::State& state) {
  test::tickSource = test::TickSource::CoreTimer;
  vchip::Mcu mcu(vchip::BoardConfig{test::kLocatorCrystalHz, state.range(0) != 0});
  mcu.drivePin(vchip::pb(5), false);
  mcu.boot([] {
    HAL_Init();
    test::startLocatorClocks();
    benchButtonInit();
    benchWaitForButtonRelease();
  });
  mcu.runFor(vchip::milliseconds(10));
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    mcu.runFor(seconds(1));
  }
  state.counters["skipped_share"] =
      static_cast<double>(mcu.skippedCycles()) / (72e6 * static_cast<double>(mcu.now()) / 1e9);
  if (!mcu.diagnostics().empty() || mcu.gpio().level(vchip::pb(6))) {
    state.SkipWithError("the wait did not hold");
  }
}
BENCHMARK(heldButtonPerVirtualSecond)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
