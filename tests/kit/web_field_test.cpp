// The web field's parts apart from any browser: controls read from JSON with
// every malformed one refused, the field's pacing and its button, the broadcast
// that never waits for a reader, and the one seat for the driver.
#include <gtest/gtest.h>

#include <thread>

#include "broadcast.h"
#include "field_controls.h"
#include "watchers.h"
#include "web_field.h"
#include "world/screen_reading.h"

namespace {

using namespace kit;

// Thirty-two hex digits, the form parseControl takes for a watcher's id. No watcher ever joined
// under it, so the parsing tests show that the form alone is checked there, not who is present.
constexpr std::string_view kId = "0123456789abcdef0123456789abcdef";

// `rest` is the remaining JSON members without their braces, and must hold at least one, since the
// comma before it is written regardless.
std::string control(const std::string& rest) { return R"({"watcher": ")" + std::string(kId) + R"(", )" + rest + "}"; }

struct RefusedControl {
  std::string body;
  // A part of the expected message, looked up with find, so the wording around it may change
  // without breaking the case.
  std::string why;
};

TEST(WebControls, RefusesEveryBodyThatIsNotOneWholeControlAndSaysWhy) {
  // The scenario with mistakes must stay last: the checks after the loop take it with
  // cases.back().
  const std::vector<RefusedControl> cases{
      {"", "not JSON"},
      {R"({"watcher": )", "not JSON"},
      {"[1, 2]", "not a JSON object"},
      {R"({"control": "press"})", "\"watcher\" is missing"},
      {R"({"watcher": "../../etc", "control": "press"})", "not a watcher's id"},
      {control(R"("control": "warp")"), "unknown control \"warp\""},
      {control(R"("control": 7)"), "\"control\" must be a string"},
      {control(R"("control": "press", "hold": 9)"), "unknown field \"hold\""},
      {control(R"("control": "knob")"), "\"detents\" is missing"},
      {control(R"("control": "knob", "detents": "1")"), "must be a number"},
      {control(R"("control": "knob", "detents": 0)"), "whole number other than 0"},
      {control(R"("control": "knob", "detents": 1.5)"), "whole number other than 0"},
      {control(R"("control": "knob", "detents": 9)"), "from -8 to 8"},
      {control(R"("control": "knob", "detents": 1e999)"), "not JSON"},  // beyond a double
      {control(R"("control": "speed", "value": 100)"), "from 0.25 to 20"},
      {control(R"("control": "walkTo", "metres": -1)"), "from 0"},
      {control(R"("control": "pause", "on": 1)"), "true or false"},
      {control(R"("control": "scenario", "name": "", "text": "")"), "1 to 64 characters"},
      {control(R"("control": "scenario", "text": "0s distance 20\n2s expect colour blue\n")"),
       "the scenario has mistakes"},
  };
  for (const RefusedControl& refused : cases) {
    const auto parsed = parseControl(refused.body);
    // An assertion that ends the test, because std::get on the next line would throw if the body
    // had been accepted.
    ASSERT_TRUE(std::holds_alternative<Refusal>(parsed)) << refused.body;
    EXPECT_NE(std::get<Refusal>(parsed).message.find(refused.why), std::string::npos)
        << refused.body << " gave: " << std::get<Refusal>(parsed).message;
  }
  const auto mistaken = parseControl(cases.back().body);
  ASSERT_EQ(std::get<Refusal>(mistaken).scenarioErrors.size(), 1U);
  EXPECT_EQ(std::get<Refusal>(mistaken).scenarioErrors.front().line, 2);
}

TEST(WebControls, ReadsEachControlWithItsValues) {
  // A negative count within -8 to 8 must keep its sign on the way through.
  const auto knob = parseControl(control(R"("control": "knob", "detents": -3)"));
  ASSERT_TRUE(std::holds_alternative<Control>(knob));
  EXPECT_EQ(std::get<Control>(knob).watcher, kId);
  EXPECT_EQ(std::get<command::Knob>(std::get<Control>(knob).command).detents, -3);

  const auto run =
      parseControl(control(R"("control": "scenario", "name": "pad", "text": "0s distance 5\n1s liftoff\n")"));
  ASSERT_TRUE(std::holds_alternative<Control>(run));
  const auto& scenario = std::get<command::RunScenario>(std::get<Control>(run).command);
  EXPECT_EQ(scenario.name, "pad");
  EXPECT_EQ(scenario.scenario.steps.size(), 2U);
  // The text is kept beside the parsed steps, with its JSON escapes already turned into real line
  // breaks.
  EXPECT_EQ(scenario.text, "0s distance 5\n1s liftoff\n");

  const auto drive = parseDriveRequest(R"({"watcher": ")" + std::string(kId) + R"(", "take": false})");
  ASSERT_TRUE(std::holds_alternative<DriveRequest>(drive));
  EXPECT_FALSE(std::get<DriveRequest>(drive).take);
  // Without "take" the request is refused; it defaults neither to taking the controls nor to
  // giving them back.
  EXPECT_TRUE(std::holds_alternative<Refusal>(parseDriveRequest(R"({"watcher": ")" + std::string(kId) + R"("})")));
}

class FieldOnItsOwn : public testing::Test {
 protected:
  // Runs the field at its own speed for `wall`, in the pieces a real-time loop takes.
  void runFor(std::chrono::milliseconds wall) {
    // Whole pieces only, so the run may go past `wall`: 500 ms takes 32 pieces, which is 512 ms.
    for (auto done = std::chrono::milliseconds{0}; done < wall; done += kPiece) {
      field_.advance(kPiece);
    }
  }
  bool shows(const char* text) { return showsText(field_.snapshot().view.screen, text); }

