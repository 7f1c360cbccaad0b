// Scenarios run headless: the same run twice gives the same trace; a wrong
// expectation fails with its line and the screen, whatever kind it is; a
// malformed file runs nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "headless.h"
#include "shell_command.h"
#include "world/board_images.h"
#include "world/scenario_run.h"

namespace {

using namespace kit;

// A flight that touches the radio, the screen, the button, the jammer and the analog receiver, so
// that its trace has entries of many kinds. `+0s distance` starts at 3.2 s together with the
// lift-off. The last expectation has no `within`, so ANALOG must be on the screen at 6 s, half a
// second after the analog level is set.
constexpr const char* kShortFlight =
    "0s distance 40\n"
    "3s expect text \"GROUND\" within 1s\n"
    "3.2s liftoff\n"
    "+0s distance 200 over 1s\n"
    "3.5s expect text \"LIFT-OFF\" within 1s\n"
    "4s press\n"
    "4.5s expect text \"Digital menu\" within 1s\n"
    "4.6s press\n"
    "4.8s jam on\n"
    "5.5s jam off\n"
    "5.5s analog 0.25\n"
    "6s expect text \"ANALOG\"\n";

// For texts known to be well formed: on a malformed one the get throws std::bad_variant_access and
// the test fails without showing the parser's message.
Scenario scenarioOf(const std::string& text) { return std::get<Scenario>(parseScenario(text)); }

// The same images serve all the runs, so equal traces also show that one run leaves nothing behind
// for the next.
TEST(ScenarioRun, TheSameScenarioAndSeedGiveTheSameTraceLineForLine) {
  HostImages images;
  const ScenarioResult first = runScenario(images, scenarioOf(kShortFlight), ScenarioSettings{});
  const ScenarioResult second = runScenario(images, scenarioOf(kShortFlight), ScenarioSettings{});
  EXPECT_TRUE(first.passed());
  // These are the four `expect` lines of kShortFlight: GROUND, LIFT-OFF, Digital menu and ANALOG.
  EXPECT_EQ(first.expectationsMet, 4);
  // Without this check two empty or nearly empty traces would pass as equal.
  for (const char* kind : {" air ", " screen ", " tone ", " pin ", " step ", " expect "}) {
    EXPECT_NE(first.trace.find(kind), std::string::npos) << kind;
  }
  EXPECT_EQ(first.trace, second.trace);

  ScenarioSettings otherSeed;
  otherSeed.seed = 2;  // other fading: other strengths, other screens
  EXPECT_NE(runScenario(images, scenarioOf(kShortFlight), otherSeed).trace, first.trace);
}

// A look at the screen while a frame is on its way to the panel must not see the
// upper rows of the new frame over the lower rows of the old one: checks read the
// frame the last transfer finished. A thousand checks a millisecond apart land in
// every part of the transfer.
TEST(ScenarioRun, ChecksCloseTogetherReadWholeFramesNeverOneHalfSent) {
  std::string text = "0s distance 20\n";
  for (int ms = 3000; ms < 4000; ++ms) {
    text += std::to_string(ms) + "ms expect dbm -130..0\n";
  }
  HostImages images;
  const ScenarioResult result = runScenario(images, scenarioOf(text), ScenarioSettings{});
  EXPECT_EQ(result.expectationsMet, 1000);
  ASSERT_TRUE(result.failures.empty()) << result.failures.size() << " failed, the first at line "
                                       << result.failures.front().line << ": " << result.failures.front().message
                                       << result.failures.front().screen;
}

// A front end advances a run in small pieces of its own choosing: the run takes
// the same steps at the same times, and tells each expectation's line as it settles.
TEST(ScenarioRun, RunInPiecesItTakesTheSameStepsAndSettlesEachExpectationByItsLine) {
  HostImages images;
  const Scenario scenario = scenarioOf(std::string(kShortFlight) + "6.5s expect text \"LANDED\" within 100ms\n");
  const ScenarioResult whole = runScenario(images, scenario, ScenarioSettings{});

  ScenarioRun run(images, scenario, ScenarioSettings{});
  for (Nanos time = 0; !run.finished(); time += milliseconds(37)) {
    run.advanceTo(time);
  }
  ASSERT_EQ(run.settled().size(), 5U);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_FALSE(run.settled()[i].failure) << "line " << run.settled()[i].line;
  }
  EXPECT_EQ(run.settled()[0].line, 2);
  EXPECT_EQ(run.settled()[4].line, 13);
  EXPECT_EQ(run.settled()[4].time, seconds(6) + milliseconds(600));
  EXPECT_EQ(run.settled()[4].failure, "the screen does not show \"LANDED\"");
  const Nanos end = run.world().now();
  const ScenarioResult pieces = run.finish();
  // Past its last window the run went on to the next piece's end: the same trace up to there.
  EXPECT_EQ(pieces.trace.substr(0, whole.trace.size()), whole.trace);
  EXPECT_GE(end, whole.end);
}

