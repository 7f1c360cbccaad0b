// How fast the kit simulator runs on this host: virtual seconds per host second
// for the beacon alone on the pad and for both boards through the default
// flight (the locator redrawing its screen on every pass of its loop), and the
// host time one locator pass costs; then the beacon alone and the flight with both
// boards running their chip images on the emulated core. Figures only; nothing
// here passes or fails.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <span>
#include <sstream>
#include <string>

#include "kit/board_images.h"
#include "kit/scenario.h"
#include "kit/scenario_run.h"
#include "kit/world.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void beaconAlone(sim::kit::BoardMaker& maker) {
  constexpr sim::Nanos kRun = sim::seconds(120);
  sim::RadioMedium medium;
  const auto beacon = maker.beacon(sim::kit::BoardSetup{&medium, {}, 0});
  const Clock::time_point start = Clock::now();
  for (sim::Nanos until = 0; until < kRun;) {
    until += sim::seconds(1);
    beacon->runUntil(until);
  }
  const double host = secondsSince(start);
  std::printf("beacon alone on the pad:       %8.1f virtual s per host s  (%.0f s in %.3f s, %zu packets)\n",
              static_cast<double>(kRun) / 1e9 / host, static_cast<double>(kRun) / 1e9, host, medium.airLog().size());
}

void defaultFlight(sim::kit::BoardMaker& maker, const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  auto parsed = sim::kit::parseScenario(text.str());
  if (!std::holds_alternative<sim::kit::Scenario>(parsed)) {
    std::printf("default flight: %s does not parse\n", path);
    return;
  }
  const Clock::time_point start = Clock::now();
  const sim::kit::ScenarioResult result =
      sim::kit::runScenario(maker, std::get<sim::kit::Scenario>(parsed), sim::kit::ScenarioSettings{});
  const double host = secondsSince(start);
  std::printf(
      "both boards, default flight:   %8.1f virtual s per host s  (%.0f s in %.3f s, %d of %zu expectations met)\n",
      static_cast<double>(result.end) / 1e9 / host, static_cast<double>(result.end) / 1e9, host, result.expectationsMet,
      result.expectationsMet + result.failures.size());
}

void locatorPass(sim::kit::BoardMaker& maker) {
  constexpr sim::Nanos kSettle = sim::seconds(3);  // past the power-up sequence
  constexpr sim::Nanos kRun = sim::seconds(20);
  sim::kit::World world{maker, sim::kit::WorldSetup{.distanceM = 50.0}};
  world.runUntil(kSettle);
  sim::kit::Locator& locator = *world.locator();
  const std::uint64_t framesBefore = locator.framesShown();
  const Clock::time_point start = Clock::now();
  world.runUntil(kSettle + kRun);
  const double host = secondsSince(start);
  const std::uint64_t passes = locator.framesShown() - framesBefore;
  std::printf("one locator pass (digital):    %8.1f host us, %.2f virtual ms  (%llu passes in %.0f s, both boards)\n",
              host * 1e6 / static_cast<double>(passes), static_cast<double>(kRun) / 1e6 / static_cast<double>(passes),
              static_cast<unsigned long long>(passes), static_cast<double>(kRun) / 1e9);
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  const char* flight = args.size() > 1 ? args[1] : KIT_DEFAULT_FLIGHT;
  sim::kit::HostImages images;
  std::printf("host builds:\n");
  beaconAlone(images);
  defaultFlight(images, flight);
  locatorPass(images);
  // The same on the chip images: the beacon's alone for 120 s, then the flight.
  images.useChipImages(sim::kit::beaconChipImage(), sim::kit::locatorChipImage());
  std::printf("chip images on the emulated core:\n");
  beaconAlone(images);
  defaultFlight(images, flight);
  return 0;
}
