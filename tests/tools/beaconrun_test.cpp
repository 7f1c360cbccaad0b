// beaconrun's log as a script reads it: one event per line in time order, each
// with its fields as key=value.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "beacon_run.h"

namespace {

std::vector<std::string> eventLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.front() != '#') {
      lines.push_back(line);
    }
  }
  return lines;
}

TEST(BeaconRun, LogsPacketsPinsAndTheSwitchInTimeOrder) {
  sim::BeaconRunOptions options;
  options.duration = sim::seconds(3);
  options.liftOff = sim::milliseconds(1500);
  options.listenerDistanceM = 50.0;
  std::ostringstream out;
  sim::runBeacon(options, out);

  const std::regex air(
      R"re(^\d+\.\d{6} air    length=(\d+) payload="([^"]*)" end=\d+\.\d{6} heard=yes rssi_dbm=-\d+$)re");
  const std::regex pin(R"re(^\d+\.\d{6} pin    (LED|BUZZER|ANL_ENABLE|ANL_DATA)=[01]$)re");
  const std::regex liftOff(R"(^1\.500000 switch LIFTOFF=1$)");
  double previous = 0.0;
  int ground = 0;
  int flying = 0;
  bool switched = false;
  for (const std::string& line : eventLines(out.str())) {
    const double time = std::stod(line);
    EXPECT_GE(time, previous) << line;
    previous = time;
    std::smatch match;
    if (std::regex_match(line, match, air)) {
      const bool lifted = match[2] == "LIFT-OFF";
      EXPECT_EQ(match[1], lifted ? "8" : "6");
      EXPECT_EQ(lifted, switched) << line;
      (lifted ? flying : ground) += 1;
    } else if (std::regex_match(line, liftOff)) {
      switched = true;
    } else {
      EXPECT_TRUE(std::regex_match(line, pin)) << "unexpected line: " << line;
    }
  }
  EXPECT_GT(ground, 20);
  EXPECT_GT(flying, 20);
  EXPECT_NE(out.str().find("# summary: packets=" + std::to_string(ground + flying) +
                           " heard=" + std::to_string(ground + flying) + " faults=0"),
            std::string::npos)
      << out.str();
}

TEST(BeaconRun, ReadsItsOptionsAndRefusesMistakes) {
  std::ostringstream err;
  const std::vector<std::string> good{"--duration", "7.5", "--liftoff", "2", "--distance", "400", "--seed", "3"};
  const auto options = sim::parseBeaconRunArguments(good, err);
  ASSERT_TRUE(options.has_value()) << err.str();
  EXPECT_EQ(options->duration, sim::milliseconds(7500));
  EXPECT_EQ(options->liftOff, sim::seconds(2));
  EXPECT_DOUBLE_EQ(options->listenerDistanceM, 400.0);
  EXPECT_EQ(options->seed, 3U);
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--distance"}, std::vector<std::string>{"--duration", "-1"},
        std::vector<std::string>{"--duration", "ten"}, std::vector<std::string>{"--bogus", "1"}}) {
    EXPECT_FALSE(sim::parseBeaconRunArguments(bad, err).has_value()) << bad.front();
  }
  EXPECT_NE(err.str().find("usage: beaconrun"), std::string::npos);
}

}  // namespace
