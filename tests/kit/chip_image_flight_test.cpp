// The default flight with both boards running their chip images on the emulated
// core, against the same flight on the host builds: every expectation met on
// both, the same packets on the air with their times within a tick, the same
// screen at every key moment while the beacon stands on the pad, the same texts
// and a figure within 1 dB at a steady moment beside each of the flight's frames,
// and no faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "world/board_images.h"
#include "world/scenario_run.h"
#include "world/screen_reading.h"
#include "world/trace.h"

namespace {

using vchip::Nanos;
using namespace kit;

// The beacon paces its packets on its 1 ms tick on both builds: a packet differs
// in time only by the work between a tick and the send, which the host build
// charges per basic block and the image per instruction (about 0.1 ms).
constexpr Nanos kPacketTolerance = vchip::milliseconds(1);
// The locator shows what it saw at the next pass of its loop, a frame's transfer
// to the panel (7.3 ms) and the drawing, whose cost each build counts its own way:
// the two builds' screens change up to a pass (under 12 ms) apart, and a look
// during a transfer sees half of each frame. So a key moment is a look (the trace
// looks every 10 ms) at which the host builds' screen has stood for 30 ms before
// and stays 30 ms after; there the chip images' screen must be the same.
constexpr Nanos kSteady = vchip::milliseconds(30);
// Until lift-off the beacon stands still. Once it moves, a packet's level comes
// from where the beacon is in the lockstep quantum (1 ms) its send starts in: a
// send 0.08 ms later may start in the next one, a hair farther, and the radio's
// 0.5 dB steps then round the reading to the next whole dBm now and then. From
// there the figure may differ by 1 dB, and the graph, drawn from 128 readings,
// in its bars.
constexpr Nanos kLiftOff = vchip::seconds(11);
// clang makes its own blocks of the host builds' code, which move their sends by
// more (still within the 1 ms the air allows): across two quanta, 2 dB.
#if defined(__clang__)
constexpr int kFigureToleranceDb = 2;
#else
constexpr int kFigureToleranceDb = 1;
#endif
// A frame may fall on a change of the screen (a packet's new figure, the loss of
// signal), which the two builds make up to a pass apart. So each frame is also
// taken at every look within half a second of it, and the two builds are compared
// at the look nearest the frame at which the host builds' screen stands for a
// pass and a transfer (20 ms) before and after.
constexpr Nanos kLooksAround = vchip::milliseconds(500);
constexpr Nanos kFrameSteady = vchip::milliseconds(20);

Scenario flightAsWritten() {
  std::ifstream file{KIT_DEFAULT_FLIGHT};
  std::stringstream text;
  text << file.rdbuf();
  return std::get<Scenario>(parseScenario(text.str()));
}

// The default flight, each of its frames also taken at every look around it.
Scenario defaultFlight() {
  Scenario flight = flightAsWritten();
  std::vector<Step> looks;
  for (const Step& step : flight.steps) {
    const auto* action = std::get_if<Action>(&step.what);
    if (action == nullptr || !std::holds_alternative<step::Frame>(*action)) {
      continue;
    }
    for (Nanos look = step.time - kLooksAround; look <= step.time + kLooksAround; look += Trace::kScreenPeriod) {
      if (look != step.time) {
        looks.push_back(Step{step.line, look, step.text, *action, step.board});
      }
    }
  }
  flight.steps.insert(flight.steps.end(), looks.begin(), looks.end());
  std::stable_sort(flight.steps.begin(), flight.steps.end(),
                   [](const Step& a, const Step& b) { return a.time < b.time; });
  return flight;
}

struct Packet {
  Nanos time;
  std::string line;  // what follows the time: sender, payload, end
};

// The trace's packets: "<seconds> air <sender> payload=... end=...".
std::vector<Packet> packetsOf(const std::string& trace) {
  std::vector<Packet> packets;
  std::istringstream lines{trace};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words{line};
    double seconds = 0.0;
    std::string kind;
    words >> seconds >> kind;
    if (kind == "air") {
      std::string sender;
      std::string payload;
      words >> sender >> payload;
      sender += " ";
      sender += payload;
      packets.push_back(Packet{static_cast<Nanos>(std::llround(seconds * 1e9)), sender});
    }
  }
  return packets;
}

struct ScreenChange {
  Nanos time;
  std::string picture;  // its fingerprint
};

// The trace's screens: "<seconds> screen picture=<fingerprint>", one per change.
std::vector<ScreenChange> screensOf(const std::string& trace) {
  std::vector<ScreenChange> changes;
  std::istringstream lines{trace};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words{line};
    double seconds = 0.0;
    std::string kind;
    std::string picture;
    words >> seconds >> kind >> picture;
    if (kind == "screen") {
      changes.push_back(ScreenChange{static_cast<Nanos>(std::llround(seconds * 1e9)), picture});
    }
  }
  return changes;
}

// The screen at `time`: the last change at or before it.
std::string screenAt(const std::vector<ScreenChange>& changes, Nanos time) {
  std::string picture;
  for (const ScreenChange& change : changes) {
    if (change.time > time) {
      break;
    }
    picture = change.picture;
  }
  return picture;
}

// The look nearest `time` at which the screen stands still for kFrameSteady either side.
std::optional<Nanos> steadyLookNear(const std::vector<ScreenChange>& changes, Nanos time) {
  const auto steady = [&changes](Nanos look) {
    return std::none_of(changes.begin(), changes.end(), [look](const ScreenChange& change) {
      return change.time + kFrameSteady > look && change.time < look + kFrameSteady;
    });
  };
  for (Nanos away = 0; away <= kLooksAround; away += Trace::kScreenPeriod) {
    for (const Nanos look : {time - away, time + away}) {
      if (steady(look)) {
        return look;
      }
    }
  }
  return std::nullopt;
}

