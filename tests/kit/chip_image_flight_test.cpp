// The default flight with both boards running their chip images on the emulated
// core, against the same flight on the host builds: every expectation met on
// both, the same packets on the air with their times within a tick, the same
// screen at every key moment while the beacon stands on the pad, the same texts
// at each of the flight's frames with a figure within 1 dB of one the host builds
// showed within a pass, and no faults.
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
constexpr int kFigureToleranceDb = 1;
// The builds' screens change up to a pass apart, so at a frame's moment one may
// already show the next packet's figure, which fading sets apart by a few dB.
constexpr Nanos kPass = vchip::milliseconds(12);

Scenario defaultFlight() {
  std::ifstream file{KIT_DEFAULT_FLIGHT};
  std::stringstream text;
  text << file.rdbuf();
  return std::get<Scenario>(parseScenario(text.str()));
}

// A trace line "<seconds> <kind> <word> <word> ...": its time and first two words.
struct Note {
  Nanos time;
  std::string first;
  std::string second;
};

std::vector<Note> notesOf(const std::string& trace, const std::string& kind) {
  std::vector<Note> notes;
  std::istringstream lines{trace};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words{line};
    double seconds = 0.0;
    std::string noted;
    Note note{};
    words >> seconds >> noted >> note.first >> note.second;
    if (noted == kind) {
      note.time = static_cast<Nanos>(std::llround(seconds * 1e9));
      notes.push_back(note);
    }
  }
  return notes;
}

struct Packet {
  Nanos time;
  std::string line;  // what follows the time: sender, payload
};

// The trace's packets: "<seconds> air <sender> payload=... end=...".
std::vector<Packet> packetsOf(const std::string& trace) {
  std::vector<Packet> packets;
  for (const Note& note : notesOf(trace, "air")) {
    packets.push_back(Packet{note.time, note.first + " " + note.second});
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
  for (const Note& note : notesOf(trace, "screen")) {
    changes.push_back(ScreenChange{note.time, note.first});
  }
  return changes;
}

// The strengths the locator acted on within `window` of `time`, from its tone
// (8 x dBm + 1540 Hz): "<seconds> tone hz=<pitch>" or "... tone off", one per change.
std::vector<int> strengthsAround(const std::string& trace, Nanos time, Nanos window) {
  std::vector<int> strengths;
  std::optional<int> inForce;
  for (const Note& note : notesOf(trace, "tone")) {
    if (note.time > time + window) {
      break;
    }
    const std::optional<int> strength =
        note.first.starts_with("hz=") ? std::optional<int>((std::stoi(note.first.substr(3)) - 1540) / 8) : std::nullopt;
    if (note.time <= time - window) {
      inForce = strength;
    } else if (strength) {
      strengths.push_back(*strength);
    }
  }
  if (inForce) {
    strengths.push_back(*inForce);
  }
  return strengths;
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

  // The frames, read as a person reads them: the mode, the menus and "NO SIG" on
  // their dark band, and the figure. (The payload lies over the graph's bars, and
  // where those differ a reading can fail on one build only; the scenario's own
  // expectations read it at its moments on both.)
  ASSERT_EQ(image.frames.size(), host.frames.size());
  for (std::size_t i = 0; i < host.frames.size(); ++i) {
    const kit::PanelPicture& h = host.frames[i].screen;
    const kit::PanelPicture& e = image.frames[i].screen;
    EXPECT_EQ(image.frames[i].name, host.frames[i].name);
    for (const char* text :
         {"DIGITAL", "ANALOG", "NO SIG", "Digital menu", "Analog menu", "Receive analog", "Receive digital"}) {
      EXPECT_EQ(showsText(e, text), showsText(h, text)) << host.frames[i].name << ": " << text << "\n" << h << e;
    }
    // A frame taken while its panel is mid-transfer shows the unit under the top
    // rows of one figure and the bottom rows of the next, which reads as no figure.
    const std::optional<int> hostDbm = dbmShown(h);
    const std::optional<int> imageDbm = dbmShown(e);
    const bool torn = (!hostDbm && showsText(h, "dBm")) || (!imageDbm && showsText(e, "dBm"));
    if (!torn) {
      ASSERT_EQ(imageDbm.has_value(), hostDbm.has_value()) << host.frames[i].name;
    }
    if (hostDbm && imageDbm) {
      std::vector<int> hostShowed = strengthsAround(host.trace, host.frames[i].time, kPass);
      hostShowed.push_back(*hostDbm);
      EXPECT_TRUE(std::any_of(hostShowed.begin(), hostShowed.end(),
                              [&](int strength) { return std::abs(*imageDbm - strength) <= kFigureToleranceDb; }))
          << host.frames[i].name << ": the image shows " << *imageDbm << " dBm, the host build " << *hostDbm;
    }
  }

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
