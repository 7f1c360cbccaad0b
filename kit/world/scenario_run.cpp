/*
 * Plays a scenario's timed steps against a simulated world and gathers what happened into one
 * result. The run moves world time to a step's moment and takes the step: an action changes the
 * world at once, while an expectation joins a pending list. As time moves on, that list is checked
 * again until each entry holds or its window closes. Pending entries point into the run's own copy
 * of the scenario, so its steps must not be added, removed or moved during a run. The result is
 * handed over once, after time has passed the last open window.
 */
#include "world/scenario_run.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <sstream>

#include "devices/png_image.h"
#include "world/overloaded.h"
#include "world/screen_reading.h"
#include "world/trace.h"
#include "world/user_text.h"

namespace kit {

namespace {

// Expectations with a window are looked at this often until they come true.
constexpr Nanos kCheckPeriod = milliseconds(10);
// How long the button stays down when a press step gives no hold time.
constexpr Nanos kShortPress = milliseconds(150);

// A range with equal ends prints as one number: 3 to 3 gives "3", and 3 to 5 gives "3..5".
std::string rangeText(const Range& range) {
  std::ostringstream text;
  text << range.low;
  if (range.high != range.low) {
    text << ".." << range.high;
  }
  return text.str();
}

// The board a step is about, of the kind it needs: the one it names, or the first.
std::size_t indexOf(const std::optional<BoardName>& board) { return board ? board->index : 0U; }

// Throws when there is no such locator, so callers can use the reference without a check of their
// own.
Locator& locatorOf(World& world, const std::optional<BoardName>& board = std::nullopt) {
  Locator* locator = world.locator(indexOf(board));
  if (locator == nullptr) {
    throw std::runtime_error("this step needs the locator, and the world has none");
  }
  return *locator;
}

// Only the index is read, not which kind of board the name means, so the name must already be that
// of a beacon.
Beacon& beaconOf(World& world, const std::optional<BoardName>& board) { return world.beacon(indexOf(board)); }

// Where the step's board stands: the first beacon unless it names another board.
FieldPlace& placeOf(World& world, const std::optional<BoardName>& board) {
  if (board && !board->beacon) {
    return world.locatorPlace(board->index);
  }
  return world.beaconPlace(indexOf(board));
}

// The optional flag has three states: unset leaves the choice to the maker, true asks for the chip
// image, false for the host build.
Firmware firmwareOf(const BoardStart& start) {
  if (!start.chipImage) {
    return Firmware::AsMaker;
  }
  return *start.chipImage ? Firmware::ChipImage : Firmware::HostBuild;
}

// Starts at 1 because the first board has its own fields in the world setup; three boards give two
// plans here, and a single board gives none.
std::vector<BoardPlan> morePlans(const std::vector<BoardStart>& boards) {
  std::vector<BoardPlan> plans;
  for (std::size_t i = 1; i < boards.size(); ++i) {
    plans.push_back(BoardPlan{.powerOnAt = boards[i].powerOnAt, .firmware = firmwareOf(boards[i])});
  }
  return plans;
}

// A seed in the scenario wins over the one in the settings. Both board lists need at least one
// entry, since front() on an empty vector is undefined.
WorldSetup worldFor(const Scenario& scenario, const ScenarioSettings& settings) {
  const Field& field = scenario.field;
  return WorldSetup{.seed = scenario.seed.value_or(settings.seed),
                    .beaconFirmware = firmwareOf(field.beacons.front()),
                    .locatorFirmware = firmwareOf(field.locators.front()),
                    .beaconPowerOnAt = field.beacons.front().powerOnAt,
                    .locatorPowerOnAt = field.locators.front().powerOnAt,
                    .quantum = settings.quantum,
                    .moreBeacons = morePlans(field.beacons),
                    .moreLocators = morePlans(field.locators)};
}

// Strips spaces and tabs from the front only; text that is all blank becomes empty.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first);
}

// Counts from "from" up to but not including "until", so windows that follow one another never
// count a packet twice. Senders are matched by name because that is what the log entries are
// compared on.
std::size_t packetsBetween(const RadioMedium& medium, RadioId sender, Nanos from, Nanos until) {
  const std::string& name = medium.nameOf(sender);
  return static_cast<std::size_t>(
      std::count_if(medium.airLog().begin(), medium.airLog().end(),
                    [&](const AirLogEntry& e) { return e.sender == name && e.time >= from && e.time < until; }));
}

}  // namespace

