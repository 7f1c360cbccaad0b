// kit: both firmwares of the locating kit in one virtual world.
//
//   kit field                 the practice field in this terminal
//   kit run SCENARIO          a scenario headless: summary, failures, frames
//   kit demo                  the field in a terminal, the default flight otherwise
//   kit serve                 the field in a web browser
//   --beacon=image, --locator=image   that board runs its chip image on the emulated core
//   --gdb BOARD=[HOST]:PORT, --vcd FILE   look inside the boards (look_inside.h)
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <vector>

#include "command_line.h"
#include "field.h"
#include "headless.h"
#include "look_inside.h"
#include "serve.h"
#include "world/board_images.h"
#include "world/user_text.h"

namespace {

// Upper limits for --speed, which starts at 0.25, and for --distance, which starts at 0.
constexpr double kMaxSpeed = 20.0;
constexpr double kFarthestM = 100000.0;
constexpr double kLongestQuantumUs = 11199.0;  // shorter than the shortest frame on the air

// Refused before anything runs: exit status 2, as for CLI11's own refusals.
int refuse(const std::string& why) {
  std::cerr << "kit: " << why << "\n";
  return 2;
}

}  // namespace

// The try covers the whole body, so an exception that escapes from any step below ends in status 2
// rather than in std::terminate.
int main(int argc, char** argv) try {
  CLI::App app{"kit: the beacon and the locator firmwares in one virtual world"};
  // Exactly one mode must be named. Several modes can therefore share one variable below, as only
  // the chosen mode's options are filled in.
  app.require_subcommand(1);
  app.set_version_flag("--version", "kit " KIT_VERSION);
  app.get_formatter()->column_width(36);

  kit::FieldOptions field;
  kit::HeadlessOptions headless;
  // Kept as text so that the seedNumber() check sees what was typed; it becomes a number after
  // parsing.
  std::string seedText = "1";
  // These three stay empty unless given, which lets the code below tell a flight that was asked
  // for from a plain `kit demo`.
  std::optional<std::string> frames;
  std::optional<std::string> trace;
  std::optional<std::string> scenario;
  // Nanoseconds to microseconds, the unit of --quantum-us; the division is undone after parsing.
  double quantumUs = static_cast<double>(kit::Lockstep::kDefaultQuantum) / 1e3;

  CLI::App* fieldMode = app.add_subcommand("field", "the practice field in this terminal, in real time");
  CLI::App* runMode = app.add_subcommand("run", "run a scenario file headless");
  CLI::App* demoMode = app.add_subcommand(
      "demo",
      "the practice field when a terminal is attached; the default flight headless without one, or when "
      "--scenario, --frames or --trace ask for a flight");
  CLI::App* serveMode = app.add_subcommand("serve", "the practice field in a web browser, in real time");
  kit::ServeOptions serve;
  serveMode->add_option("--host", serve.host, "address to listen on; 0.0.0.0 shares the field on every network")
      ->capture_default_str();
  serveMode->add_option("--port", serve.port, "port to listen on; 0 takes a free one")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  serveMode->add_option("--watchers", serve.watchers, "pages that may watch at once")
      ->check(CLI::Range(1, 64))
      ->capture_default_str();

  for (CLI::App* mode : {fieldMode, demoMode, serveMode}) {
    mode->add_option("--speed", field.speed, "virtual seconds per wall second")
        ->check(kit::numberFrom(0.25, kMaxSpeed))
        ->capture_default_str();
    mode->add_option("--distance", field.distanceM, "metres between the locator and the beacon at the start")
        ->check(kit::numberFrom(0.0, kFarthestM))
        ->capture_default_str();
  }
  for (CLI::App* mode : {fieldMode, demoMode}) {
    // The leading '!' tells CLI11 that the flag stores false, so --no-sound clears `field.sound`.
    mode->add_flag("!--no-sound", field.sound,
                   "keep the tone silent (it sounds only through a sound device on this host, never over SSH)");
  }
  // The file must exist for the command line to be accepted at all; the --scenario of the demo has
  // no such check, so a missing file is reported by runHeadless.
  runMode->add_option("scenario", headless.scenario, "the scenario file")->required()->check(CLI::ExistingFile);
  demoMode->add_option("--scenario", scenario, "the flight to run headless (default: " KIT_DEFAULT_FLIGHT ")");
  // The variable alone cannot show whether a seed was typed, because it holds "1" either way. The
  // options are kept so that their counts can be asked later.
  std::vector<CLI::Option*> seedOptions;
  for (CLI::App* mode : {fieldMode, runMode, demoMode, serveMode}) {
    seedOptions.push_back(
        mode->add_option("--seed", seedText, "seed of the radio medium's fading, in place of a scenario's own")
            ->check(kit::seedNumber())
            ->type_name("UINT")
            ->capture_default_str());
  }
  std::string beaconFirmware = "host";
  std::string locatorFirmware = "host";
  // Kept for the same reason as the seed's options: a typed --beacon=host must be told apart from
  // the default "host".
  std::vector<CLI::Option*> beaconOptions;
  std::vector<CLI::Option*> locatorOptions;
  kit::LookInside lookInside;
  for (CLI::App* mode : {fieldMode, runMode, demoMode, serveMode}) {
    beaconOptions.push_back(
        mode->add_option("--beacon", beaconFirmware,
                         "the beacons' firmware: the host build, or the chip image (txunit.elf) on the emulated core "
                         "(a scenario's 'beacon K firmware' line chooses for its board)")
            ->check(CLI::IsMember({"host", "image"}))
            ->capture_default_str());
    locatorOptions.push_back(
        mode->add_option("--locator", locatorFirmware,
                         "the locators' firmware: the host build, or the chip image (rxunit.elf) on the emulated core "
                         "(a scenario's 'locator K firmware' line chooses for its board)")
            ->check(CLI::IsMember({"host", "image"}))
            ->capture_default_str());
  }
  // The serve mode does not get these options, and its branch below uses the boards without the
  // LookingInside layer.
  for (CLI::App* mode : {fieldMode, runMode, demoMode}) {
    kit::addLookInsideOptions(*mode, lookInside);
  }
  // Without this option `kit run` has no frames folder, so it writes neither a contact sheet nor
  // summary.txt.
  runMode->add_option("--frames", frames, "folder for the PNG frames, contact_sheet.png and summary.txt");
  demoMode->add_option("--frames", frames,
                       "folder for the PNG frames, contact_sheet.png and summary.txt (default: kit-demo)");
  for (CLI::App* mode : {runMode, demoMode}) {
    mode->add_option("--trace", trace, "file for the run's trace, one line per change");
    mode->add_option("--quantum-us", quantumUs, "lockstep quantum in microseconds")
        ->check(kit::numberFrom(1.0, kLongestQuantumUs))
        ->capture_default_str();
  }
  try {
    std::vector<std::string> modes;
    // With a filter CLI11 returns the defined subcommands rather than the parsed ones; this filter
    // accepts each of them, since nothing has been parsed yet.
    for (const CLI::App* mode : app.get_subcommands([](const CLI::App*) { return true; })) {
      modes.push_back(mode->get_name());
    }
    // Asked before parsing, so that a mistyped mode gets this message instead of CLI11's own.
    if (const std::optional<std::string> unknown = kit::unknownSubcommand(argc, argv, modes)) {
      return refuse(*unknown + " (kit --help tells more)");
    }
    // CLI11 reports --help and --version by throwing too, which is why the handler looks at the
    // exit code.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and the version are asked for and end well; a wrong command line is a usage error, 2.
    return app.exit(error) == 0 ? 0 : 2;
  }

  // True when at least one mode's copy of the option was typed; a default does not count.
  const auto given = [](const std::vector<CLI::Option*>& options) {
    return std::any_of(options.begin(), options.end(), [](const CLI::Option* o) { return o->count() > 0; });
  };
  std::string refusal;
  // Must come before the image paths are worked out, because it may change a firmware from "host"
  // to "image".
  if (!kit::chooseDebuggedImages(lookInside, given(beaconOptions), beaconFirmware, given(locatorOptions),
                                 locatorFirmware, &refusal)) {
    std::cerr << "kit: " << refusal << "\n";
    return 2;
  }
  kit::HostImages images;
  // An empty path stands for the host build, and the check below passes over it.
  const std::filesystem::path beaconImage = beaconFirmware == "image" ? kit::beaconChipImage() : "";
  const std::filesystem::path locatorImage = locatorFirmware == "image" ? kit::locatorChipImage() : "";
  for (const auto& [image, board] : {std::pair{beaconImage, "beacon"}, std::pair{locatorImage, "locator"}}) {
    if (!image.empty()) {
      // A chip image that is needed but missing is refused here, before a mode starts.
      if (const std::optional<std::string> missing = kit::missingChipImage(image, board)) {
        return refuse(*missing);
      }
    }
  }
  images.useChipImages(beaconImage, locatorImage);

  const std::uint64_t seed = kit::wholeNumberOf(seedText).value_or(1);
  field.seed = seed;
  // Set only when --seed was typed. runHeadless lets this seed win over the scenario's own, so
  // passing on the default 1 would override each file that names a seed.
  if (std::any_of(seedOptions.begin(), seedOptions.end(), [](const CLI::Option* o) { return o->count() > 0; })) {
    headless.seed = seed;
  }
  // Back to whole nanoseconds, with a fraction cut off: 1.5 microseconds become 1500.
  headless.quantum = static_cast<vchip::Nanos>(quantumUs * 1e3);
  if (frames) {
    headless.framesDir = *frames;
  }
  if (trace) {
    headless.traceFile = *trace;
  }
  // Serving needs no terminal, so it branches off before the test for one.
  if (serveMode->parsed()) {
    serve.field = field;
    return kit::runServe(images, serve, std::cout, std::cerr);
  }
  // Both ends count: with either the input or the output redirected, the field cannot be used from
  // the keyboard and screen.
  const bool terminal = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
  if (fieldMode->parsed() && !terminal) {
    return refuse("the practice field needs a terminal; without one, `kit demo` flies the default flight");
  }
  // A demo flies a flight asked for by name, frames or trace headless, terminal or not.
  const bool inTerminal = fieldMode->parsed() || (demoMode->parsed() && terminal && !scenario && !frames && !trace);
  // For `kit run` the scenario was filled in by its positional argument; a demo has to supply it
  // here, from --scenario or the default flight.
  if (demoMode->parsed() && !inTerminal) {
    headless.scenario = scenario.value_or(KIT_DEFAULT_FLIGHT);
    if (!headless.framesDir) {
      headless.framesDir = "kit-demo";  // a demo without a terminal always leaves its frames somewhere
    }
  }
  // Declared after `images`, which it refers to, so it is destroyed first. Its constructor throws
  // when the waveform file cannot be opened or a target is bad, and the handler at the end of main
  // turns that into status 2.
  kit::LookingInside inside(images, lookInside, std::cerr);
  const int status = inTerminal ? kit::runField(inside.boards(), field)
                                : kit::runHeadless(inside.boards(), headless, std::cout, std::cerr);
  // Called whatever the status was, so the waveforms of a failed run are written out too. If they
  // cannot be written, 2 replaces the status of the run.
  return inside.finish(std::cerr) ? status : 2;
} catch (const std::exception& failure) {
  std::cerr << "kit: " << failure.what() << "\n";
  return 2;
} catch (...) {
  // Something that is not a std::exception carries no message to print, so only the status tells
  // of it.
  return 2;
}
