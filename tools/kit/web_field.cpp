#include "web_field.h"

#include <algorithm>
#include <array>
#include <utility>

#include "world/overloaded.h"

namespace kit {

namespace {

constexpr Nanos kShortPress = milliseconds(150);  // a click, or a button let go at once: long enough to be seen
constexpr Nanos kWalk = seconds(1);               // each walk takes a second, however far

}  // namespace

WebField::WebField(BoardMaker& maker, const FieldOptions& options)
    : maker_(maker), options_(options), speed_(std::clamp(options.speed, kMinSpeed, kMaxSpeed)) {
  startFresh(std::nullopt);
}

WebField::~WebField() = default;

World& WebField::world() { return run_ ? run_->world() : *free_; }

void WebField::startFresh(std::optional<command::RunScenario> scenario) {
  // A board image holds one board at a time: the old world goes before the new one comes.
  run_.reset();
  free_.reset();
  buttonDown_ = false;
  framesSeen_ = 0;
  lastFrameEnd_ = 0;
  if (scenario) {
    RunReport report;
    report.id = ++runs_;
    report.name = scenario->name;
    report.text = scenario->text;
    for (const Step& step : scenario->scenario.steps) {
      report.steps.push_back(RunReport::StepLine{step.line, step.time, std::holds_alternative<Expectation>(step.what)});
    }
    ScenarioSettings settings;
    settings.seed = options_.seed;
    settings.trace = false;  // the field runs on for as long as it is watched
    try {
      run_ = std::make_unique<ScenarioRun>(maker_, std::move(scenario->scenario), settings);
    } catch (const std::exception& failure) {
      // A board the scenario asks for cannot be made (a chip image this build
      // lacks): the page reads why, and the field goes on in free play.
      report.error = failure.what();
    }
    report_ = std::move(report);
  }
  if (!run_) {
    free_ = std::make_unique<World>(maker_, WorldSetup{.seed = options_.seed, .distanceM = options_.distanceM});
  }
  watchFrames();
}

void WebField::watchFrames() {
  world().onQuantum([this](Nanos reached) {
    const Locator* locator = world().locator();
    if (locator != nullptr && locator->framesShown() != framesSeen_) {
      framesSeen_ = locator->framesShown();
      lastFrameEnd_ = reached;
    }
  });
}

bool WebField::pressDown() {
  Locator* locator = world().locator();
  if (locator == nullptr || buttonDown_) {
    return false;
  }
  locator->setButton(true);
  buttonDown_ = true;
  buttonDownAt_ = world().now();
  return true;
}

void WebField::releaseButton() {
  if (!buttonDown_) {
    return;
  }
  buttonDown_ = false;
  // Released on the locator there is then, which a scenario's reset may have made anew.
  world().at(std::max(world().now(), buttonDownAt_ + kShortPress), [this] {
    if (Locator* locator = world().locator(); locator != nullptr && !buttonDown_) {
      locator->setButton(false);
    }
  });
}

void WebField::apply(const FieldCommand& command) {
  std::visit(Overloaded{
                 [this](const command::Knob& c) {
                   if (Locator* locator = world().locator()) {
                     locator->turnKnob(c.detents);
                   }
                 },
                 [this](const command::Button& c) {
                   if (c.down) {
                     pressDown();  // until the page lets it go
                   } else {
                     releaseButton();
                   }
                 },
                 [this](const command::Press&) {
                   if (pressDown()) {
                     world().at(world().now() + kShortPress, [this] { releaseButton(); });
                   }
                 },
                 [this](const command::Walk& c) {
                   // From where the walk is heading, so that steps taken quickly add up.
                   world().moveTo(std::clamp(world().distanceTargetM() + c.byM, 0.0, kMaxDistanceM), kWalk);
                 },
                 [this](const command::WalkTo& c) { world().moveTo(std::clamp(c.metres, 0.0, kMaxDistanceM), kWalk); },
                 [this](const command::LiftOff& c) { world().beacon().setOnGround(!c.lifted); },
                 [this](const command::Jammer& c) {
                   if (c.on && !world().jammerDbm()) {
                     world().startJamming();
                   } else if (!c.on) {
                     world().stopJamming();
                   }
                 },
                 [this](const command::Pause& c) { paused_ = c.on; },
                 [this](const command::Speed& c) { speed_ = std::clamp(c.value, kMinSpeed, kMaxSpeed); },
                 [this](const command::Restart&) {
                   report_.reset();
                   startFresh(std::nullopt);
                 },
                 [this](const command::DriverLeft&) { releaseButton(); },
                 [this](const command::RunScenario& c) { startFresh(c); },
             },
             command);
}

void WebField::advance(std::chrono::nanoseconds wall) {
  if (paused_) {
    return;
  }
  const auto elapsed = std::min<std::chrono::nanoseconds>(wall, kMostPerAdvance);
  const Nanos target = world().now() + static_cast<Nanos>(static_cast<double>(elapsed.count()) * speed_);
  if (!run_) {
    world().runUntil(target);  // free play, or a scenario that could not start
    return;
  }
  if (report_ && report_->error) {
    run_->world().runUntil(target);  // the scenario stopped; the world goes on
    return;
  }
  try {
    run_->advanceTo(target);
  } catch (const std::exception& failure) {
    report_->error = failure.what();
  }
  if (report_->settled.size() != run_->settled().size() || report_->finished != run_->finished()) {
    report_->settled = run_->settled();
    report_->finished = run_->finished();
  }
}

FieldSnapshot WebField::snapshot() {
  World& field = world();
  FieldSnapshot shot{.time = field.now(), .framesShown = framesSeen_, .lastFrameEnd = lastFrameEnd_, .view = {}};
  FieldView& view = shot.view;
  if (const Locator* locator = field.locator()) {
    view.screen = locator->screen();
    view.brightness = locator->brightness();
    const LocatorOutputs out = locator->outputs();
    view.locatorLed = out.led;
    view.toneHz = out.toneHz;
  }
  view.buttonDown = buttonDown_;
  const BeaconOutputs beacon = field.beacon().outputs();
  view.beaconLed = beacon.led;
  view.buzzer = beacon.buzzer;
  view.analogPhase = beacon.analogData;
  view.onPad = field.beacon().onGround();
  view.distanceM = field.distanceM();
  view.heightM = field.altitudeM();
  if (!field.medium().airLog().empty()) {
    const AirLogEntry& last = field.medium().airLog().back();
    for (const std::uint8_t b : last.payload) {
      view.lastPacket += b >= 0x20U && b < 0x7FU ? static_cast<char>(b) : '?';
    }
    view.lastPacketTime = last.time;
  }
  view.jammer = field.jammerDbm().has_value();
  view.paused = paused_;
  view.speed = speed_;
  const std::array<std::pair<const char*, Board*>, 2> boards{
      {{"beacon", &field.beacon()}, {"locator", field.locator()}}};
  for (const auto& [name, board] : boards) {
    if (board != nullptr && board->stopped()) {
      view.stopped.push_back(std::string(name) + ": " + *board->stopped());
    }
  }
  return shot;
}

}  // namespace kit