// The frame named `name` taken at `time`.
const WrittenFrame* frameAt(const ScenarioResult& result, const std::string& name, Nanos time) {
  const auto found = std::find_if(result.frames.begin(), result.frames.end(),
                                  [&](const WrittenFrame& frame) { return frame.name == name && frame.time == time; });
  return found == result.frames.end() ? nullptr : &*found;
}

ScenarioResult fly(bool chipImages) {
  HostImages images;
  if (chipImages) {
    images.useChipImages(beaconChipImage(), locatorChipImage());
  }
  return runScenario(images, defaultFlight(), ScenarioSettings{});
}

TEST(ChipImageFlight, DefaultFlightShowsAndSendsWhatTheHostBuildsDo) {
#if defined(__SANITIZE_ADDRESS__)
  // The emulated core's own code runs under the sanitizers in its tests and the
  // boards' image tests; the whole flight on both images takes over five minutes there.
  GTEST_SKIP() << "the flight on the emulated core runs in the plain build";
#endif
  const ScenarioResult host = fly(false);
  const ScenarioResult image = fly(true);
  ASSERT_TRUE(host.passed()) << host.trace;
  EXPECT_TRUE(image.passed()) << (image.failures.empty() ? std::string() : image.failures.front().message);
  EXPECT_TRUE(image.stopped.empty()) << image.stopped.front();
  EXPECT_TRUE(image.faults.empty()) << image.faults.front();
  EXPECT_EQ(image.expectationsMet, host.expectationsMet);

  const std::vector<ScreenChange> hostScreens = screensOf(host.trace);
  const std::vector<ScreenChange> imageScreens = screensOf(image.trace);
  int keyMoments = 0;
  int differing = 0;
  for (std::size_t i = 0; i < hostScreens.size() && hostScreens[i].time < kLiftOff; ++i) {
    const Nanos from = hostScreens[i].time + kSteady;
    const Nanos until = std::min(i + 1 < hostScreens.size() ? hostScreens[i + 1].time : host.end, kLiftOff);
    for (Nanos look = from; look + kSteady < until; look += Trace::kScreenPeriod) {
      ++keyMoments;
      if (screenAt(imageScreens, look) != hostScreens[i].picture) {
        ADD_FAILURE_AT(__FILE__, __LINE__) << "another screen at " << look << " ns";
        ++differing;
        break;  // one line per steady screen
      }
    }
  }
  EXPECT_GT(keyMoments, 300) << "key moments compared";
  EXPECT_EQ(differing, 0);

  // The frames at their steady looks, read as a person reads them: the mode, the
  // menus and "NO SIG" on their dark band, and the figure. (The payload lies over
  // the graph's bars, and where those differ a reading can fail on one build only;
  // the scenario's own expectations read it at its moments on both.)
  ASSERT_EQ(image.frames.size(), host.frames.size());
  int framesCompared = 0;
  for (const Step& step : flightAsWritten().steps) {
    const auto* action = std::get_if<Action>(&step.what);
    const auto* frame = action != nullptr ? std::get_if<step::Frame>(action) : nullptr;
    if (frame == nullptr) {
      continue;
    }
    const std::optional<Nanos> look = steadyLookNear(hostScreens, step.time);
    ASSERT_TRUE(look) << frame->name << ": no steady screen within half a second";
    const WrittenFrame* hostFrame = frameAt(host, frame->name, *look);
    const WrittenFrame* imageFrame = frameAt(image, frame->name, *look);
    ASSERT_TRUE(hostFrame != nullptr && imageFrame != nullptr) << frame->name << " at " << *look << " ns";
    ++framesCompared;
    const kit::PanelPicture& h = hostFrame->screen;
    const kit::PanelPicture& e = imageFrame->screen;
    for (const char* text :
         {"DIGITAL", "ANALOG", "NO SIG", "Digital menu", "Analog menu", "Receive analog", "Receive digital"}) {
      EXPECT_EQ(showsText(e, text), showsText(h, text)) << frame->name << ": " << text << "\n" << h << e;
    }
    const std::optional<int> hostDbm = dbmShown(h);
    const std::optional<int> imageDbm = dbmShown(e);
    ASSERT_EQ(imageDbm.has_value(), hostDbm.has_value()) << frame->name << " at " << *look << " ns\n" << h << e;
    if (hostDbm) {
      EXPECT_LE(std::abs(*imageDbm - *hostDbm), kFigureToleranceDb) << frame->name;
    }
  }
  EXPECT_EQ(framesCompared, 9);  // every frame of the flight

  const std::vector<Packet> hostPackets = packetsOf(host.trace);
  const std::vector<Packet> imagePackets = packetsOf(image.trace);
  ASSERT_GT(hostPackets.size(), 300U);
  ASSERT_EQ(imagePackets.size(), hostPackets.size());
  Nanos worst = 0;
  for (std::size_t i = 0; i < hostPackets.size(); ++i) {
    ASSERT_EQ(imagePackets[i].line, hostPackets[i].line) << "packet " << i;
    const Nanos a = imagePackets[i].time;
    const Nanos b = hostPackets[i].time;
    worst = std::max(worst, a > b ? a - b : b - a);
  }
  EXPECT_LE(worst, kPacketTolerance) << "the packets' times apart by up to " << worst << " ns";
}

}  // namespace
