// A field of several kits in one world: each beacon a board of its own with RAM
// of its own, whatever firmware build it runs, and a locator among them showing
// what the air brought it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scenario_text.h"
#include "shell_command.h"
#include "world/board_images.h"
#include "world/scenario_run.h"
#include "world/world.h"

namespace {

using kit::BoardPlan;
using kit::World;
using kit::WorldSetup;
using vchip::milliseconds;
using vchip::Nanos;
using vchip::seconds;

// Packets on the air by sender and payload, from `from` on.
std::map<std::string, std::map<std::string, int>> payloadsBySender(const kit::RadioMedium& medium, Nanos from) {
  std::map<std::string, std::map<std::string, int>> sent;
  for (const kit::AirLogEntry& entry : medium.airLog()) {
    if (entry.time >= from) {
      ++sent[entry.sender][std::string(entry.payload.begin(), entry.payload.end())];
    }
  }
  return sent;
}

// The system's temporary directory for the boards' image copies, set to a scratch
// directory of this build while a test runs.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const std::string& name) : path_(kit_test::scratchDirectory(name)) {
    const char* before = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe): tests run one thread
    if (before != nullptr) {
      before_ = before;
    }
    setenv("TMPDIR", path_.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory() {
    if (before_.empty()) {
      unsetenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe)
    } else {
      setenv("TMPDIR", before_.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    }
  }

  // Every file below it.
  [[nodiscard]] std::vector<std::filesystem::path> files() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
      if (entry.is_regular_file()) {
        found.push_back(entry.path());
      }
    }
    return found;
  }

 private:
  std::filesystem::path path_;
  std::string before_;
};

// Three beacons of one firmware, the third on its chip image: the second lifts
// off and sends LIFT-OFF, the others go on sending GROUND. Switched on a few
// milliseconds apart, as kits on a field are, so that their packets take turns.
TEST(FieldOfBeacons, EachBeaconKeepsItsOwnRamAndSoItsOwnState) {
  const TemporaryDirectory temporary("field_image_copies");
  {
    kit::HostImages images;
    World world{images, WorldSetup{.withLocator = false,
                                   .distanceM = 30.0,
                                   .moreBeacons = {BoardPlan{.distanceM = 40.0, .powerOnAt = milliseconds(7)},
                                                   BoardPlan{.distanceM = 50.0,
                                                             .bearingDeg = 90.0,
                                                             .powerOnAt = milliseconds(19),
                                                             .firmware = kit::Firmware::ChipImage}}}};
    EXPECT_EQ(temporary.files().size(), 2U) << "a private image copy for each beacon after the first";
    std::vector<bool> buzzed(world.beaconCount(), false);
    world.onQuantum([&](Nanos) {
      for (std::size_t i = 0; i < world.beaconCount(); ++i) {
        buzzed[i] = buzzed[i] || world.beacon(i).outputs().buzzer;
      }
    });
    world.runUntil(seconds(1));
    world.beacon(1).setOnGround(false);
    world.runUntil(seconds(3));

    const auto sent = payloadsBySender(world.medium(), milliseconds(1100));
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_GT(sent.at("beacon2").at("LIFT-OFF"), 20);
    EXPECT_FALSE(sent.at("beacon2").contains("GROUND"));
    for (const char* onPad : {"beacon", "beacon3"}) {
      EXPECT_GT(sent.at(onPad).at("GROUND"), 20) << onPad;
      EXPECT_FALSE(sent.at(onPad).contains("LIFT-OFF")) << onPad;
    }
    EXPECT_EQ(buzzed, (std::vector<bool>{false, true, false})) << "only the one in flight beeps";
    for (std::size_t i = 0; i < world.beaconCount(); ++i) {
      EXPECT_TRUE(world.beacon(i).faults().empty()) << i;
      EXPECT_FALSE(world.beacon(i).stopped()) << i;
    }
  }
  EXPECT_TRUE(temporary.files().empty()) << "the copies go with the boards";
}

// The bars of the locator's graph from the newest (column 127) back: their heights in pixels.
std::vector<int> graphBars(const kit::PanelPicture& screen, std::size_t count) {
  constexpr int kGraphTop = 16;  // rows above hold the mode's text line
  std::vector<int> bars;
  for (std::size_t i = 0; i < count; ++i) {
    const int x = kit::PanelPicture::kWidth - 1 - static_cast<int>(i);
    int height = 0;
    for (int y = kit::PanelPicture::kHeight - 1; y >= kGraphTop && screen.lit(x, y); --y) {
      ++height;
    }
    bars.push_back(height);
  }
  return bars;
}

