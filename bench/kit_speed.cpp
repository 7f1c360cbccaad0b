// How fast the kit simulator runs on this host: virtual seconds per host second
// for the beacon alone on the pad and for both boards through the default
// flight (the locator redrawing its screen on every pass of its loop), and the
// host time one locator pass costs; then the beacon alone and the flight with both
// boards running their chip images on the emulated core. Figures only; nothing
// here passes or fails. --flight=PATH runs another scenario, --host-only leaves
// out the chip images.
#include <getopt.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>

#include "host_clock.h"
#include "world/board_images.h"
#include "world/scenario.h"
#include "world/scenario_run.h"
#include "world/world.h"

namespace {

// Host processor seconds since `start` (hostMilliseconds): what else the machine runs
// moves them less than the wall clock.
double secondsSince(double start) { return (hostMilliseconds() - start) / 1e3; }

void beaconAlone(kit::BoardMaker& maker) {
  constexpr vchip::Nanos kRun = vchip::seconds(120);
  kit::RadioMedium medium;
  const auto beacon = maker.beacon(kit::BoardSetup{&medium, {}, 0});
  const double start = hostMilliseconds();
  for (vchip::Nanos until = 0; until < kRun;) {
    until += vchip::seconds(1);
    beacon->runUntil(until);
  }
  const double host = secondsSince(start);
  std::printf("beacon alone on the pad:       %8.1f virtual s per host s  (%.0f s in %.3f s, %zu packets)\n",
              static_cast<double>(kRun) / 1e9 / host, static_cast<double>(kRun) / 1e9, host, medium.airLog().size());
}

// The flight to run, or nothing after saying on stderr why it cannot be run.
std::optional<kit::Scenario> flightFrom(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "kit_speed: cannot read " << path << "\n";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto parsed = kit::parseScenario(text.str());
  if (const auto* errors = std::get_if<std::vector<kit::ScenarioError>>(&parsed)) {
    for (const kit::ScenarioError& error : *errors) {
      std::cerr << path << ":" << error.line << ": " << error.message << "\n";
    }
    return std::nullopt;
  }
  return std::get<kit::Scenario>(std::move(parsed));
}

void flight(kit::BoardMaker& maker, const kit::Scenario& scenario) {
  const double start = hostMilliseconds();
  const kit::ScenarioResult result = kit::runScenario(maker, scenario, kit::ScenarioSettings{});
  const double host = secondsSince(start);
  std::printf(
      "both boards, default flight:   %8.1f virtual s per host s  (%.0f s in %.3f s, %d of %zu expectations met)\n",
      static_cast<double>(result.end) / 1e9 / host, static_cast<double>(result.end) / 1e9, host, result.expectationsMet,
      result.expectationsMet + result.failures.size());
}

void locatorPass(kit::BoardMaker& maker) {
  constexpr vchip::Nanos kSettle = vchip::seconds(3);  // past the power-up sequence
  constexpr vchip::Nanos kRun = vchip::seconds(20);
  kit::World world{maker, kit::WorldSetup{.distanceM = 50.0}};
  world.runUntil(kSettle);
  kit::Locator& locator = *world.locator();
  const std::uint64_t framesBefore = locator.framesShown();
  const double start = hostMilliseconds();
  world.runUntil(kSettle + kRun);
  const double host = secondsSince(start);
  const std::uint64_t passes = locator.framesShown() - framesBefore;
  std::printf("one locator pass (digital):    %8.1f host us, %.2f virtual ms  (%llu passes in %.0f s, both boards)\n",
              host * 1e6 / static_cast<double>(passes), static_cast<double>(kRun) / 1e6 / static_cast<double>(passes),
              static_cast<unsigned long long>(passes), static_cast<double>(kRun) / 1e9);
}

struct Options {
  std::string flight = KIT_DEFAULT_FLIGHT;
  bool chipImages = true;
};

Options optionsFrom(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  const std::string help = std::string("usage: ") + args[0] +
                           " [--flight=PATH] [--host-only]\n"
                           "  --flight=PATH  the scenario both boards fly (default " KIT_DEFAULT_FLIGHT
                           ")\n"
                           "  --host-only    the host builds only, not the chip images on the emulated core\n";
  const std::array<option, 4> options{{{"flight", required_argument, nullptr, 'f'},
                                       {"host-only", no_argument, nullptr, 'o'},
                                       {"help", no_argument, nullptr, 'h'},
                                       {nullptr, 0, nullptr, 0}}};
  const auto usage = [&help](std::ostream& to, int status) {
    to << help;
    std::exit(status);  // NOLINT(concurrency-mt-unsafe): a single-threaded program's start
  };
  Options chosen;
  for (int opt = 0; (opt = getopt_long(argc, argv, "", options.data(), nullptr)) != -1;) {
    if (opt == 'f') {
      chosen.flight = optarg;
    } else if (opt == 'o') {
      chosen.chipImages = false;
    } else {
      usage(opt == 'h' ? std::cout : std::cerr, opt == 'h' ? 0 : 2);
    }
  }
  if (optind != argc) {
    usage(std::cerr, 2);
  }
  return chosen;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = optionsFrom(argc, argv);
  const std::optional<kit::Scenario> scenario = flightFrom(options.flight);
  if (!scenario) {
    return 2;
  }
  kit::HostImages images;
  std::printf("host builds:\n");
  beaconAlone(images);
  flight(images, *scenario);
  locatorPass(images);
  if (options.chipImages) {
    // The same on the chip images: the beacon's alone for 120 s, then the flight.
    images.useChipImages(kit::beaconChipImage(), kit::locatorChipImage());
    std::printf("chip images on the emulated core:\n");
    beaconAlone(images);
    flight(images, *scenario);
  }
  return 0;
}
