// Long runs of virtual time, followed throughout: the beacon alone for days (from
// tick 0, so 50 days cross the millisecond tick's wrap at 49.7 days), then the kit,
// both boards on one medium, for hours. Prints the virtual time run, the host time
// taken, the packets sent and received, and every timing discontinuity found in
// the beacon's phases, packets, LED and buzzer or the locator's screen updates.
// Exits 1 when there was any.
//
//   soak [--beacon-days D] [--kit-hours H]    (defaults 50 and 24; 0 skips a part)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "boards/beacon_board.h"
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

double hostSecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
  kit::BeaconBoard board(medium);
  kit::soak::BeaconTimeline timeline;
  AirCount air;
  const auto end = static_cast<Nanos>(days * static_cast<double>(kDay));
  for (Nanos t = kTakeEvery; t <= end; t += kTakeEvery) {
    board.runUntil(t);
    timeline.take(board.chip(), medium);
    air.take(medium);
    if (t % kDay == 0) {
      static_cast<void>(std::fprintf(stderr, "soak: beacon day %llu of %.1f, %.0f s host\n",
                                     static_cast<unsigned long long>(t / kDay), days, hostSecondsSince(start)));
    }
  }
  std::printf("# beacon: %.3f virtual days in %.0f s of host time, tick from 0 to %u (the wrap at 2^32 ms %s)\n",
              static_cast<double>(end) / static_cast<double>(kDay), hostSecondsSince(start),
              static_cast<unsigned>(end / milliseconds(1)),
              end >= milliseconds(1ULL << 32U) ? "crossed" : "not reached");
  std::printf("# beacon: packets sent %llu, phases %llu, LED changes %llu, beeps %llu, discontinuities %zu\n",
              static_cast<unsigned long long>(air.count()), static_cast<unsigned long long>(timeline.phases()),
              static_cast<unsigned long long>(timeline.ledChanges()), static_cast<unsigned long long>(timeline.beeps()),
              timeline.discontinuities().size());
  printDiscontinuities("beacon", timeline.discontinuities());
  return timeline.discontinuities().size();
}

std::size_t kitSoak(double hours) {
  const auto start = std::chrono::steady_clock::now();
  kit::HostImages images;
  kit::World world(images, kit::WorldSetup{.distanceM = 50.0});
  kit::Locator& locator = *world.locator();
  std::vector<kit::soak::BeaconTimeline::PinChange> beaconPins;
  std::vector<int> watches;
  for (const vchip::Pin pin : {vchip::pb(12), vchip::pa(9), vchip::pc(13), vchip::pb(14)}) {
    watches.push_back(world.beacon().chip().watchPin(pin, [&beaconPins, &world, pin](bool level) {
      beaconPins.push_back({world.beacon().chip().now(), pin, level});
    }));
  }
  std::uint64_t flashes = 0;
  const int ledWatch = locator.chip().watchPin(vchip::pc(13), [&flashes](bool level) { flashes += level ? 1U : 0U; });
  std::uint64_t lastFrames = 0;
  Nanos lastFrameAt = 0;
  Nanos longestGap = 0;
  std::vector<std::string> discontinuities;
  world.onQuantum([&](Nanos reached) {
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
  kit::soak::BeaconTimeline timeline;
  AirCount air;
  const auto end = static_cast<Nanos>(hours * static_cast<double>(kHour));
  for (Nanos t = kTakeEvery; t <= end; t += kTakeEvery) {
    world.runUntil(t);
    timeline.take(beaconPins, world.medium());
    beaconPins.clear();
    air.take(world.medium());
    if (t % kHour == 0) {
      static_cast<void>(std::fprintf(stderr, "soak: kit hour %llu of %.1f, %.0f s host\n",
                                     static_cast<unsigned long long>(t / kHour), hours, hostSecondsSince(start)));
    }
  }
  for (const int id : watches) {
    world.beacon().chip().unwatchPin(id);
  }
  locator.chip().unwatchPin(ledWatch);
  discontinuities.insert(discontinuities.end(), timeline.discontinuities().begin(), timeline.discontinuities().end());
  std::printf("# kit: %.3f virtual hours in %.0f s of host time, the beacon 50 m from the locator\n",
              static_cast<double>(end) / static_cast<double>(kHour), hostSecondsSince(start));
  std::printf(
      "# kit: packets sent %llu, received and shown %llu, locator frames %llu (longest gap %llu ms), "
      "discontinuities %zu\n",
      static_cast<unsigned long long>(air.count()), static_cast<unsigned long long>(flashes),
      static_cast<unsigned long long>(lastFrames), static_cast<unsigned long long>(longestGap / milliseconds(1)),
      discontinuities.size());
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
  double beaconDays = 50.0;
  double kitHours = 24.0;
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