// Gives each test its own directory, images and output streams. The destructor deletes the
// directory, so copying and moving are ruled out: a second object would delete it from under the
// first.
class HeadlessRun : public testing::Test {
 public:
  HeadlessRun(const HeadlessRun&) = delete;
  HeadlessRun& operator=(const HeadlessRun&) = delete;
  HeadlessRun(HeadlessRun&&) = delete;
  HeadlessRun& operator=(HeadlessRun&&) = delete;
  ~HeadlessRun() override { std::filesystem::remove_all(dir_); }

 protected:
  // Naming the directory after the running test keeps tests apart when they run at the same time.
  // GoogleTest has set the current test before it constructs the fixture, so the pointer is valid
  // here.
  HeadlessRun() : dir_(kit_test::scratchDirectory(testing::UnitTest::GetInstance()->current_test_info()->name())) {}

  // Writes the scenario to flight.txt, the name the error messages carry, and returns the status
  // of runHeadless: 0 when all expectations are met, 1 when one fails, 2 when the file is
  // malformed. Other options have to be set before the call.
  int run(const std::string& scenario) {
    options_.scenario = dir_ / "flight.txt";
    std::ofstream(options_.scenario) << scenario;
    options_.framesDir = dir_ / "frames";
    return runHeadless(images_, options_, out_, err_);
  }

  std::filesystem::path dir_;
  HostImages images_;
  HeadlessOptions options_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(HeadlessRun, AWrongExpectationFailsWithItsLineAndTheScreen) {
  EXPECT_EQ(run("0s distance 40\n"
                "3s expect text \"GROUND\" within 1s\n"
                "3.5s expect text \"LANDED\"\n"
                "4s frame after\n"),
            1);
  const std::string err = err_.str();
  // The message gives file and line, then the simulated time with six decimals, then the line as
  // written.
  EXPECT_NE(err.find("flight.txt:3: at 3.500000 s: 3.5s expect text \"LANDED\""), std::string::npos) << err;
  EXPECT_NE(err.find("the screen does not show \"LANDED\""), std::string::npos) << err;
  // The screen as text art: 64 rows of 128 pixels, "GROUND" among them.
  EXPECT_NE(err.find(std::string(128, '.')), std::string::npos) << err;
  // Lit pixels are drawn as '#', so the picture is not just dark rows.
  EXPECT_NE(err.find('#'), std::string::npos);
  EXPECT_NE(out_.str().find("expectations: 1 met, 1 failed"), std::string::npos) << out_.str();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "frames" / "after.png"));  // the run goes on to its end
}

// One expectation that does not hold, after one that does: the beacon 30 m away
// sends in its digital phase (0 to 5 s: a figure, its tone, its packets) and is
// silent in its analog phase (5 to 10 s: NO SIG, no tone, no LED).
struct FailingExpectation {
  const char* name;
  const char* line;
  const char* judgedAt;  // seconds, as the failure gives them
  const char* message;   // a regular expression for the whole reason
};

class HeadlessRunOfAFailingExpectation : public HeadlessRun, public testing::WithParamInterface<FailingExpectation> {};