// Two beacons in range, one near and one far: every packet the locator's radio
// took shows in its graph, a tall bar for the near one and a short one for the far,
// in the order and so in the proportion the air log says the locator took them.
TEST(FieldOfBeacons, ALocatorShowsPacketsFromBothInTheProportionItTookThem) {
  kit::HostImages images;
  World world{
      images,
      WorldSetup{.distanceM = 40.0,  // about -60 dBm at the locator
                 .moreBeacons = {BoardPlan{.distanceM = 300.0, .bearingDeg = 90.0, .powerOnAt = milliseconds(23)}}}};
  world.runUntil(milliseconds(4500));  // the locator's power-up, then two seconds among both

  std::vector<bool> takenFromNear;  // newest first
  const auto& log = world.medium().airLog();
  for (auto entry = log.rbegin(); entry != log.rend(); ++entry) {  // NOLINT(modernize-loop-convert): newest first
    if (std::find(entry->takenBy.begin(), entry->takenBy.end(), "locator") != entry->takenBy.end()) {
      takenFromNear.push_back(entry->sender == "beacon");
    }
  }
  const auto near = static_cast<std::size_t>(std::count(takenFromNear.begin(), takenFromNear.end(), true));
  ASSERT_GT(near, 15U);
  ASSERT_GT(takenFromNear.size() - near, 15U);
  ASSERT_LT(takenFromNear.size(), 80U) << "the payload's text would cover the oldest bars";

  // The newest packet may still wait in the radio's FIFO for the next pass.
  const std::vector<int> bars = graphBars(world.locator()->screen(), takenFromNear.size() + 1);
  EXPECT_EQ(bars.back(), 0) << "no bar older than the packets taken";
  const auto matches = [&](std::size_t waiting) {
    for (std::size_t i = waiting; i < takenFromNear.size(); ++i) {
      if ((bars[i - waiting] >= 24) != takenFromNear[i]) {
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(matches(0) || matches(1)) << near << " of " << takenFromNear.size() << " from the near beacon";
}

// The beacon's radio tells how it listened before each frame: once on a free
// channel, again and again for the 500 ms the firmware waits out a jammed one.
TEST(FieldOfBeacons, EachBeaconsRadioRecordsItsListeningBeforeTalking) {
  kit::HostImages images;
  World world{images, WorldSetup{.withLocator = false}};
  world.runUntil(seconds(2));
  const kit::Rfm69SendRecord free = world.beacon().sendRecord();
  EXPECT_GT(free.frames, 20U);
  EXPECT_EQ(free.afterReadings, free.frames);
  EXPECT_EQ(free.afterRepeatedReadings, 0U);
  EXPECT_LT(free.lastReadingToFrame / free.afterReadings, vchip::microseconds(500)) << "from reading free to talking";

  world.startJamming();
  world.runUntil(seconds(4));
  const kit::Rfm69SendRecord jammed = world.beacon().sendRecord();
  const std::uint64_t deferred = jammed.afterRepeatedReadings;
  EXPECT_GE(deferred, 3U);
  EXPECT_LE(jammed.frames - free.frames, deferred + 1U) << "every frame under the jammer waited";
  EXPECT_NEAR(static_cast<double>(jammed.repeatedReadingsTime) / static_cast<double>(deferred) / 1e6, 500.0, 15.0);
}

// A run's summary counts each beacon's packets as the air log has them.
TEST(FieldOfBeacons, AScenarioRunTalliesEveryBeacon) {
  const kit::Scenario scenario = kit_test::parsed(
      "beacons 2\n"
      "beacon 2 power-on 11ms\n"
      "0s beacon 2 distance 200\n"
      "4s beacon 2 expect packets 20..70 over 2s\n");
  kit::HostImages images;
  const kit::ScenarioResult result = kit::runScenario(images, scenario, kit::ScenarioSettings{});
  EXPECT_TRUE(result.passed());
  ASSERT_EQ(result.beacons.size(), 2U);
  // The trace's air lines: "<time> air <sender> payload=...".
  const auto onAir = [&](const std::string& name) {
    std::uint64_t count = 0;
    std::istringstream lines(result.trace);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string time;
      std::string kind;
      std::string sender;
      words >> time >> kind >> sender;
      count += kind == "air" && sender == name ? 1U : 0U;
    }
    return count;
  };
  for (const kit::BeaconTally& beacon : result.beacons) {
    EXPECT_EQ(beacon.sent, onAir(beacon.name)) << beacon.name;
    EXPECT_GT(beacon.atLocator.taken, 10U) << beacon.name;
    EXPECT_LE(beacon.atLocator.taken + beacon.atLocator.collided, beacon.atLocator.heard) << beacon.name;
  }
  EXPECT_EQ(result.beacons[1].name, "beacon2");
}

// A reset starts one beacon's firmware over from a fresh copy of its image, with
// its lift-off switch as it was, while the other runs on untouched.
TEST(FieldOfBeacons, AResetStartsOneBeaconOverFromAFreshCopy) {
  const TemporaryDirectory temporary("field_reset_copies");
  kit::HostImages images;
  World world{images, WorldSetup{.withLocator = false,
                                 .moreBeacons = {BoardPlan{.distanceM = 20.0, .powerOnAt = milliseconds(9)}}}};
  world.beacon(1).setOnGround(false);
  world.runUntil(seconds(1));
  const std::vector<std::filesystem::path> before = temporary.files();
  world.resetBeacon(1);
  world.runUntil(seconds(2));
  ASSERT_EQ(before.size(), 1U);
  EXPECT_EQ(temporary.files().size(), 1U);
  EXPECT_NE(temporary.files(), before) << "the old copy went with the old board";

  std::vector<Nanos> resetOnes;
  std::vector<Nanos> others;
  for (const kit::AirLogEntry& entry : world.medium().airLog()) {
    if (entry.time >= seconds(1)) {
      (entry.sender == "beacon2" ? resetOnes : others).push_back(entry.time);
      EXPECT_EQ(std::string(entry.payload.begin(), entry.payload.end()),
                entry.sender == "beacon2" ? "LIFT-OFF" : "GROUND");
    }
  }
  ASSERT_FALSE(resetOnes.empty());
  EXPECT_GE(resetOnes.front() - seconds(1), milliseconds(50)) << "its firmware started over";
  EXPECT_LT(others.front() - seconds(1), milliseconds(70)) << "the other went on";
  EXPECT_TRUE(world.beacon(1).faults().empty());
}

}  // namespace