  // Well under the 100 ms that one advance counts at most, so no time is lost between pieces.
  static constexpr std::chrono::milliseconds kPiece{16};
  // Declared before field_, which is built from it: members are initialised in the order they are
  // declared.
  HostImages images_;
  WebField field_{images_, FieldOptions{.seed = 1, .distanceM = 30.0, .speed = 1.0, .sound = false}};
};

TEST_F(FieldOnItsOwn, RunsAtItsSpeedNeverJumpsAndHoldsStillWhilePaused) {
  // Applying a speed moves no time by itself; the 50 ms advance that follows is doubled to the 100
  // ms expected.
  field_.apply(command::Speed{2.0});
  field_.advance(std::chrono::milliseconds{50});
  EXPECT_EQ(field_.now(), milliseconds(100));
  field_.advance(std::chrono::seconds{5});     // a host that stalled: the world goes on by the most it may
  EXPECT_EQ(field_.now(), milliseconds(300));  // 100 ms of the host's time at most, at twice real time
  field_.apply(command::Pause{true});
  field_.advance(std::chrono::milliseconds{50});
  EXPECT_EQ(field_.now(), milliseconds(300));
  EXPECT_TRUE(field_.snapshot().view.paused);
}

TEST_F(FieldOnItsOwn, AClickTooQuickForTheFirmwareStillOpensTheMenu) {
  // The click counts only once the main screen is up, so the test waits for it and stops here if
  // it never came.
  runFor(std::chrono::milliseconds{3000});
  ASSERT_TRUE(shows("DIGITAL")) << field_.snapshot().view.screen;
  // Pressed and let go within one piece of the field's time, as a fast click arrives.
  field_.apply(command::Button{true});
  // No advance comes between the press and the release, so the field has to keep the press back
  // for the firmware; if it only stored the latest state, the button would never seem to have
  // moved.
  field_.apply(command::Button{false});
  runFor(std::chrono::milliseconds{500});
  EXPECT_TRUE(shows("Digital menu")) << field_.snapshot().view.screen;
}

TEST_F(FieldOnItsOwn, AScenarioRunsOnAFreshWorldAndRestartGoesBackToFreePlay) {
  // Takes the clock to 512 ms first, so that a reading below 100 ms after the scenario starts can
  // only come from a new world.
  runFor(std::chrono::milliseconds{500});
  // The last line is meant to fail, so that the report holds one expectation met and one missed.
  auto parsed = parseScenario("0s distance 20\n3s expect text \"GROUND\" within 1s\n3s expect text \"LANDED\"\n");
  field_.apply(command::RunScenario{"mine", "", std::get<Scenario>(std::move(parsed))});
  EXPECT_LT(field_.now(), milliseconds(100));  // powered up afresh
  // Past the latest moment an expectation can settle: 3 s plus the 1 s of "within".
  runFor(std::chrono::milliseconds{4500});
  ASSERT_TRUE(field_.run());
  const RunReport& report = *field_.run();
  EXPECT_EQ(report.steps.size(), 3U);
  EXPECT_TRUE(report.finished);
  // Two, not three: the distance step expects nothing, so it has nothing to settle.
  ASSERT_EQ(report.settled.size(), 2U);
  for (const SettledExpectation& settled : report.settled) {
    EXPECT_EQ(settled.failure.has_value(), settled.line == 3) << "line " << settled.line;
  }

  field_.apply(command::Restart{});
  EXPECT_FALSE(field_.run());
  EXPECT_EQ(field_.now(), 0);
}

// Makes the host build's boards, and refuses a chip image as a build without one does.
class NoChipImages final : public BoardMaker {
 public:
  // Fails by throwing, as the field must catch it and carry its text into the run's error.
  BoardPtr<Beacon> beacon(const BoardSetup& setup) override {
    if (setup.firmware == Firmware::ChipImage) {
      throw std::runtime_error("no beacon image in this build");
    }
    return images.beacon(setup);
  }
  BoardPtr<Locator> locator(const BoardSetup& setup) override { return images.locator(setup); }

