// The beacon's chip image on the emulated core: its start-up and clock set-up as
// a debugger sees them, and a run compared with the host build's, so that a fault
// in what is flashed alone (its start-up code, its vector table) shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "boards/beacon_board.h"
#include "chip_images.h"
#include "radio/air_log.h"
#include "radio/radio_medium.h"

namespace test {
namespace {

using kit::BeaconBoard;
using vchip::milliseconds;
using vchip::Nanos;
using vchip::seconds;

// The beacon runs on the internal oscillator's PLL at 36 MHz, its tick on SysTick.
std::string setUpFaults(const vchip::emu::ElfImage& chipImage) {
  kit::RadioMedium medium{7};
  BeaconBoard board(chipImage, medium);
  const std::string startUp = startUpFaults(*board.chipImage());  // first: it stops at main
  return startUp + clockSetUpFaults(*board.chipImage(),
                                    ClockPlan{36'000'000, 1, [](vchip::Mcu& chip) { return chip.sysTick().period(); }});
}

TEST(BeaconChipImage, ClockSetUpCompletesWithTheTickAtNineMillisecondsBeforeTheSwitchAndOneFromIt) {
  EXPECT_EQ(setUpFaults(beaconImage()), "");
}

// The two builds pace themselves on the same 1 ms tick, so an event may differ in
// time only by the work between a tick and the event, which the host build charges
// per basic block and the image per instruction, and by the image's longer start-up
// (about 0.15 ms): well within a tick.
constexpr Nanos kTolerance = milliseconds(1);

// What a flight showed at the board's boundary: each packet, and each output's changes.
struct Flight {
  std::vector<kit::AirLogEntry> air;
  std::vector<std::vector<vchip::PinChange>> outputs;
  std::uint32_t stackDepth = 0;  // the image's, in bytes
};

struct Output {
  vchip::Pin pin;
  const char* name;
};
constexpr Output kOutputs[] = {{BeaconBoard::kLed, "LED"},
                               {BeaconBoard::kBuzzer, "BUZZER"},
                               {BeaconBoard::kAnalogEnable, "ANL_ENABLE"},
                               {BeaconBoard::kAnalogData, "ANL_DATA"}};

// On the pad, lift-off in the first digital phase, landing in the second: both
// payloads, the buzzer, both phases.
Flight fly(BeaconBoard& board, kit::RadioMedium& medium) {
  board.liftOffAt(milliseconds(2500));
  board.backOnGroundAt(milliseconds(11500));
  board.runUntil(seconds(12));
  Flight flight{{medium.airLog().begin(), medium.airLog().end()}, {}};
  for (const Output& out : kOutputs) {
    flight.outputs.push_back(board.chip().gpio().historyOf(out.pin));
  }
  return flight;
}

Flight hostFlight() {
  kit::RadioMedium medium{7};
  BeaconBoard board(medium);
  return fly(board, medium);
}

Flight imageFlight(const vchip::emu::ElfImage& image) {
  kit::RadioMedium medium{7};
  BeaconBoard board(image, medium);
  Flight flight = fly(board, medium);
  flight.stackDepth = stackDepthOf(*board.chipImage());
  return flight;
}

bool close(Nanos a, Nanos b) { return (a > b ? a - b : b - a) <= kTolerance; }

// Empty when the image's flight matches the host build's within the tolerance;
// else what differs first in each stream.
std::string differences(const Flight& host, const Flight& image) {
  std::ostringstream out;
  if (host.air.size() != image.air.size()) {
    out << "packets: " << host.air.size() << " from the host build, " << image.air.size() << " from the image\n";
  }
  for (std::size_t i = 0; i < std::min(host.air.size(), image.air.size()); ++i) {
    if (host.air[i].payload != image.air[i].payload || !close(host.air[i].time, image.air[i].time)) {
      out << "packet " << i << ": " << kit::describe(host.air[i]) << " | " << kit::describe(image.air[i]) << "\n";
      break;
    }
  }
  for (std::size_t pin = 0; pin < std::size(kOutputs); ++pin) {
    const std::vector<vchip::PinChange>& h = host.outputs[pin];
    const std::vector<vchip::PinChange>& e = image.outputs[pin];
    if (h.size() != e.size()) {
      out << kOutputs[pin].name << ": " << h.size() << " changes from the host build, " << e.size()
          << " from the image\n";
    }
    for (std::size_t i = 0; i < std::min(h.size(), e.size()); ++i) {
      if (h[i].level != e[i].level || !close(h[i].time, e[i].time)) {
        out << kOutputs[pin].name << " change " << i << ": at " << h[i].time << " ns | at " << e[i].time << " ns\n";
        break;
      }
    }
  }
  return out.str();
}

const Flight& theHostFlight() {
  static const Flight flight = hostFlight();
  return flight;
}

const Flight& theImageFlight() {
  static const Flight flight = imageFlight(beaconImage());
  return flight;
}

TEST(BeaconChipImage, FliesAsTheHostBuildDoesWithinATick) {
  const Flight& image = theImageFlight();
  EXPECT_EQ(differences(theHostFlight(), image), "");
  ASSERT_GT(image.air.size(), 100U);
  const auto liftOff = std::find_if(image.air.begin(), image.air.end(),
                                    [](const kit::AirLogEntry& e) { return e.payload.size() == 8U; });
  EXPECT_NE(liftOff, image.air.end()) << "LIFT-OFF sent";
}

// The build's stack check works out the worst depth from the linked code's frames
// and calls; the stack the image used in a flight must stay within it.
TEST(BeaconChipImage, StackStaysWithinTheDepthTheBuildWorkedOut) {
  EXPECT_GT(theImageFlight().stackDepth, 64U);
  EXPECT_LE(theImageFlight().stackDepth, beaconStackBound());
}

// Skipping the loop passes that repeat exactly changes nothing the board does, to
// the nanosecond and the cycle: on the pad, lift-off, the buzzer and both phases.
TEST(BeaconChipImage, RunsTheSameToTheCycleWhetherRepeatedPassesAreSkippedOrRun) {
  struct Run {
    Flight flight;
    vchip::emu::CoreStats stats;
  };
  const auto run = [](bool skipping) {
    kit::RadioMedium medium{7};
    BeaconBoard board(beaconImage(), medium);
    board.chipImage()->core().setRepeatSkipping(skipping);
    board.liftOffAt(milliseconds(2500));
    board.runUntil(milliseconds(6000));
    Run r{{{medium.airLog().begin(), medium.airLog().end()}, {}}, board.chipImage()->core().stats()};
    for (const Output& out : kOutputs) {
      r.flight.outputs.push_back(board.chip().gpio().historyOf(out.pin));
    }
    return r;
  };
  const Run skipped = run(true);
  const Run ran = run(false);
  EXPECT_GT(skipped.stats.skippedCycles, skipped.stats.cycles / 2U);  // the loop mostly waits
  EXPECT_EQ(ran.stats.skippedCycles, 0U);
  EXPECT_EQ(skipped.stats.cycles, ran.stats.cycles);
  EXPECT_EQ(skipped.stats.instructions, ran.stats.instructions);
  ASSERT_EQ(skipped.flight.air.size(), ran.flight.air.size());
  for (std::size_t i = 0; i < ran.flight.air.size(); ++i) {
    EXPECT_EQ(skipped.flight.air[i].time, ran.flight.air[i].time) << "packet " << i;
    EXPECT_EQ(skipped.flight.air[i].payload, ran.flight.air[i].payload) << "packet " << i;
  }
  for (std::size_t pin = 0; pin < std::size(kOutputs); ++pin) {
    const auto& a = skipped.flight.outputs[pin];
    const auto& b = ran.flight.outputs[pin];
    ASSERT_EQ(a.size(), b.size()) << kOutputs[pin].name;
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_TRUE(a[i].time == b[i].time && a[i].level == b[i].level) << kOutputs[pin].name << " change " << i;
    }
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

constexpr int kSysTickException = 15;

constexpr PlantedFault kPlantedFaults[] = {
    {"TickVectorOneEntryShort", [](vchip::emu::ElfImage& image) { shiftVector(image, kSysTickException); }},
    {"DataCopyOneWordShort", shortenDataCopy},
};

class BeaconPlantedFault : public ::testing::TestWithParam<PlantedFault> {};

// Either the set-up as a debugger sees it or the flight compared with the host
// build's shows the fault: the beacon recomputes the core clock value that the
// short .data copy leaves out at its clock switch, so that one shows only before.
TEST_P(BeaconPlantedFault, IsCaughtByTheSetUpOrTheComparisonWithTheHostBuild) {
  vchip::emu::ElfImage faulty = beaconImage();
  GetParam().plant(faulty);
  EXPECT_NE(setUpFaults(faulty) + differences(theHostFlight(), imageFlight(faulty)), "");
}

INSTANTIATE_TEST_SUITE_P(Faults, BeaconPlantedFault, ::testing::ValuesIn(kPlantedFaults),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace test
