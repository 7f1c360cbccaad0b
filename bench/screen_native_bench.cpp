// The digital-mode screen compiled as plain host code, without the block hook: the
// host time the drawing itself takes, against which virtual_chip_bench shows the hook's cost.
#include <benchmark/benchmark.h>

#include "checksum_label.h"
#include "digital_screen.h"
#include "display.h"
#include "ssd1306.h"

namespace {

void digitalScreenNative(benchmark::State& state) {
  ssd1306SetPixelMode(dispGetSSD1306(), SSD1306PixelSet);  // as the display's set-up leaves it
  benchFillHistory();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    benchDrawDigitalScreen();
  }
  // The same picture as the chip image draws (emu_screen_bench prints its checksum too).
  state.SetLabel(checksumLabel(benchFrameChecksum()));
}
BENCHMARK(digitalScreenNative)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
