// Long runs of virtual time, followed throughout: the beacon alone for days, then
// the kit, both boards on one medium, for hours. Each part starts its boards' tick
// so that the millisecond tick wraps at 2^32 half-way through it. In the kit's part
// the beacon lifts off a third of the way in, flies up and away and lands, its
// lift-off pin still pulled. Prints the virtual time run, the host time taken, the
// packets sent, the locator's LED flashes matched with them and the looks at its
// screen, and every discontinuity found in the beacon's phases, packets, LED and
// buzzer, in the locator's screen updates, flashes and screens. Exits 1 when there
// was any.
//
//   soak [--beacon-days D] [--kit-hours H]    (defaults 4 and 4; 0 skips a part)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "boards/beacon_board.h"
#include "locator_watch.h"
#include "radio/path_loss.h"
#include "soak/beacon_timeline.h"
#include "world/board_images.h"
#include "world/world.h"

namespace {

using vchip::milliseconds;
using vchip::Nanos;
using vchip::seconds;

constexpr Nanos kHour = seconds(3600);
constexpr Nanos kDay = 24 * kHour;
constexpr Nanos kTakeEvery = seconds(60);
// A locator pass redraws the screen some 110 times a second; longer than this
// without a new frame is a stall.
constexpr Nanos kLongestFrameGap = milliseconds(150);
constexpr double kBeaconPowerDbm = 13.0;
constexpr double kCarrierHz = 434e6;

// The tick to start from so that it wraps after `run / 2`.
std::uint32_t tickWrappingHalfWayThrough(Nanos run) {
  return static_cast<std::uint32_t>((std::uint64_t{1} << 32U) - static_cast<std::uint64_t>(run / 2 / milliseconds(1)));
}

double hostSecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Prints at most 20 of them; the totals printed by the callers still count every one.
void printDiscontinuities(const char* part, const std::vector<std::string>& found) {
  for (std::size_t i = 0; i < found.size() && i < 20U; ++i) {
    std::printf("# %s: discontinuity: %s\n", part, found[i].c_str());
  }
}

// Packets counted as the air log grows: it keeps only the latest 2^16.
class AirCount {
 public:
  void take(const kit::RadioMedium& medium) {
    for (const kit::AirLogEntry& entry : medium.airLog()) {
      if (entry.time > last_ || count_ == 0U) {
        ++count_;
        last_ = entry.time;
      }
    }
  }
  [[nodiscard]] std::uint64_t count() const { return count_; }