TEST_P(HeadlessRunOfAFailingExpectation, FailsWithItsLineTimeAndReason) {
  const FailingExpectation& c = GetParam();
  EXPECT_EQ(run(std::string("0s distance 30\n3s expect text \"GROUND\" within 1s\n") + c.line + "\n"), 1);
  const std::string err = err_.str();
  const std::string head = std::string("flight.txt:3: at ") + c.judgedAt + " s: " + c.line + "\n  ";
  const std::size_t at = err.find(head);
  ASSERT_NE(at, std::string::npos) << err;
  const std::size_t from = at + head.size();
  const std::string reason = err.substr(from, err.find('\n', from) - from);
  EXPECT_THAT(reason, testing::MatchesRegex(c.message));
  EXPECT_NE(out_.str().find("expectations: 1 met, 1 failed"), std::string::npos) << out_.str();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HeadlessRunOfAFailingExpectation,
    testing::Values(
        FailingExpectation{"WrongText", "3.5s expect text \"LIFT-OFF\"", "3.500000",
                           "the screen does not show \"LIFT-OFF\""},
        FailingExpectation{"TextThatMustNotShow", "3.5s expect no text \"GROUND\"", "3.500000",
                           "the screen shows \"GROUND\""},
        FailingExpectation{"WrongDbm", "3.5s expect dbm -20..-10", "3.500000",
                           "the screen shows -[0-9]+ dBm, not -20\\.\\.-10"},
        FailingExpectation{"DbmWithNoFigure", "7s expect dbm -130..0", "7.000000", "the screen shows no dBm figure"},
        FailingExpectation{"WrongTone", "3.5s expect tone 5000..6000", "3.500000", "the tone is [0-9]+ Hz"},
        FailingExpectation{"ToneWhileSilent", "7s expect tone 100..5000", "7.000000", "the piezo is silent"},
        FailingExpectation{"SilenceWhileATone", "3.5s expect tone off", "3.500000", "the tone is [0-9]+ Hz"},
        FailingExpectation{"WrongPacketCount", "3.5s expect packets 0..5 over 1s", "3.500000",
                           "[0-9]+ packets went out, not 0\\.\\.5"},
        FailingExpectation{"LedOff", "7s expect led on", "7.000000", "the LED is off"},
        FailingExpectation{"BuzzerSilent", "3.5s expect buzzer on", "3.500000", "the buzzer is silent"},
        FailingExpectation{"NoSignalWhileAFigureShows", "3.5s expect nosignal", "3.500000",
                           "the screen shows -[0-9]+ dBm"},
        // The last line's window closes after every step: it is judged all the same.
        FailingExpectation{"OpenAtTheEnd", "3.5s expect text \"LANDED\" within 2s", "5.500000",
                           "the screen does not show \"LANDED\""}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(HeadlessRun, AMalformedScenarioIsRefusedWithItsLineNumbersAndNothingRuns) {
  EXPECT_EQ(run("0s distance 40\n"
                "1s frame start\n"
                "2s fly away\n"
                "3s expect tone loud\n"),
            2);
  const std::string err = err_.str();
  EXPECT_NE(err.find("flight.txt:3: unknown command 'fly'"), std::string::npos) << err;
  EXPECT_NE(err.find("flight.txt:4: tone must be a number, not 'loud'"), std::string::npos) << err;
  EXPECT_NE(err.find("was not run"), std::string::npos);
  EXPECT_TRUE(out_.str().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "frames"));
}

TEST_F(HeadlessRun, WritesItsFramesSummaryAndTrace) {
  // Set before run(), which fills in only the scenario and the frames directory and leaves the
  // other options alone.
  options_.traceFile = dir_ / "trace.txt";
  EXPECT_EQ(run("0s distance 40\n3s expect text \"GROUND\" within 1s\n3.5s frame pad\n"), 0) << err_.str();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "frames" / "pad.png"));
  std::ifstream summary(dir_ / "frames" / "summary.txt");
  std::stringstream text;
  text << summary.rdbuf();
  EXPECT_NE(text.str().find("frame pad"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("expectations: 1 met, 0 failed"), std::string::npos) << text.str();
  EXPECT_TRUE(std::filesystem::file_size(dir_ / "trace.txt") > 0U);
}

}  // namespace
