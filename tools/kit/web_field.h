// The practice field as the web page drives it, apart from any thread or socket:
// a world in free play or a scenario running on one, the commands a page sends,
// and what the page shows, taken as a snapshot. Wall time only paces the field;
// the world runs in its own virtual time to where the wall clock says it should be.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "devices/panel_picture.h"
#include "field.h"
#include "world/board_images.h"
#include "world/scenario_run.h"
#include "world/world.h"

namespace kit {

namespace command {

struct Knob {
  int detents = 0;  // positive clockwise
};
struct Button {
  bool down = false;
};
struct Press {};  // a short press, for a click or a key
struct Walk {
  double byM = 0.0;  // negative: closer
};
struct WalkTo {
  double metres = 0.0;
};
struct LiftOff {
  bool lifted = false;  // false: the pin back in
};
struct Jammer {
  bool on = false;
};
struct Pause {
  bool on = false;
};
struct Speed {
  double value = 1.0;
};
struct Restart {};     // power the kit up afresh, in free play
struct DriverLeft {};  // a button the driver held goes up
struct RunScenario {
  std::string name;
  std::string text;  // as written, for every page to show against its results
  Scenario scenario;
};

}  // namespace command

using FieldCommand = std::variant<command::Knob, command::Button, command::Press, command::Walk, command::WalkTo,
                                  command::LiftOff, command::Jammer, command::Pause, command::Speed, command::Restart,
                                  command::DriverLeft, command::RunScenario>;

// What the page shows of the field: while it stays the same, nothing new is sent.
struct FieldView {
  PanelPicture screen;
  std::uint8_t brightness = 0;
  bool locatorLed = false;
  std::optional<double> toneHz;
  bool buttonDown = false;
  bool beaconLed = false;
  bool buzzer = false;
  bool analogPhase = false;
  bool onPad = true;
  double distanceM = 0.0;
  double heightM = 0.0;
  std::string lastPacket;  // printable, empty before the first
  Nanos lastPacketTime = 0;
  bool jammer = false;
  bool paused = false;
  double speed = 1.0;
  std::vector<std::string> stopped;  // a firmware that stopped for good, and why
  friend bool operator==(const FieldView&, const FieldView&) = default;
};

struct FieldSnapshot {
  Nanos time = 0;
  std::uint64_t framesShown = 0;  // whole screens the panel has taken
  Nanos lastFrameEnd = 0;         // when it took the last of them
  FieldView view;
};

// A scenario on the field: its steps' lines and times, and each expectation as it settles.
struct RunReport {
  struct StepLine {
    int line = 0;
    Nanos time = 0;
    bool expectation = false;
  };
  std::uint64_t id = 0;  // one per run started
  std::string name;
  std::string text;
  std::vector<StepLine> steps;
  std::vector<SettledExpectation> settled;
  bool finished = false;
  std::optional<std::string> error;  // the run could not go on
};

class WebField {
 public:
  static constexpr double kMaxDistanceM = 100000.0;
  static constexpr double kMinSpeed = 0.25;
  static constexpr double kMaxSpeed = 20.0;
  // A slow host slows the world; it never jumps ahead by more than this at once.
  static constexpr std::chrono::milliseconds kMostPerAdvance{100};

  // The options the terminal field takes; the page makes its own sound.
  WebField(BoardMaker& maker, const FieldOptions& options);
  WebField(const WebField&) = delete;
  WebField& operator=(const WebField&) = delete;
  ~WebField();

  void apply(const FieldCommand& command);
  // Runs the world on by `wall` of wall time at the field's speed, unless paused.
  void advance(std::chrono::nanoseconds wall);

  [[nodiscard]] World& world();
  [[nodiscard]] FieldSnapshot snapshot();
  // The virtual time the field has reached.
  [[nodiscard]] Nanos now() { return world().now(); }
  [[nodiscard]] double speed() const { return speed_; }
  [[nodiscard]] bool paused() const { return paused_; }
  // The scenario running or last run, if any; its id changes with each run.
  [[nodiscard]] const std::optional<RunReport>& run() const { return report_; }

 private:
  void startFresh(std::optional<command::RunScenario> scenario);
  void watchFrames();
  bool pressDown();
  void releaseButton();

  BoardMaker& maker_;
  FieldOptions options_;
  std::unique_ptr<World> free_;       // free play, or
  std::unique_ptr<ScenarioRun> run_;  // a scenario on its own world
  std::optional<RunReport> report_;
  std::uint64_t runs_ = 0;
  double speed_;
  bool paused_ = false;
  bool buttonDown_ = false;
  Nanos buttonDownAt_ = 0;
  std::uint64_t framesSeen_ = 0;
  Nanos lastFrameEnd_ = 0;
};

}  // namespace kit
