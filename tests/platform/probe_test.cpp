// Probes of how the firmware's own code runs in virtual time: each a loop as
// firmware writes it, built as firmware is, observed at the pins. Every probe
// runs twice, skipping repeated idle passes and running them all, and must show
// the same at its pins both times.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "board_support.h"
#include "chip_figures.h"
#include "chip_trace.h"
#include "held_button.h"
#include "probe_firmware.h"
#include "vchip/mcu.h"

namespace test {
namespace {

using vchip::microseconds;
using vchip::milliseconds;
using vchip::Nanos;
using vchip::pa;
using vchip::pb;

struct ProbeRun {
  std::string trace;
  std::vector<vchip::PinChange> pins;
  bool halted = false;
  Nanos end = 0;
  std::uint64_t skippedCycles = 0;
  std::uint64_t blocks = 0;
};

struct Probe {
  const char* name;
  std::uint32_t crystalHz;
  void (*firmware)();
  void (*world)(vchip::Mcu&);  // what happens around the board
  Nanos run;
  void (*expect)(const ProbeRun&);
};

// How long `pin` was high, for a pin that rose and fell once.
Nanos highSpan(const ProbeRun& run, vchip::Pin pin) {
  std::vector<vchip::PinChange> changes;
  for (const vchip::PinChange& change : run.pins) {
    if (change.pin == pin) {
      changes.push_back(change);
    }
  }
  EXPECT_EQ(changes.size(), 2U) << run.trace;
  return changes.size() == 2U && changes[0].level && !changes[1].level ? changes[1].time - changes[0].time : 0;
}

// When `pin` changed in the run: every change, or its rises only.
std::vector<Nanos> changesOf(const ProbeRun& run, vchip::Pin pin, bool risesOnly) {
  std::vector<Nanos> times;
  for (const vchip::PinChange& change : run.pins) {
    if (change.pin == pin && (change.level || !risesOnly)) {
      times.push_back(change.time);
    }
  }
  return times;
}

std::vector<Nanos> risesOf(const ProbeRun& run, vchip::Pin pin) { return changesOf(run, pin, true); }

void nothingAround(vchip::Mcu& /*mcu*/) {}

ProbeRun runProbe(const Probe& probe, bool skipRepeats) {
  tickSource = TickSource::CoreTimer;
  vchip::Mcu mcu(vchip::BoardConfig{probe.crystalHz, skipRepeats});
  probe.world(mcu);
  mcu.boot(probe.firmware);
  mcu.runFor(probe.run);
  return ProbeRun{chipTrace(mcu),      {mcu.gpio().history().begin(), mcu.gpio().history().end()},
                  mcu.halted(),        mcu.now(),
                  mcu.skippedCycles(), mcu.blocksRun()};
}

// A probe on the locator's clocks: the HAL and the clock set-up, then the probe.
template <void (*Run)()>
void onLocatorClocks() {
  HAL_Init();
  startLocatorClocks();
  Run();
}

constexpr Nanos kEdge = milliseconds(20) + 345;  // after the clock set-up
constexpr Nanos kRelease = milliseconds(1000) + 777;

// A register that reads 0 until `kRelease`, then with bit 3 set; reading it
// changes nothing, so the device's answers hold until then.
class FlagFromTheRelease final : public vchip::SpiDevice {
 public:
  [[nodiscard]] vchip::SpiEdge samplingEdge() const override { return vchip::SpiEdge::Rising; }
  void chipSelectChanged(bool selected, Nanos /*now*/) override { addressed_ = addressed_ && !selected; }
  std::uint16_t exchange(std::uint16_t /*mosi*/, const vchip::SpiFormat& /*format*/, Nanos now) override {
    if (!addressed_) {
      addressed_ = true;
      return 0;
    }
    return now >= kRelease ? 0x08U : 0U;
  }
  [[nodiscard]] std::optional<Nanos> answersHoldUntil(Nanos now) const override {
    return now < kRelease ? kRelease : vchip::Spi::kAlways;
  }
  [[nodiscard]] bool answersMayHold() const override { return true; }

