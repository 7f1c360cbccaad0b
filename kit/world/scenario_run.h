// Runs a scenario on a world of both boards, headless: steps at their times,
// expectations checked at theirs (or until they come true within their window),
// named frames of the locator's screen written as PNG pictures.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "devices/panel_picture.h"
#include "world/board_images.h"
#include "world/scenario.h"
#include "world/world.h"

namespace kit {

struct ScenarioSettings {
  std::uint64_t seed = 1;                          // unless the scenario gives its own
  std::optional<std::filesystem::path> framesDir;  // where frame steps write NAME.png
  Nanos quantum = Lockstep::kDefaultQuantum;
};

struct ExpectationFailure {
  int line = 0;
  std::string step;     // the line as written
  std::string message;  // what was seen instead
  Nanos time = 0;
  PanelPicture screen;  // the locator's screen at that moment
};

struct WrittenFrame {
  std::string name;
  Nanos time = 0;
  std::filesystem::path path;  // empty when no folder was given
  PanelPicture screen;
};

// What became of one beacon's packets at the first locator, over the run.
struct BeaconTally {
  std::string name;
  std::uint64_t sent = 0;      // frames its radio put on the air
  std::uint64_t deferred = 0;  // sends its listen-before-talk held back
  LinkTally atLocator;         // the medium's tally at the first locator
};

struct ScenarioResult {
  std::vector<ExpectationFailure> failures;
  std::vector<WrittenFrame> frames;
  int expectationsMet = 0;
  std::size_t packets = 0;  // frames the beacons put on the air
  std::vector<BeaconTally> beacons;
  Nanos end = 0;
  std::vector<std::string> faults;   // what the chips noticed, board by board
  std::vector<std::string> stopped;  // a firmware that stopped, and why
  std::string trace;
  [[nodiscard]] bool passed() const { return failures.empty() && stopped.empty(); }
};

// Throws std::runtime_error when a board cannot be made or a frame cannot be written.
ScenarioResult runScenario(BoardMaker& maker, const Scenario& scenario, const ScenarioSettings& settings);

// Why the check does not hold in the world now, or none when it does: about the
// board named, or the first beacon or locator.
std::optional<std::string> checkNow(World& world, const Check& check,
                                    const std::optional<BoardName>& board = std::nullopt);

}  // namespace kit