// The world is set up from the member scenario_, as the parameter has already been moved from.
// This relies on scenario_ being declared before world_, because members are initialised in order
// of declaration.
ScenarioRun::ScenarioRun(BoardMaker& maker, Scenario scenario, const ScenarioSettings& settings)
    : scenario_(std::move(scenario)), settings_(settings), world_(maker, worldFor(scenario_, settings)) {
  if (settings_.trace) {
    trace_.emplace(world_);
  }
}

// Takes the steps due up to and including the given time, in list order, then runs out the
// remainder. With steps at 1 s and 3 s, a call for 2 s takes the first, stops at 2 s and leaves
// the second for a later call.
void ScenarioRun::advanceTo(Nanos time) {
  while (next_ < scenario_.steps.size() && scenario_.steps[next_].time <= time) {
    const Step& step = scenario_.steps[next_++];
    runTo(step.time);
    take(step);
  }
  runTo(time);
}

// Only expectations already taken and still open are counted, so the answer is complete only once
// all steps have been taken.
Nanos ScenarioRun::settledBy() const {
  Nanos last = std::max(world_.now(), scenario_.end());
  for (const Pending& pending : pending_) {
    last = std::max(last, pending.deadline);
  }
  return last;
}

void ScenarioRun::take(const Step& step) {
  note("step", "line=" + std::to_string(step.line) + " " + trimmed(step.text));
  if (const auto* action = std::get_if<Action>(&step.what)) {
    apply(*action, step.board);
  } else {
    // The window counts from the step's own time. The check right after settles a zero-length
    // window on the spot, and one that already holds need not wait for the next period.
    pending_.push_back(Pending{&step, step.time + std::get<Expectation>(step.what).within});
    checkPending();
  }
}

void ScenarioRun::runTo(Nanos time) {
  while (world_.now() < time) {
    // With nothing pending, time jumps straight to the target. Otherwise it stops at multiples of
    // the check period: from 23 ms the next stop is 30 ms, and from 30 ms it is 40 ms, so the loop
    // moves forward even when it stands on a multiple.
    const Nanos next = pending_.empty() ? time : std::min(time, ((world_.now() / kCheckPeriod) + 1) * kCheckPeriod);
    world_.runUntil(next);
    checkPending();
  }
}

void ScenarioRun::note(const std::string& kind, const std::string& details) {
  if (trace_) {
    trace_->note(world_.now(), kind, details);
  }
}