  HostImages images;
};

TEST(FieldOnItsOwnMaker, AScenarioWhoseBoardsCannotBeMadeLeavesTheFieldInFreePlayAndSaysWhy) {
  NoChipImages maker;
  WebField field{maker, FieldOptions{.seed = 1, .distanceM = 30.0, .speed = 1.0, .sound = false}};
  field.advance(std::chrono::milliseconds{50});
  auto parsed = parseScenario("beacon 1 firmware image\n1s expect text \"GROUND\"\n");
  // The scenario itself is sound; what fails comes later, when its boards are made.
  ASSERT_TRUE(std::holds_alternative<Scenario>(parsed));
  field.apply(command::RunScenario{"imaged", "", std::get<Scenario>(std::move(parsed))});
  // A run is reported although none of its steps could start, since it is what carries the error.
  ASSERT_TRUE(field.run());
  ASSERT_TRUE(field.run()->error);
  EXPECT_NE(field.run()->error->find("no beacon image in this build"), std::string::npos) << *field.run()->error;
  for (int i = 0; i < 35; ++i) {
    field.advance(std::chrono::milliseconds{100});  // the field goes on, and its screen with it
  }
  // 35 advances of 100 ms, the most each may count, make 3500. The 50 ms from before the scenario
  // are not in it, so free play began again from zero.
  EXPECT_EQ(field.now(), milliseconds(3500));
  EXPECT_TRUE(showsText(field.snapshot().view.screen, "DIGITAL")) << field.snapshot().view.screen;
}

TEST(FieldBroadcast, AReaderTakesTheNewestOfEachChannelAndClosingWakesItsWait) {
  Broadcast broadcast;
  // The reader's own record of what it has had from each channel; wait brings it up to date, which
  // is why the second wait finds nothing new.
  Broadcast::Seen seen{};
  broadcast.publish(Broadcast::kFrame, "frame 1");
  broadcast.publish(Broadcast::kFrame, "frame 2");
  broadcast.publish(Broadcast::kSession, "session");
  const std::vector<Broadcast::Text> texts = broadcast.wait(seen, std::chrono::milliseconds{0});
  // Three were published but two arrive: the second frame replaced the first, which no reader had
  // taken yet.
  ASSERT_EQ(texts.size(), 2U);
  EXPECT_EQ(*texts[0], "frame 2");
  EXPECT_EQ(*texts[1], "session");
  EXPECT_TRUE(broadcast.wait(seen, std::chrono::milliseconds{0}).empty());

  // A reader waiting for more is let go at once when the broadcast closes.
  std::thread reader(
      [&broadcast, seen]() mutable { EXPECT_TRUE(broadcast.wait(seen, std::chrono::hours{1}).empty()); });
  // This may happen before or after the reader starts to wait, and must end the wait in both
  // cases; otherwise the join would last up to an hour.
  broadcast.close();
  reader.join();
}

TEST(FieldWatchers, OnePageHoldsTheControlsUntilItGivesThemBackOrLeaves) {
  Watchers watchers{2};
  const std::optional<std::string> first = watchers.join();
  const std::optional<std::string> second = watchers.join();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(isWatcherId(*first));
  EXPECT_NE(*first, *second);
  EXPECT_FALSE(watchers.join());  // full

  // Well formed, but never handed out by join, so it gets an answer of its own rather than Taken.
  EXPECT_EQ(watchers.take(std::string(32, '0')), Watchers::Seat::Unknown);
  EXPECT_EQ(watchers.take(*first), Watchers::Seat::Yours);
  EXPECT_EQ(watchers.take(*second), Watchers::Seat::Taken);
  watchers.giveBack(*second);  // not its to give
  EXPECT_TRUE(watchers.drives(*first));
  watchers.giveBack(*first);
  EXPECT_EQ(watchers.take(*second), Watchers::Seat::Yours);
  EXPECT_TRUE(watchers.leave(*second));  // the driver left: the seat is free
  EXPECT_FALSE(watchers.driven());
  // Leaving returns whether the driver was the one who left; this page had already given the seat
  // back.
  EXPECT_FALSE(watchers.leave(*first));
  EXPECT_EQ(watchers.count(), 0U);
}

}  // namespace
