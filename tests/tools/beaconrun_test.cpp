// beaconrun's log as a script reads it: one event per line in time order, each
// with its fields as key=value.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "beacon_run.h"

namespace {

// Blank lines and lines starting with '#' are dropped, so the '# summary' line never reaches parse
// and is looked for in the full text instead.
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

// One event line: the time, the kind, and its fields in order as key and value.
struct EventLine {
  std::string time;
  std::string kind;
  std::vector<std::pair<std::string, std::string>> fields;
};

// Words are split at whitespace, so a value must not contain a space. For example '1.500000 switch
// LIFTOFF=1' gives the time '1.500000', the kind 'switch' and one field, LIFTOFF with '1'. Quotes
// around a payload stay part of the value.
EventLine parse(const std::string& line) {
  EventLine event;
  std::istringstream in(line);
  in >> event.time >> event.kind;
  for (std::string field; in >> field;) {
    const std::size_t equals = field.find('=');
    // A word without '=' becomes a key with an empty value. That case is tested first because npos
    // + 1 wraps to 0, which would make the whole word its own value.
    event.fields.emplace_back(field.substr(0, equals), equals == std::string::npos ? "" : field.substr(equals + 1));
  }
  return event;
}

std::vector<std::string> keysOf(const EventLine& event) {
  std::vector<std::string> keys;
  for (const auto& field : event.fields) {
    keys.push_back(field.first);
  }
  return keys;
}

// The 7 counts the point and six decimals: '1.500000' has 8 characters with its point at 1, and 8
// - 1 = 7. A sign or an exponent fails the character check.
bool isSeconds(const std::string& text) {
  const std::size_t point = text.find('.');
  return point != std::string::npos && point > 0 && text.size() - point == 7 &&
         text.find_first_not_of("0123456789.") == std::string::npos;
}

TEST(BeaconRun, LogsPacketsPinsAndTheSwitchInTimeOrder) {
  kit::BeaconRunOptions options;
  options.duration = vchip::seconds(3);
  options.liftOff = vchip::milliseconds(1500);
  options.listenerDistanceM = 50.0;
  std::ostringstream out;
  kit::runBeacon(options, out);

  const std::vector<std::string> pinNames{"LED", "BUZZER", "ANL_ENABLE", "ANL_DATA"};
  double previous = 0.0;
  int ground = 0;
  int flying = 0;
  bool switched = false;
  for (const std::string& line : eventLines(out.str())) {
    const EventLine event = parse(line);
    // An assertion that ends the test here keeps std::stod, which throws on text that is no
    // number, from seeing a malformed time.
    ASSERT_TRUE(isSeconds(event.time)) << line;
    // Equal times pass, since several events may share one microsecond.
    EXPECT_GE(std::stod(event.time), previous) << line;
    previous = std::stod(event.time);
    if (event.kind == "air") {
      // The keys are checked in order and number first, because the lines below pick the fields by
      // index.
      ASSERT_EQ(keysOf(event), (std::vector<std::string>{"length", "payload", "end", "heard", "rssi_dbm"})) << line;
      const bool lifted = event.fields[1].second == "\"LIFT-OFF\"";
      // A payload that is not LIFT-OFF has to be GROUND, so a third text fails here. The lengths
      // leave out the quotes: 8 and 6 characters.
      EXPECT_EQ(event.fields[1].second, lifted ? "\"LIFT-OFF\"" : "\"GROUND\"") << line;
      EXPECT_EQ(event.fields[0].second, lifted ? "8" : "6") << line;
      EXPECT_TRUE(isSeconds(event.fields[2].second)) << line;
      EXPECT_EQ(event.fields[3].second, "yes") << "heard at 50 m: " << line;
      // This relies on the time order: the switch line sets the flag, so packets before it must
      // say GROUND and packets after it LIFT-OFF.
      EXPECT_EQ(lifted, switched) << line;
      (lifted ? flying : ground) += 1;
    } else if (event.kind == "switch") {
      EXPECT_EQ(line, "1.500000 switch LIFTOFF=1");
      switched = true;
    } else {
      ASSERT_EQ(event.kind, "pin") << line;
      ASSERT_EQ(event.fields.size(), 1U) << line;
      EXPECT_NE(std::find(pinNames.begin(), pinNames.end(), event.fields[0].first), pinNames.end()) << line;
      EXPECT_TRUE(event.fields[0].second == "0" || event.fields[0].second == "1") << line;
    }
  }
  EXPECT_TRUE(switched);
  EXPECT_GT(ground, 20);
  EXPECT_GT(flying, 20);
  // The summary has to agree with the packets counted line by line, with each one heard.
  EXPECT_NE(out.str().find("# summary: packets=" + std::to_string(ground + flying) +
                           " heard=" + std::to_string(ground + flying) + " faults=0"),
            std::string::npos)
      << out.str();
}

TEST(BeaconRun, EveryPassGivesTheSameLog) {
  kit::BeaconRunOptions options;
  options.duration = vchip::seconds(2);
  options.liftOff = vchip::milliseconds(700);
  std::ostringstream skipping;
  kit::runBeacon(options, skipping);
  // The same options are used again, so the two runs differ in this setting alone.
  options.everyPass = true;
  std::ostringstream everyPass;
  kit::runBeacon(options, everyPass);
  EXPECT_EQ(skipping.str(), everyPass.str());
}

TEST(BeaconRun, ReadsItsOptionsAndRefusesMistakes) {
  // One stream collects the messages of all the calls, so the usage text is looked for once, after
  // the last.
  std::ostringstream err;
  const std::vector<std::string> good{"--duration", "7.5",    "--liftoff", "2",           "--distance",
                                      "400",        "--seed", "3",         "--every-pass"};
  const auto options = kit::parseBeaconRunArguments(good, err);
  ASSERT_TRUE(options.has_value()) << err.str();
  EXPECT_EQ(options->duration, vchip::milliseconds(7500));
  EXPECT_EQ(options->liftOff, vchip::seconds(2));
  EXPECT_DOUBLE_EQ(options->listenerDistanceM, 400.0);
  EXPECT_EQ(options->seed, 3U);
  EXPECT_TRUE(options->everyPass);
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--distance"}, std::vector<std::string>{"--duration", "-1"},
        std::vector<std::string>{"--duration", "ten"}, std::vector<std::string>{"--bogus", "1"}}) {
    EXPECT_FALSE(kit::parseBeaconRunArguments(bad, err).has_value()) << bad.front();
  }
  EXPECT_NE(err.str().find("usage: beaconrun"), std::string::npos);
}

}  // namespace