// Settles each pending expectation that holds now or whose window has closed.
void ScenarioRun::checkPending() {
  // The iterator steps on only in the last branch; the other two take the next position from
  // erase, which invalidates the current one.
  for (auto it = pending_.begin(); it != pending_.end();) {
    const auto& expectation = std::get<Expectation>(it->step->what);
    const std::optional<BoardName>& board = it->step->board;
    const std::optional<std::string> failure = checkNow(world_, expectation.check, board);
    const int line = it->step->line;
    // Tested before the deadline, so an expectation that comes true just as its window closes
    // still counts as met.
    if (!failure) {
      note("expect", "line=" + std::to_string(line) + " met");
      ++result_.expectationsMet;
      settled_.push_back(SettledExpectation{line, world_.now(), std::nullopt});
      it = pending_.erase(it);
    } else if (world_.now() >= it->deadline) {
      note("expect", "line=" + std::to_string(line) + " FAILED: " + *failure);
      // Keeps the picture of the locator the step names, or of the first locator when it names a
      // beacon or no board.
      result_.failures.push_back(ExpectationFailure{line, trimmed(it->step->text), *failure, world_.now(),
                                                    screenNow(board && !board->beacon ? board->index : 0U)});
      settled_.push_back(SettledExpectation{line, world_.now(), failure});
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

// Gives an empty picture when there is no such locator, so a failure about a beacon can still be
// recorded.
PanelPicture ScenarioRun::screenNow(std::size_t locator) {
  Locator* board = world_.locator(locator);
  return board != nullptr ? board->screen() : PanelPicture{};
}

// Most actions reach their board through the step's board name; radio faults and resets carry
// their own kind and index instead. Moves start now and are given the step's duration.
void ScenarioRun::apply(const Action& action, const std::optional<BoardName>& board) {
  std::visit(
      Overloaded{
          [&](const step::Distance& s) { placeOf(world_, board).distance.moveTo(s.metres, world_.now(), s.over); },
          [&](const step::Height& s) { placeOf(world_, board).height.moveTo(s.metres, world_.now(), s.over); },
          [&](const step::Bearing& s) { placeOf(world_, board).bearing.moveTo(s.degrees, world_.now(), s.over); },
          [&](const step::LiftOff&) { beaconOf(world_, board).setOnGround(false); },
          [&](const step::OnPad&) { beaconOf(world_, board).setOnGround(true); },
          [&](const step::Knob& s) { locatorOf(world_, board).turnKnob(s.detents); },
          [&](const step::Press& s) {
            // A hold of zero or less becomes the short press. The release runs later, so it keeps
            // its own copy of the board name; a reference would no longer be valid by then.
            locatorOf(world_, board).setButton(true);
            // Released on the locator there is then, which a reset may have made anew.
            world_.at(world_.now() + (s.hold > 0 ? s.hold : kShortPress),
                      [this, board] { locatorOf(world_, board).setButton(false); });
          },
          [this](const step::Radio& s) {
            // The three flags come from one fault value, so at most one is true, and any other
            // value passes all three as false.
            world_.setRadioFaults(s.beacon,
                                  Rfm69Faults{.dead = s.fault == step::RadioFault::Dead,
                                              .modeNeverReady = s.fault == step::RadioFault::NoModeReady,
                                              .packetNeverSent = s.fault == step::RadioFault::NoPacketSent},
                                  s.index);
          },
          [&](const step::DisplayStall& s) { world_.stallDisplay(s.duration, indexOf(board)); },
          [this](const step::Reset& s) {
            if (s.beacon) {
              world_.resetBeacon(s.index);
            } else {
              world_.resetLocator(s.index);
            }
          },
          [&](const step::StrayFrame& s) { world_.sendStrayFrame(s.corruptCrc, indexOf(board)); },
          [this](const step::Jam& s) {
            if (s.on) {
              world_.startJamming(s.levelDbm.value_or(World::kDefaultJammerDbm));
            } else {
              world_.stopJamming();
            }
          },
          [&](const step::Analog& s) {
            // With a level the step sets the input of one locator directly; without one it has the
            // world's analog transmitter heard instead.
            if (s.level) {
              locatorOf(world_, board).setAnalogLevel(*s.level);
            } else {
              world_.hearAnalogTransmitter();
            }
          },
          [&](const step::Frame& s) { writeFrame(s.name, indexOf(board)); },
      },
      action);
}

// The picture and its time go into the result even when no frames directory is set; the path then
// stays empty and no PNG is written.
void ScenarioRun::writeFrame(const std::string& name, std::size_t locatorIndex) {
  WrittenFrame frame{name, world_.now(), {}, screenNow(locatorIndex)};
  if (settings_.framesDir) {
    std::filesystem::create_directories(*settings_.framesDir);
    frame.path = *settings_.framesDir / (name + ".png");
    PngLook look;
    if (Locator* locator = world_.locator(locatorIndex)) {
      // Raises only the brightness used for the PNG: 10 is written as 64, while 200 stays 200.
      look.brightness = std::max<std::uint8_t>(locator->brightness(), 0x40);  // dim panels stay readable
    }
    writePng(frame.screen, frame.path, look);
  }
  note("frame", name);
  result_.frames.push_back(std::move(frame));
}

// Call this last and only once, since it moves the result out. Expectations still pending are not
// reported, so time must have passed their deadlines first.
ScenarioResult ScenarioRun::finish() {
  result_.end = world_.now();
  result_.packets = trace_ ? trace_->packets() : world_.medium().airLog().size();
  const auto collect = [this](Board& board, const std::string& name) {
    for (const std::string& fault : board.faults()) {
      result_.faults.push_back(name + ": ");
      result_.faults.back() += fault;
    }
    if (const std::optional<std::string> why = board.stopped()) {
      result_.stopped.push_back(name + ": ");
      result_.stopped.back() += *why;
    }
  };
  for (std::size_t i = 0; i < world_.beaconCount(); ++i) {
    collect(world_.beacon(i), World::beaconName(i));
    const Rfm69SendRecord record = world_.beacon(i).sendRecord();
    // Each beacon's link is tallied towards the first locator only; without one the tally stays
    // empty.
    const Locator* locator = world_.locator();
    result_.beacons.push_back(BeaconTally{
        World::beaconName(i), record.frames, record.afterRepeatedReadings,
        locator != nullptr ? world_.medium().tally(world_.beacon(i).radio(), locator->radio()) : LinkTally{}});
  }
  for (std::size_t i = 0; i < world_.locatorCount(); ++i) {
    collect(*world_.locator(i), World::locatorName(i));
  }
  result_.trace = trace_ ? trace_->text() : std::string();
  // The move is needed because result_ is a member, which a plain return would copy.
  return std::move(result_);
}

// Judges the world as it stands at this moment: nothing returned means the check holds, otherwise
// the text says what was found instead.
std::optional<std::string> checkNow(World& world, const Check& check, const std::optional<BoardName>& board) {
  return std::visit(
      Overloaded{
          [&](const expect::Text& c) -> std::optional<std::string> {
            const bool shown = showsText(locatorOf(world, board).screen(), c.text);
            // A check may also ask for the text to be absent, so what is compared is whether it
            // shows, not the text alone.
            if (shown == c.shown) {
              return std::nullopt;
            }
            const std::string text = "\"" + shownText(c.text) + "\"";
            return shown ? "the screen shows " + text : "the screen does not show " + text;
          },
          [&](const expect::Dbm& c) -> std::optional<std::string> {
            const std::optional<int> dbm = dbmShown(locatorOf(world, board).screen());
            if (dbm && c.range.holds(*dbm)) {
              return std::nullopt;
            }
            return dbm ? "the screen shows " + std::to_string(*dbm) + " dBm, not " + rangeText(c.range)
                       : std::string("the screen shows no dBm figure");
          },
          [&](const expect::Tone& c) -> std::optional<std::string> {
            const std::optional<double> hz = locatorOf(world, board).outputs().toneHz;
            // With a range, a tone must sound and lie within it; without one, silence is what is
            // expected. Rounding happens only in the message, so 440.6 Hz is judged as it is but
            // reported as 441.
            if (c.hz ? (hz && c.hz->holds(*hz)) : !hz) {
              return std::nullopt;
            }
            return hz ? "the tone is " + std::to_string(std::lround(*hz)) + " Hz" : std::string("the piezo is silent");
          },
          [&](const expect::Led& c) -> std::optional<std::string> {
            const bool on = locatorOf(world, board).outputs().led;
            return on == c.on ? std::nullopt : std::optional<std::string>(on ? "the LED is on" : "the LED is off");
          },
          [&](const expect::Buzzer& c) -> std::optional<std::string> {
            const bool on = beaconOf(world, board).outputs().buzzer;
            return on == c.on ? std::nullopt
                              : std::optional<std::string>(on ? "the buzzer sounds" : "the buzzer is silent");
          },
          [&](const expect::NoSignal&) -> std::optional<std::string> {
            // Both signs must be missing: a dBm figure on the screen or a sounding tone is enough
            // to fail, and the screen is reported first.
            Locator& locator = locatorOf(world, board);
            if (const std::optional<int> dbm = dbmShown(locator.screen())) {
              return "the screen shows " + std::to_string(*dbm) + " dBm";
            }
            if (const std::optional<double> hz = locator.outputs().toneHz) {
              return "the tone is " + std::to_string(std::lround(*hz)) + " Hz";
            }
            return std::nullopt;
          },
          [&](const expect::Packets& c) -> std::optional<std::string> {
            const Nanos now = world.now();
            // The window looks back from now and is cut off at time zero: at 2 s with a 5 s span
            // it covers 0 to 2 s.
            const std::size_t count =
                packetsBetween(world.medium(), beaconOf(world, board).radio(), now > c.over ? now - c.over : 0, now);
            if (c.count.holds(static_cast<double>(count))) {
              return std::nullopt;
            }
            return std::to_string(count) + " packets went out, not " + rangeText(c.count);
          },
      },
      check);
}

ScenarioResult runScenario(BoardMaker& maker, const Scenario& scenario, const ScenarioSettings& settings) {
  ScenarioRun run(maker, scenario, settings);
  run.advanceTo(scenario.end());
  // Waits only for what is still open: an expectation at 4 s with a 2 s window, unmet at an end of
  // 5 s, extends the run to 6 s.
  run.advanceTo(run.settledBy());
  return run.finish();
}

}  // namespace kit
