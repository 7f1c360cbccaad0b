// The locator's chip image on the emulated core: its start-up and clock set-up as
// a debugger sees them, and its power-up into the digital mode with a beacon on
// the air compared with the host build's, so that a fault in what is flashed
// alone (its start-up code, its vector table) shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "boards/locator_board.h"
#include "chip_images.h"
#include "devices/rfm69_sender.h"
#include "radio/radio_medium.h"
#include "rfm69.h"

namespace test {
namespace {

using kit::LocatorBoard;
using vchip::milliseconds;
using vchip::Nanos;

// The locator runs on the crystal's PLL at 72 MHz, its tick on TIM1's update.
std::string setUpFaults(const vchip::emu::ElfImage& chipImage) {
  kit::RadioMedium medium{7};
  LocatorBoard board(medium, kit::LocatorBoardOptions{.chipImage = &chipImage});
  const std::string startUp = startUpFaults(*board.chipImage());  // first: it stops at main
  return startUp + clockSetUpFaults(*board.chipImage(), ClockPlan{72'000'000, 2, [](vchip::Mcu& chip) {
                                                                    return chip.timer(1).updatePeriod();
                                                                  }});
}

TEST(LocatorChipImage, ClockSetUpCompletesWithTheTickAtNineMillisecondsBeforeTheSwitchAndOneFromIt) {
  EXPECT_EQ(setUpFaults(locatorImage()), "");
}

// The locator acts on what it sees at the next pass of its loop. A pass is a
// frame's transfer to the panel (7.3 ms at 1.125 MHz) and the drawing, whose cost
// the host build counts per basic block and the image per instruction, so the two
// builds' passes drift apart in phase: an output may change up to a pass apart
// (at most 12 ms here), and only steady screens compare.
constexpr Nanos kTolerance = milliseconds(12);
constexpr Nanos kSamplePeriod = milliseconds(5);
constexpr int kSteadySamples = 4;  // a screen steady 20 ms either side is a key moment
constexpr Nanos kRun = milliseconds(3500);

// The power-up and the digital mode, with a beacon's packets from 2.5 s on: the
// screen every 5 ms, and the LED's changes.
struct Observed {
  std::vector<kit::PanelPicture> screens;
  std::vector<vchip::PinChange> led;
  vchip::emu::CoreStats stats;   // of the image's core
  std::uint32_t stackDepth = 0;  // the image's, in bytes
};

Observed observe(const vchip::emu::ElfImage* chipImage, bool skipRepeats = true) {
  kit::RadioMedium medium{7};
  medium.setFadingSpreadDb(0.0);
  LocatorBoard board(medium, kit::LocatorBoardOptions{.chipImage = chipImage});
  if (board.chipImage() != nullptr) {
    board.chipImage()->core().setRepeatSkipping(skipRepeats);
  }
  kit::Rfm69Sender beacon(medium, "beacon", kit::Position{100.0, 0.0, 0.0});
  beacon.configure(rfm69_base_config);
  Observed run;
  Nanos nextSend = milliseconds(2500);
  for (Nanos t = kSamplePeriod; t <= kRun; t += kSamplePeriod) {
    board.runUntil(t);
    run.screens.push_back(board.panel().picture());
    if (t >= nextSend) {
      nextSend = beacon.send(t + milliseconds(1), "GROUND", 13.0) + milliseconds(50);
    }
  }
  run.led = board.chip().gpio().historyOf(LocatorBoard::kLed);
  if (board.chipImage() != nullptr) {
    run.stats = board.chipImage()->core().stats();
    run.stackDepth = stackDepthOf(*board.chipImage());
  }
  return run;
}

const Observed& hostRun() {
  static const Observed run = observe(nullptr);
  return run;
}

bool close(Nanos a, Nanos b) { return (a > b ? a - b : b - a) <= kTolerance; }

// Empty when the image's run matches the host build's: the same screen at every
// moment the host build's screen is steady, and the same LED changes within a tick.
std::string differences(const Observed& host, const Observed& image) {
  std::ostringstream out;
  int keyMoments = 0;
  for (std::size_t i = kSteadySamples; i + kSteadySamples < host.screens.size(); ++i) {
    bool steady = true;
    for (std::size_t j = i - kSteadySamples; j <= i + kSteadySamples; ++j) {
      steady = steady && host.screens[j] == host.screens[i];
    }
    if (!steady) {
      continue;
    }
    ++keyMoments;
    if (image.screens[i] != host.screens[i]) {
      out << "the screen at " << (static_cast<Nanos>(i + 1) * kSamplePeriod) / milliseconds(1)
          << " ms: the host build's\n"
          << host.screens[i] << "the image's\n"
          << image.screens[i];
      break;
    }
  }
  if (keyMoments < 100) {
    out << "only " << keyMoments << " key moments\n";
  }
  if (host.led.size() != image.led.size()) {
    out << "LED: " << host.led.size() << " changes from the host build, " << image.led.size() << " from the image\n";
  }
  for (std::size_t i = 0; i < std::min(host.led.size(), image.led.size()); ++i) {
    if (host.led[i].level != image.led[i].level || !close(host.led[i].time, image.led[i].time)) {
      out << "LED change " << i << ": at " << host.led[i].time << " ns | at " << image.led[i].time << " ns\n";
      break;
    }
  }
  return out.str();
}

const Observed& imageRun() {
  static const Observed run = observe(&locatorImage());
  return run;
}

TEST(LocatorChipImage, PowersUpAndShowsPacketsAsTheHostBuildDoes) { EXPECT_EQ(differences(hostRun(), imageRun()), ""); }

// The build's stack check works out the worst depth from the linked code's frames
// and calls; the stack the image used in the run must stay within it.
TEST(LocatorChipImage, StackStaysWithinTheDepthTheBuildWorkedOut) {
  EXPECT_GT(imageRun().stackDepth, 64U);
  EXPECT_LE(imageRun().stackDepth, locatorStackBound());
}

// Skipping the loop passes that repeat exactly (the waits on the panel's SPI, the
// tone's hold) changes nothing: every screen, the LED's changes and the cycles.
TEST(LocatorChipImage, RunsTheSameToTheCycleWhetherRepeatedPassesAreSkippedOrRun) {
  const Observed skipped = observe(&locatorImage(), true);
  const Observed ran = observe(&locatorImage(), false);
  EXPECT_GT(skipped.stats.skippedCycles, 0U);
  EXPECT_EQ(ran.stats.skippedCycles, 0U);
  EXPECT_EQ(skipped.stats.cycles, ran.stats.cycles);
  EXPECT_EQ(skipped.stats.instructions, ran.stats.instructions);
  EXPECT_TRUE(skipped.screens == ran.screens);
  ASSERT_EQ(skipped.led.size(), ran.led.size());
  for (std::size_t i = 0; i < ran.led.size(); ++i) {
    EXPECT_TRUE(skipped.led[i].time == ran.led[i].time && skipped.led[i].level == ran.led[i].level) << i;
  }
}

// A fault planted in the chip image only.
struct PlantedFault {
  const char* name;
  void (*plant)(vchip::emu::ElfImage&);
};

void PrintTo(  // NOLINT(readability-identifier-naming): GoogleTest's name
    const PlantedFault& fault, std::ostream* os) {
  *os << fault.name;
}

constexpr int kTickException = 16 + TIM1_UP_IRQn;

constexpr PlantedFault kPlantedFaults[] = {
    {"TickVectorOneEntryShort", [](vchip::emu::ElfImage& image) { shiftVector(image, kTickException); }},
    {"DataCopyOneWordShort", shortenDataCopy},
};

class LocatorPlantedFault : public ::testing::TestWithParam<PlantedFault> {};

TEST_P(LocatorPlantedFault, IsCaughtByTheSetUpOrTheComparisonWithTheHostBuild) {
  vchip::emu::ElfImage faulty = locatorImage();
  GetParam().plant(faulty);
  EXPECT_NE(setUpFaults(faulty) + differences(hostRun(), observe(&faulty)), "");
}

INSTANTIATE_TEST_SUITE_P(Faults, LocatorPlantedFault, ::testing::ValuesIn(kPlantedFaults),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace test
