// A scenario: a plain text file of timed steps that drive the kit (distance,
// height, lift-off, knob, button, jammer, analog level) and expectations about
// what it shows (screen text, signal figure, tone, LED, packets on the air).
//
//   # the beacon on the pad, then off into the sky
//   seed 7
//   0s      distance 30
//   3s      expect text "GROUND" within 2s
//   5s      liftoff
//   +0s     distance 400 over 20s
//   25s     expect dbm -110..-70
//
// Each line starts with its time: seconds or milliseconds ("12.5s", "300ms"),
// or "+" and a duration after the line before. Times never go back.
//
// A field of several kits is laid out before the first step, and a step may name
// the board it is about; one that names none is about the first beacon or the
// first locator, as in a world of one kit:
//
//   beacons 2
//   beacon 2 power-on 1.3s        # switched on later than the others
//   0s      beacon 2 distance 80
//   0s      beacon 2 bearing 30
//   10s     beacon 2 expect packets 40..90 over 5s
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "devices/chip_names.h"
#include "vchip/time.h"
#include "world/field_size.h"

namespace kit {

// The board a line is about: "beacon 2" is the beacon of index 1.
struct BoardName {
  bool beacon = true;  // false: a locator
  std::size_t index = 0;
  friend bool operator==(const BoardName&, const BoardName&) = default;
};

// A board's set-up before the first step: "beacon 2 firmware image", "beacon 2 power-on 1.3s".
struct BoardStart {
  std::optional<bool> chipImage;  // none: the build the kit runs
  Nanos powerOnAt = 0;
};

// The boards on the field: "beacons 3", "locators 2", then their set-up lines.
struct Field {
  std::vector<BoardStart> beacons{1};
  std::vector<BoardStart> locators{1};
};

namespace step {

struct Distance {
  double metres = 0.0;
  Nanos over = 0;
};
struct Height {
  double metres = 0.0;
  Nanos over = 0;
};
struct Bearing {  // the direction from the field's origin, degrees
  double degrees = 0.0;
  Nanos over = 0;
};
struct LiftOff {};  // the pull-pin comes out and stays out
struct OnPad {};    // the switch is closed again
struct Knob {
  int detents = 0;
};
struct Press {
  Nanos hold = 0;
};
struct Jam {
  bool on = false;
  std::optional<double> levelDbm;  // none: the world's usual jammer
};
struct Analog {
  std::optional<double> level;  // 0 to 1; none: the receiver hears the air again
};
struct Frame {
  std::string name;
};
// Faults. A board's radio module from now on: "radio beacon dead", "... ok".
enum class RadioFault : std::uint8_t { Ok, Dead, NoModeReady, NoPacketSent };
struct Radio {
  bool beacon = true;  // false: the locator's
  RadioFault fault = RadioFault::Ok;
  std::size_t index = 0;  // "radio beacon 2 dead"
};
struct DisplayStall {  // the locator's display bus for a while: "display stall 1.2s"
  Nanos duration = 0;
};
struct Reset {  // the reset line of a board: "reset beacon", "reset beacon 2"
  bool beacon = true;
  std::size_t index = 0;
};
struct StrayFrame {        // a frame the locator must never show: "stray crc" or "stray sync"
  bool corruptCrc = true;  // false: another kit's sync word
};

}  // namespace step

struct Range {
  double low = 0.0;
  double high = 0.0;
  [[nodiscard]] bool holds(double value) const { return value >= low && value <= high; }
};

namespace expect {

struct Text {
  std::string text;
  bool shown = true;  // false: "expect no text"
};
struct Dbm {
  Range range;
};
struct Tone {
  std::optional<Range> hz;  // none: silent
};
struct Led {
  bool on = false;
};
struct Buzzer {
  bool on = false;
};
struct NoSignal {};
struct Packets {
  Range count;
  Nanos over = 0;
};

}  // namespace expect

using Action =
    std::variant<step::Distance, step::Height, step::Bearing, step::LiftOff, step::OnPad, step::Knob, step::Press,
                 step::Jam, step::Analog, step::Frame, step::Radio, step::DisplayStall, step::Reset, step::StrayFrame>;
using Check = std::variant<expect::Text, expect::Dbm, expect::Tone, expect::Led, expect::Buzzer, expect::NoSignal,
                           expect::Packets>;

struct Expectation {
  Check check;
  Nanos within = 0;  // it may come true until this long after its time
};

struct Step {
  int line = 0;
  Nanos time = 0;
  std::string text;  // the line as written, for the trace and for failures
  std::variant<Action, Expectation> what;
  std::optional<BoardName> board;  // none: the line names no board
};

struct Scenario {
  std::optional<std::uint64_t> seed;
  Field field;
  std::vector<Step> steps;  // in time order
  [[nodiscard]] Nanos end() const { return steps.empty() ? 0 : steps.back().time; }
};

struct ScenarioError {
  int line = 0;
  std::string message;
};

// The scenario, or every mistake in it with its line: a run starts only from a
// file without any.
std::variant<Scenario, std::vector<ScenarioError>> parseScenario(std::string_view text);

}  // namespace kit