 private:
  bool addressed_ = false;
};

void attachTheFlag(vchip::Mcu& mcu) {
  static FlagFromTheRelease device;
  mcu.attachSpi(1, device, pb(0));
}

void pollTheFlag(bool raisePb11WithTheSelect) {
  HAL_Init();
  startLocatorClocks();
  __HAL_RCC_GPIOA_CLK_ENABLE();
  __HAL_RCC_SPI1_CLK_ENABLE();
  routeSpi1Pins();
  SPI_HandleTypeDef spi{};  // on the firmware's stack, with the rest of its state
  startSpiMaster(spi, SPI1, SPI_BAUDRATEPRESCALER_16);
  probePollDeviceFlag(spi, raisePb11WithTheSelect);
}

void expectTheFlagWaitSkipped(const ProbeRun& run) {
  const std::vector<Nanos> marks = risesOf(run, pb(1));
  ASSERT_EQ(marks.size(), 1U) << run.trace;
  EXPECT_GT(marks[0], kRelease);
  EXPECT_LT(marks[0], kRelease + microseconds(30)) << "within a pass of the flag";
  // A pass is no whole number of nanoseconds at 72 MHz; its transactions still log
  // again a pass apart, so the wait is found a pass or two after each tick.
  const double cyclesAt72MHz = 72e6 * static_cast<double>(run.end) / 1e9;
  EXPECT_GT(static_cast<double>(run.skippedCycles), 0.95 * cyclesAt72MHz);
}

void raisePa5AtTheEdge(vchip::Mcu& mcu) {
  mcu.at(kEdge, [&mcu] { mcu.drivePin(pa(5), true); });
}

void expectNothingSkipped(const ProbeRun& run) {
  EXPECT_EQ(run.skippedCycles, 0U) << "each pass leaves another count in RAM";
}

void expectCountedToItsEnd(const ProbeRun& run) {
  expectNothingSkipped(run);
  EXPECT_EQ(risesOf(run, pa(4)).size(), 1U) << run.trace;
}

// The loop's mark on `pin` rose once, within a pass of the release.
void expectOneRiseJustAfterTheRelease(const ProbeRun& run, vchip::Pin pin) {
  const std::vector<Nanos> marks = risesOf(run, pin);
  ASSERT_EQ(marks.size(), 1U) << run.trace;
  EXPECT_GT(marks[0], kRelease);
  EXPECT_LT(marks[0], kRelease + microseconds(2));
}

constexpr Probe kProbes[] = {
    {"FlagSetByAnInterruptHandlerEndsTheWaitAtTheEdge", kLocatorCrystalHz, onLocatorClocks<probeWaitForEdgeFlag>,
     [](vchip::Mcu& mcu) { mcu.at(kEdge, [&mcu] { mcu.drivePin(pa(3), true); }); }, milliseconds(25),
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
     nothingAround, milliseconds(1000),
     [](const ProbeRun& run) {
       EXPECT_TRUE(run.halted);
       EXPECT_EQ(run.end, milliseconds(1000)) << "the run returns when asked, the core stopped";
       EXPECT_NE(run.trace.find("fault core halted: endless loop in _Error_Handler(char const*, int)"),
                 std::string::npos)
           << run.trace;
     }},
    {"DebounceCountingItsPassesTakesTheirTimeOnly", kLocatorCrystalHz, onLocatorClocks<probeDebounce>,
     [](vchip::Mcu& mcu) { mcu.drivePin(pa(5), true); }, milliseconds(10),
     [](const ProbeRun& run) {
       const Nanos took = highSpan(run, pa(6));
       EXPECT_LT(took, milliseconds(1)) << "1000 passes of a few dozen cycles at 72 MHz";
       EXPECT_GT(took, microseconds(200));
       EXPECT_EQ(run.skippedCycles, 0U) << "a counting loop never repeats its state";
     }},
    {"DigitalScreenTakesAboutItsCyclesOnTheChip", kLocatorCrystalHz, onLocatorClocks<probeDrawScreen>, nothingAround,
     milliseconds(10),
     [](const ProbeRun& run) {
// The cost per basic block is calibrated on this screen's cycles in the chip
// image at 72 MHz, in whole cycles, with GCC's blocks: within 5 % of them.
// clang cuts the same code into somewhat fewer blocks (0.94 of the chip's time).
#if defined(__clang__)
       constexpr double kWithin = 0.08;
#else
       constexpr double kWithin = 0.05;
#endif
       const double chipNanos = static_cast<double>(kChipCyclesPerDigitalScreen) * 1e9 / 72e6;
       const auto took = static_cast<double>(highSpan(run, pa(6)));
       EXPECT_GT(took, chipNanos * (1.0 - kWithin));
       EXPECT_LT(took, chipNanos * (1.0 + kWithin));
     }},
    {"HeldButtonWaitSkipsToTheRelease", kLocatorCrystalHz,
     [] {
       HAL_Init();
       startLocatorClocks();
       benchButtonInit();
       benchWaitForButtonRelease();
     },
     [](vchip::Mcu& mcu) {
       mcu.drivePin(pb(5), false);
       mcu.at(kRelease, [&mcu] { mcu.releasePin(pb(5)); });
     },
     milliseconds(1010), [](const ProbeRun& run) { expectOneRiseJustAfterTheRelease(run, pb(6)); }},
    {"LoopCountingInRamIsNeverSkipped", kLocatorCrystalHz, onLocatorClocks<probeCountInRam>, raisePa5AtTheEdge,
     milliseconds(25), expectNothingSkipped},
    {"LoopCountingInRamThroughTheLibraryIsNeverSkipped", kLocatorCrystalHz,
     onLocatorClocks<probeCountInRamThroughTheLibrary>, raisePa5AtTheEdge, milliseconds(25), expectNothingSkipped},
    {"LoopCountingOnItsStackIsNeverSkipped", kLocatorCrystalHz, onLocatorClocks<probeCountOnTheStack>,
     raisePa5AtTheEdge, milliseconds(25), expectNothingSkipped},
    {"LoopCountingInARegisterThatACallPushesIsNeverSkipped", kLocatorCrystalHz,
     onLocatorClocks<probeCountPushedByACall>, raisePa5AtTheEdge, milliseconds(25), expectNothingSkipped},
    // Tick reads prove a repeat without entering the chip, but not past a store.
    {"TickReadLoopCountingInRamIsNeverSkipped", kLocatorCrystalHz, onLocatorClocks<probeCountInRamReadingTheTick>,
     nothingAround, milliseconds(25), expectCountedToItsEnd},
    {"TickReadLoopCountingOnItsStackIsNeverSkipped", kLocatorCrystalHz,
     onLocatorClocks<probeCountOnTheStackReadingTheTick>, nothingAround, milliseconds(25), expectCountedToItsEnd},
    // Near each tick's interrupt the reads take the tick without entering the chip.
    {"TickReadsSeeEachTickAtItsInterrupt", kLocatorCrystalHz, onLocatorClocks<probeFollowTheTick>, nothingAround,
     milliseconds(40),
     [](const ProbeRun& run) {
       const std::vector<Nanos> toggles = changesOf(run, pa(4), false);
       ASSERT_EQ(toggles.size(), static_cast<std::size_t>(kTicksFollowed)) << "one new tick a millisecond";
       for (std::size_t i = 1; i < toggles.size(); ++i) {
         // Each toggle lags its tick by a pass of the loop and the pin write.
         EXPECT_NEAR(static_cast<double>(toggles[i] - toggles[0]), static_cast<double>(milliseconds(i)), 1000.0)
             << "toggle " << i;
       }
     }},
    // The loop polls at two places, after calls at two others before it.
    {"WaitOnAPinAndTheTimeSkipsToTheEdge", kLocatorCrystalHz, onLocatorClocks<probeWaitWithTimeOut>,
     [](vchip::Mcu& mcu) { mcu.at(kRelease, [&mcu] { mcu.drivePin(pa(5), true); }); }, milliseconds(1010),
     [](const ProbeRun& run) { expectOneRiseJustAfterTheRelease(run, pa(4)); }},
    // Each pass a whole transaction: the select line falls and rises, two frames.
    {"WaitOnADeviceFlagThroughWholeTransactionsSkipsToTheFlag", kLocatorCrystalHz, [] { pollTheFlag(false); },
     attachTheFlag, milliseconds(1010), expectTheFlagWaitSkipped},
    // The first pass's select rise also raises another pin: that pass changed the world.
    {"WriteThatRaisesTheSelectAndAnotherPinIsAChange", kLocatorCrystalHz, [] { pollTheFlag(true); }, attachTheFlag,
     milliseconds(1010), expectTheFlagWaitSkipped},
};

// A probe prints as its name, so that test names stay the same in every build.
void PrintTo(  // NOLINT(readability-identifier-naming): GoogleTest's name
    const Probe& probe, std::ostream* out) {
  *out << probe.name;
}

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

TEST(LongWaits, MostOfTheWaitIsSkipped) {
  for (const std::string_view name : {"HeldButtonWaitSkipsToTheRelease", "WaitOnAPinAndTheTimeSkipsToTheEdge"}) {
    const auto* probe =
        std::find_if(std::begin(kProbes), std::end(kProbes), [name](const Probe& p) { return p.name == name; });
    ASSERT_NE(probe, std::end(kProbes));
    const ProbeRun run = runProbe(*probe, true);
    const double cyclesAt72MHz = 72e6 * static_cast<double>(run.end) / 1e9;
    EXPECT_GT(static_cast<double>(run.skippedCycles), 0.9 * cyclesAt72MHz)
        << name << ": a tick interrupt every millisecond, and the loop skipped up to the next";
  }
}

// Called on the test's own stack rather than on the firmware's fiber, the stop
// reaches the test as an exception, through the firmware's frames.
TEST(StoppedCore, EndlessLoopOnTheHostStackThrowsToTheCaller) {
  vchip::Mcu mcu;
  EXPECT_THROW(_Error_Handler("board.cpp", 1), vchip::CpuHalted);
  EXPECT_TRUE(mcu.halted());
  ASSERT_EQ(mcu.diagnostics().entries().size(), 1U);
  EXPECT_NE(mcu.diagnostics().entries()[0].message.find("endless loop in _Error_Handler"), std::string::npos);
}

}  // namespace
}  // namespace test
