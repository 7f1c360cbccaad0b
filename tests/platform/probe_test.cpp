// Probes of how the firmware's own code runs in virtual time: each a loop as
// firmware writes it, built as firmware is, observed at the pins. Every probe
// runs twice, skipping repeated idle passes and running them all, and must show
// the same at its pins both times.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "board_support.h"
#include "chip_trace.h"
#include "held_button.h"
#include "probe_firmware.h"
#include "sim/mcu.h"

namespace test {
namespace {

using sim::microseconds;
using sim::milliseconds;
using sim::Nanos;
using sim::pa;
using sim::pb;

struct ProbeRun {
  std::string trace;
  std::vector<sim::PinChange> pins;
  bool halted = false;
  Nanos end = 0;
  std::uint64_t skippedCycles = 0;
  std::uint64_t blocks = 0;
};

struct Probe {
  const char* name;
  std::uint32_t crystalHz;
  std::function<void()> firmware;
  std::function<void(sim::Mcu&)> world;  // what happens around the board
  Nanos run;
  std::function<void(const ProbeRun&)> expect;
};

// Rises of `pin` in the run.
std::vector<Nanos> risesOf(const ProbeRun& run, sim::Pin pin) {
  std::vector<Nanos> rises;
  for (const sim::PinChange& change : run.pins) {
    if (change.pin == pin && change.level) {
      rises.push_back(change.time);
    }
  }
  return rises;
}

ProbeRun runProbe(const Probe& probe, bool skipRepeats) {
  tickSource = TickSource::CoreTimer;
  sim::Mcu mcu(sim::BoardConfig{probe.crystalHz, skipRepeats});
  probe.world(mcu);
  mcu.boot(probe.firmware);
  mcu.runFor(probe.run);
  return ProbeRun{chipTrace(mcu),      {mcu.gpio().history().begin(), mcu.gpio().history().end()},
                  mcu.halted(),        mcu.now(),
                  mcu.skippedCycles(), mcu.blocksRun()};
}

constexpr Nanos kEdge = milliseconds(20) + 345;  // after the clock set-up
constexpr Nanos kRelease = milliseconds(1000) + 777;

const Probe kProbes[] = {
    {"FlagSetByAnInterruptHandlerEndsTheWaitAtTheEdge", kLocatorCrystalHz,
     [] {
       HAL_Init();
       startLocatorClocks();
       probeWaitForEdgeFlag();
     },
     [](sim::Mcu& mcu) { mcu.at(kEdge, [&mcu] { mcu.drivePin(pa(3), true); }); }, milliseconds(25),
     [](const ProbeRun& run) {
       const std::vector<Nanos> marks = risesOf(run, pa(4));
       ASSERT_EQ(marks.size(), 1U) << run.trace;
       EXPECT_GT(marks[0], kEdge);
       EXPECT_LT(marks[0], kEdge + microseconds(5)) << "the handler, a pass of the loop, the pin write";
     }},
    {"EndlessLoopInTheErrorHandlerStopsTheCoreNamingIt", 0,
     [] {
       HAL_Init();
       probeFailedSetUp();
     },
     [](sim::Mcu& /*mcu*/) {}, milliseconds(1000),
     [](const ProbeRun& run) {
       EXPECT_TRUE(run.halted);
       EXPECT_EQ(run.end, milliseconds(1000)) << "the run returns when asked, the core stopped";
       EXPECT_NE(run.trace.find("fault core halted: endless loop in _Error_Handler(char const*, int)"),
                 std::string::npos)
           << run.trace;
     }},
    {"DebounceCountingItsPassesTakesTheirTimeOnly", kLocatorCrystalHz,
     [] {
       HAL_Init();
       startLocatorClocks();
       probeDebounce();
     },
     [](sim::Mcu& mcu) { mcu.drivePin(pa(5), true); }, milliseconds(10),
     [](const ProbeRun& run) {
       const std::vector<Nanos> starts = risesOf(run, pa(6));
       ASSERT_EQ(starts.size(), 1U) << run.trace;
       ASSERT_EQ(run.pins.back().pin, pa(6));
       ASSERT_FALSE(run.pins.back().level) << "the debounce ended";
       const Nanos took = run.pins.back().time - starts[0];
       EXPECT_LT(took, microseconds(800)) << "1000 passes of a few dozen cycles at 72 MHz";
       EXPECT_GT(took, microseconds(200));
       EXPECT_EQ(run.skippedCycles, 0U) << "a counting loop never repeats its state";
     }},
    {"HeldButtonWaitSkipsToTheRelease", kLocatorCrystalHz,
     [] {
       HAL_Init();
       startLocatorClocks();
       benchButtonInit();
       benchWaitForButtonRelease();
     },
     [](sim::Mcu& mcu) {
       mcu.drivePin(pb(5), false);
       mcu.at(kRelease, [&mcu] { mcu.releasePin(pb(5)); });
     },
     milliseconds(1010),
     [](const ProbeRun& run) {
       const std::vector<Nanos> marks = risesOf(run, pb(6));
       ASSERT_EQ(marks.size(), 1U) << run.trace;
       EXPECT_GT(marks[0], kRelease);
       EXPECT_LT(marks[0], kRelease + microseconds(2));
     }},
};

// A probe prints as its name, so that test names stay the same in every build.
void PrintTo(const Probe& probe, std::ostream* out) { *out << probe.name; }

class ProbeTable : public ::testing::TestWithParam<Probe> {};

INSTANTIATE_TEST_SUITE_P(Probes, ProbeTable, ::testing::ValuesIn(kProbes),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(ProbeTable, ShowsTheSameWithAndWithoutSkippingRepeatedPasses) {
  const ProbeRun skipping = runProbe(GetParam(), true);
  const ProbeRun everyPass = runProbe(GetParam(), false);
  EXPECT_EQ(skipping.trace, everyPass.trace);
  EXPECT_EQ(everyPass.skippedCycles, 0U);
  GetParam().expect(skipping);
}

TEST(HeldButton, MostOfTheWaitIsSkipped) {
  const ProbeRun run = runProbe(kProbes[3], true);
  const double cyclesAt72MHz = 72e6 * static_cast<double>(run.end) / 1e9;
  EXPECT_GT(static_cast<double>(run.skippedCycles), 0.9 * cyclesAt72MHz)
      << "a tick interrupt every millisecond, and the loop skipped up to the next";
}

}  // namespace
}  // namespace test
