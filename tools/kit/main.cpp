// kit: both firmwares of the locating kit in one virtual world.
//
//   kit field                 the practice field in this terminal
//   kit run SCENARIO          a scenario headless: summary, failures, frames
//   kit demo                  the field in a terminal, the default flight otherwise
//   --beacon=image, --locator=image   that board runs its chip image on the emulated core
//   --gdb BOARD=[HOST]:PORT, --vcd FILE   look inside the boards (look_inside.h)
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <vector>

#include "field.h"
#include "headless.h"
#include "look_inside.h"
#include "world/board_images.h"

namespace {

constexpr double kMaxSpeed = 20.0;

}  // namespace

int main(int argc, char** argv) try {
  CLI::App app{"kit: the beacon and the locator firmwares in one virtual world"};
  app.require_subcommand(1);
  app.get_formatter()->column_width(36);

  kit::FieldOptions field;
  kit::HeadlessOptions headless;
  std::uint64_t seed = 1;
  std::optional<std::string> frames;
  std::string demoFrames = "kit-demo";  // a demo without a terminal always leaves its frames somewhere
  std::optional<std::string> trace;
  double quantumUs = static_cast<double>(kit::Lockstep::kDefaultQuantum) / 1e3;

  CLI::App* fieldMode = app.add_subcommand("field", "the practice field in this terminal, in real time");
  CLI::App* runMode = app.add_subcommand("run", "run a scenario file headless");
  CLI::App* demoMode = app.add_subcommand(
      "demo", "the practice field when a terminal is attached, otherwise the default flight headless");

  for (CLI::App* mode : {fieldMode, demoMode}) {
    mode->add_option("--speed", field.speed, "virtual seconds per wall second")
        ->check(CLI::Range(0.25, kMaxSpeed))
        ->capture_default_str();
    mode->add_option("--distance", field.distanceM, "metres between the locator and the beacon at the start")
        ->check(CLI::Range(0.0, 100000.0))
        ->capture_default_str();
    mode->add_flag("!--no-sound", field.sound,
                   "keep the tone silent (it sounds only through a sound device on this host, never over SSH)");
  }
  runMode->add_option("scenario", headless.scenario, "the scenario file")->required()->check(CLI::ExistingFile);
  demoMode->add_option("--scenario", headless.scenario, "the flight to run without a terminal")->capture_default_str();
  headless.scenario = KIT_DEFAULT_FLIGHT;
  std::vector<CLI::Option*> seedOptions;
  for (CLI::App* mode : {fieldMode, runMode, demoMode}) {
    seedOptions.push_back(
        mode->add_option("--seed", seed, "seed of the radio medium's fading, in place of a scenario's own")
            ->check(CLI::NonNegativeNumber)
            ->capture_default_str());
  }
  std::string beaconFirmware = "host";
  std::string locatorFirmware = "host";
  std::vector<CLI::Option*> beaconOptions;
  std::vector<CLI::Option*> locatorOptions;
  kit::LookInside lookInside;
  for (CLI::App* mode : {fieldMode, runMode, demoMode}) {
    beaconOptions.push_back(
        mode->add_option("--beacon", beaconFirmware,
                         "the beacon's firmware: its host build, or its chip image (txunit.elf) on the emulated core")
            ->check(CLI::IsMember({"host", "image"}))
            ->capture_default_str());
    locatorOptions.push_back(
        mode->add_option("--locator", locatorFirmware,
                         "the locator's firmware: its host build, or its chip image (rxunit.elf) on the emulated core")
            ->check(CLI::IsMember({"host", "image"}))
            ->capture_default_str());
    kit::addLookInsideOptions(*mode, lookInside);
  }
  runMode->add_option("--frames", frames, "folder for the PNG frames and summary.txt");
  demoMode->add_option("--frames", demoFrames, "folder for the PNG frames and summary.txt")->capture_default_str();
  for (CLI::App* mode : {runMode, demoMode}) {
    mode->add_option("--trace", trace, "file for the run's trace, one line per change");
    mode->add_option("--quantum-us", quantumUs, "lockstep quantum in microseconds")
        ->check(CLI::Range(1.0, 11199.0))
        ->capture_default_str();
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help is asked for and ends well; a wrong command line is a usage error, 2.
    return app.exit(error) == 0 ? 0 : 2;
  }

  const auto given = [](const std::vector<CLI::Option*>& options) {
    return std::any_of(options.begin(), options.end(), [](const CLI::Option* o) { return o->count() > 0; });
  };
  std::string refusal;
  if (!kit::chooseDebuggedImages(lookInside, given(beaconOptions), beaconFirmware, given(locatorOptions),
                                 locatorFirmware, &refusal)) {
    std::cerr << "kit: " << refusal << "\n";
    return 2;
  }
  kit::HostImages images;
  images.useChipImages(beaconFirmware == "image" ? kit::beaconChipImage() : std::filesystem::path{},
                       locatorFirmware == "image" ? kit::locatorChipImage() : std::filesystem::path{});
  field.seed = seed;
  if (std::any_of(seedOptions.begin(), seedOptions.end(), [](const CLI::Option* o) { return o->count() > 0; })) {
    headless.seed = seed;
  }
  headless.quantum = static_cast<vchip::Nanos>(quantumUs * 1e3);
  if (demoMode->parsed()) {
    headless.framesDir = demoFrames;
  } else if (frames) {
    headless.framesDir = *frames;
  }
  if (trace) {
    headless.traceFile = *trace;
  }
  kit::LookingInside inside(images, lookInside, std::cerr);
  const bool terminal = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
  const int status = fieldMode->parsed() || (demoMode->parsed() && terminal)
                         ? kit::runField(inside.boards(), field)
                         : kit::runHeadless(inside.boards(), headless, std::cout, std::cerr);
  return inside.finish(std::cerr) ? status : 2;
} catch (const std::exception& failure) {
  std::cerr << "kit: " << failure.what() << "\n";
  return 2;
} catch (...) {
  return 2;
}
