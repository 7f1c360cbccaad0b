// Runs a scenario on a world of both boards, headless: steps at their times,
// expectations checked at theirs (or until they come true within their window),
// named frames of the locator's screen written as PNG pictures.
#pragma once

#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "devices/panel_picture.h"
#include "world/board_images.h"
#include "world/scenario.h"
#include "world/trace.h"
#include "world/world.h"

namespace kit {

struct ScenarioSettings {
  std::uint64_t seed = 1;                          // unless the scenario gives its own
  std::optional<std::filesystem::path> framesDir;  // where frame steps write NAME.png
  Nanos quantum = Lockstep::kDefaultQuantum;
  // The run's trace, kept in memory to the end; a front end that runs on after the
  // scenario leaves it off, and the world's quantum observer free.
  bool trace = true;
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

// An expectation that came true, or whose window closed with `failure`.
struct SettledExpectation {
  int line = 0;
  Nanos time = 0;
  std::optional<std::string> failure;
};

// A scenario run a piece at a time, for a front end that shows it as it goes;
// runScenario runs one to its end at once. The world runs on after the last step.
class ScenarioRun {
 public:
  // Throws std::runtime_error when a board cannot be made.
  ScenarioRun(BoardMaker& maker, Scenario scenario, const ScenarioSettings& settings);
  ScenarioRun(const ScenarioRun&) = delete;
  ScenarioRun& operator=(const ScenarioRun&) = delete;
  ScenarioRun(ScenarioRun&&) = delete;
  ScenarioRun& operator=(ScenarioRun&&) = delete;
  ~ScenarioRun() = default;

  [[nodiscard]] World& world() { return world_; }
  [[nodiscard]] const Scenario& scenario() const { return scenario_; }
  // Takes every step due by `time`, checking the expectations on the way. Throws
  // std::runtime_error when a step needs the locator and there is none, or a
  // frame cannot be written.
  void advanceTo(Nanos time);
  // Every step taken and every expectation settled.
  [[nodiscard]] bool finished() const { return next_ == scenario_.steps.size() && pending_.empty(); }
  // When the last expectation settles at the latest, from what has been taken so far.
  [[nodiscard]] Nanos settledBy() const;
  [[nodiscard]] const std::vector<SettledExpectation>& settled() const { return settled_; }
  // The result so far; the run is over after it.
  ScenarioResult finish();

 private:
  struct Pending {
    const Step* step;
    Nanos deadline;
  };
  void runTo(Nanos time);
  void take(const Step& step);
  void checkPending();
  void apply(const Action& action, const std::optional<BoardName>& board);
  void writeFrame(const std::string& name, std::size_t locatorIndex);
  void note(const std::string& kind, const std::string& details);
  PanelPicture screenNow(std::size_t locator = 0);

  Scenario scenario_;
  ScenarioSettings settings_;
  World world_;
  std::optional<Trace> trace_;
  std::size_t next_ = 0;  // the next step to take
  std::list<Pending> pending_;
  std::vector<SettledExpectation> settled_;
  ScenarioResult result_;
};

// Throws std::runtime_error when a board cannot be made or a frame cannot be written.
ScenarioResult runScenario(BoardMaker& maker, const Scenario& scenario, const ScenarioSettings& settings);

// Why the check does not hold in the world now, or none when it does: about the
// board named, or the first beacon or locator.
std::optional<std::string> checkNow(World& world, const Check& check,
                                    const std::optional<BoardName>& board = std::nullopt);

}  // namespace kit