 private:
  std::uint64_t count_ = 0;
  Nanos last_ = 0;
};

std::size_t beaconSoak(double days) {
  const auto start = std::chrono::steady_clock::now();
  kit::RadioMedium medium{1};
  const auto end = static_cast<Nanos>(days * static_cast<double>(kDay));
  const std::uint32_t tickStart = tickWrappingHalfWayThrough(end);
  kit::BeaconBoard board(medium, kit::Position{}, tickStart);
  kit::soak::BeaconTimeline timeline;
  AirCount air;
  for (Nanos t = kTakeEvery; t <= end; t += kTakeEvery) {
    board.runUntil(t);
    timeline.take(board.chip(), medium);
    air.take(medium);
    if (t % kDay == 0) {
      static_cast<void>(std::fprintf(stderr, "soak: beacon day %llu of %.1f, %.0f s host\n",
                                     static_cast<unsigned long long>(t / kDay), days, hostSecondsSince(start)));
    }
  }
  std::printf("# beacon: %.3f virtual days in %.0f s of host time, tick from %u to %u across the wrap at 2^32 ms\n",
              static_cast<double>(end) / static_cast<double>(kDay), hostSecondsSince(start), tickStart,
              board.chip().tick());
  std::printf("# beacon: packets sent %llu, phases %llu, LED changes %llu, beeps %llu, discontinuities %zu\n",
              static_cast<unsigned long long>(air.count()), static_cast<unsigned long long>(timeline.phases()),
              static_cast<unsigned long long>(timeline.ledChanges()), static_cast<unsigned long long>(timeline.beeps()),
              timeline.discontinuities().size());
  printDiscontinuities("beacon", timeline.discontinuities());
  return timeline.discontinuities().size();
}

// The flight in the kit's part: lift-off a third of the way in, up to 300 m and
// 400 m away, then down again 300 m away two thirds of the way in.
void scheduleFlight(kit::World& world, Nanos run) {
  const Nanos liftOff = run / 3;
  world.at(liftOff, [&world] {
    world.beacon().setOnGround(false);
    world.climbTo(300.0, seconds(6));
    world.moveTo(400.0, seconds(6));
  });
  world.at(2 * run / 3, [&world] {
    world.climbTo(0.0, seconds(20));
    world.moveTo(300.0, seconds(20));
  });
}

std::size_t kitSoak(double hours) {
  const auto start = std::chrono::steady_clock::now();
  const auto end = static_cast<Nanos>(hours * static_cast<double>(kHour));
  const std::uint32_t tickStart = tickWrappingHalfWayThrough(end);
  kit::HostImages images;
  kit::World world(images,
                   kit::WorldSetup{.distanceM = 50.0, .beaconTickStart = tickStart, .locatorTickStart = tickStart});
  kit::Locator& locator = *world.locator();
  std::vector<kit::soak::BeaconTimeline::PinChange> beaconPins;
  std::vector<int> watches;
  for (const vchip::Pin pin : {vchip::pb(12), vchip::pa(9), vchip::pc(13), vchip::pb(14)}) {
    watches.push_back(world.beacon().chip().watchPin(pin, [&beaconPins, &world, pin](bool level) {
      beaconPins.push_back({world.beacon().chip().now(), pin, level});
    }));
  }
  soak::LocatorWatch watch(world, [&world, &locator] {
    return world.medium().meanLevelDbm(world.beacon().radio(), locator.radio(), kBeaconPowerDbm, kCarrierHz);
  });
  std::uint64_t lastFrames = 0;
  Nanos lastFrameAt = 0;
  Nanos longestGap = 0;
  std::vector<std::string> discontinuities;
  world.onQuantum([&](Nanos reached) {
    watch.onQuantum(reached);
    const std::uint64_t frames = locator.framesShown();
    if (frames != lastFrames) {
      lastFrames = frames;
      lastFrameAt = reached;
    } else if (reached > seconds(3) && reached - lastFrameAt > longestGap) {  // past the power-up's title
      longestGap = reached - lastFrameAt;
      if (longestGap == kLongestFrameGap + milliseconds(1)) {
        discontinuities.push_back("no locator frame for " + std::to_string(longestGap / milliseconds(1)) + " ms at " +
                                  std::to_string(reached / milliseconds(1)) + " ms");
      }
    }
  });
  scheduleFlight(world, end);
  kit::soak::BeaconTimeline timeline;
  const Nanos takeEvery = std::min(kTakeEvery, end);
  for (Nanos t = takeEvery; t <= end; t += takeEvery) {
    world.runUntil(t);
    timeline.take(beaconPins, world.medium());
    beaconPins.clear();
    watch.takePackets(world.medium());
    watch.settle(t);
    if (t % kHour == 0) {
      static_cast<void>(std::fprintf(stderr, "soak: kit hour %llu of %.1f, %.0f s host\n",
                                     static_cast<unsigned long long>(t / kHour), hours, hostSecondsSince(start)));
    }
  }
  for (const int id : watches) {
    world.beacon().chip().unwatchPin(id);
  }
  discontinuities.insert(discontinuities.end(), timeline.discontinuities().begin(), timeline.discontinuities().end());
  discontinuities.insert(discontinuities.end(), watch.discontinuities().begin(), watch.discontinuities().end());
  if (watch.missed() > 0U) {
    discontinuities.push_back(std::to_string(watch.missed()) + " packets the locator did not flash its LED for");
  }
  std::printf("# kit: %.3f virtual hours in %.0f s of host time, tick from %u to %u across the wrap at 2^32 ms\n",
              static_cast<double>(end) / static_cast<double>(kHour), hostSecondsSince(start), tickStart,
              static_cast<unsigned>(tickStart + static_cast<std::uint32_t>(end / milliseconds(1))));
  std::printf("# kit: the beacon 50 m away on the pad, lifted off at %.0f s, landed 300 m away at %.0f s\n",
              static_cast<double>(end) / 3e9, 2.0 * static_cast<double>(end) / 3e9);
  std::printf(
      "# kit: packets sent %llu, LED flashes %llu (packets without one %llu), beeps %llu, screens looked at %llu, "
      "locator frames %llu (longest gap %llu ms), discontinuities %zu\n",
      static_cast<unsigned long long>(watch.packets()), static_cast<unsigned long long>(watch.flashes()),
      static_cast<unsigned long long>(watch.missed()), static_cast<unsigned long long>(timeline.beeps()),
      static_cast<unsigned long long>(watch.looks()), static_cast<unsigned long long>(lastFrames),
      static_cast<unsigned long long>(longestGap / milliseconds(1)), discontinuities.size());
  printDiscontinuities("kit", discontinuities);
  for (const std::string& fault : world.beacon().faults()) {
    std::printf("# kit: beacon fault: %s\n", fault.c_str());
  }
  for (const std::string& fault : locator.faults()) {
    std::printf("# kit: locator fault: %s\n", fault.c_str());
  }
  return discontinuities.size() + world.beacon().faults().size() + locator.faults().size();
}

}  // namespace

int main(int argc, char** argv) {
  double beaconDays = 4.0;
  double kitHours = 4.0;
  const std::span<char*> all(argv, static_cast<std::size_t>(argc));
  const std::vector<std::string_view> args(all.begin() + 1, all.end());
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    const double value = std::strtod(std::string(args[i + 1]).c_str(), nullptr);
    if (args[i] == "--beacon-days" && value >= 0.0) {
      beaconDays = value;
    } else if (args[i] == "--kit-hours" && value >= 0.0) {
      kitHours = value;
    } else {
      static_cast<void>(std::fprintf(stderr, "usage: soak [--beacon-days D] [--kit-hours H]\n"));
      return 2;
    }
  }
  if (args.size() % 2U != 0U) {
    static_cast<void>(std::fprintf(stderr, "usage: soak [--beacon-days D] [--kit-hours H]\n"));
    return 2;
  }
  std::size_t found = 0;
  if (beaconDays > 0.0) {
    found += beaconSoak(beaconDays);
  }
  if (kitHours > 0.0) {
    found += kitSoak(kitHours);
  }
  std::printf("# soak: %s\n", found == 0U ? "no discontinuity" : "discontinuities found");
  return found == 0U ? 0 : 1;
}
