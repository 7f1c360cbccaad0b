// The scenario language: what each line means, and the mistakes it refuses
// with their line numbers.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "scenario_text.h"
#include "world/scenario.h"

namespace {

using vchip::milliseconds;
using vchip::seconds;
using namespace kit;

using kit_test::parsed;

// Unwraps two nested variants: the step's `what` must hold an Action, and that Action must hold
// the kind T. A step of another kind throws std::bad_variant_access and an index past the end
// throws std::out_of_range, so a misparsed line fails the test instead of being read as something
// else. The reference points into `scenario`, which must outlive it.
template <typename T>
const T& actionAt(const Scenario& scenario, std::size_t index) {
  return std::get<T>(std::get<Action>(scenario.steps.at(index).what));
}

// Goes through the Expectation to its `check` member, where the kind of expectation is held. The
// `within` window sits beside `check` in the Expectation, so tests of the window take the
// Expectation itself. Throws on a wrong kind or index, as actionAt does.
template <typename T>
const T& checkAt(const Scenario& scenario, std::size_t index) {
  return std::get<T>(std::get<Expectation>(scenario.steps.at(index).what).check);
}

TEST(ScenarioParser, ReadsEveryStepWithItsTimeAndLine) {
  const Scenario scenario = parsed(
      "# a flight\n"
      "seed 42\n"
      "\n"
      "0s distance 30            # on the pad\n"
      "2.5s liftoff\n"
      "+500ms distance 400 over 20s\n"
      "+0s height 150 over 4s\n"
      "30s pad\n"
      "30s knob -2\n"
      "31s knob +1\n"
      "32s press\n"
      "33s hold 1.5s\n"
      "40s jam on\n"
      "41s jam on -40\n"
      "42s jam off\n"
      "43s analog 0.75\n"
      "44s frame landed_far-away\n"
      "45s analog air\n");
  EXPECT_EQ(scenario.seed, 42U);
  ASSERT_EQ(scenario.steps.size(), 15U);
  EXPECT_EQ(scenario.steps[0].line, 4);
  // The step keeps its line as written, trailing comment included, although the comment plays no
  // part in what the step does.
  EXPECT_EQ(scenario.steps[0].text, "0s distance 30            # on the pad");
  // A `+` time counts from the step above: 2.5 s + 500 ms = 3000 ms. The next line's `+0s` gives
  // 3000 ms again, because the 20 s that the distance change lasts do not move the time the next
  // step counts from.
  EXPECT_EQ(scenario.steps[2].time, milliseconds(3000));
  EXPECT_EQ(scenario.steps[3].time, milliseconds(3000));
  EXPECT_DOUBLE_EQ(actionAt<step::Distance>(scenario, 0).metres, 30.0);
  // Without `over` the change has a duration of 0, that is, it happens at once.
  EXPECT_EQ(actionAt<step::Distance>(scenario, 0).over, 0U);
  EXPECT_EQ(actionAt<step::Distance>(scenario, 2).over, seconds(20));
  EXPECT_DOUBLE_EQ(actionAt<step::Height>(scenario, 3).metres, 150.0);
  // For a lift-off, as for the pad below, only the kind of step is checked, so holds_alternative
  // is enough.
  EXPECT_TRUE(std::holds_alternative<step::LiftOff>(std::get<Action>(scenario.steps[1].what)));
  EXPECT_TRUE(std::holds_alternative<step::OnPad>(std::get<Action>(scenario.steps[4].what)));
  EXPECT_EQ(actionAt<step::Knob>(scenario, 5).detents, -2);
  EXPECT_EQ(actionAt<step::Knob>(scenario, 6).detents, 1);
  // `press` and `hold` give the same kind of step. A hold of 0 marks the plain press, which is why
  // `hold 0s` is refused further down.
  EXPECT_EQ(actionAt<step::Press>(scenario, 7).hold, 0U);
  EXPECT_EQ(actionAt<step::Press>(scenario, 8).hold, milliseconds(1500));
  EXPECT_TRUE(actionAt<step::Jam>(scenario, 9).on);
  // The level is optional: a bare `jam on` leaves it empty. The next check compares the optional
  // itself with -40.0, so an empty one would fail there rather than be dereferenced.
  EXPECT_FALSE(actionAt<step::Jam>(scenario, 9).levelDbm);
  EXPECT_EQ(actionAt<step::Jam>(scenario, 10).levelDbm, -40.0);
  EXPECT_FALSE(actionAt<step::Jam>(scenario, 11).on);
  EXPECT_EQ(actionAt<step::Analog>(scenario, 12).level, 0.75);
  // `analog air` leaves the level empty, where `analog 0.75` sets it. Empty is therefore different
  // from a level of 0.
  EXPECT_FALSE(actionAt<step::Analog>(scenario, 14).level);
  EXPECT_EQ(actionAt<step::Frame>(scenario, 13).name, "landed_far-away");
  // The end is the time of the last step here, as the longest change started earlier is over by 3
  // s + 20 s = 23 s.
  EXPECT_EQ(scenario.end(), seconds(45));
}

// One line for each form of expectation, all at 1 s: equal times on successive lines are accepted,
// since time may stand still but not go back. With no comment or seed line, step i is on line i +
// 1.
TEST(ScenarioParser, ReadsEveryExpectation) {
  const Scenario scenario = parsed(
      "1s expect text \"GROUND\" within 2s\n"
      "1s expect no text \"NO SIG\"\n"
      "1s expect text \"say \\\"hi\\\" a\\\\b # not a comment\"\n"
      "1s expect dbm -90..-60\n"
      "1s expect tone 800..1000.5\n"
      "1s expect tone off within 600ms\n"
      "1s expect led on\n"
      "1s expect buzzer off\n"
      "1s expect nosignal\n"
      "1s expect packets 10..20 over 2s\n"
      "1s expect packets 0 over 1s\n");
  ASSERT_EQ(scenario.steps.size(), 11U);
  EXPECT_EQ(checkAt<expect::Text>(scenario, 0).text, "GROUND");
  EXPECT_EQ(std::get<Expectation>(scenario.steps[0].what).within, seconds(2));
  // `no` is kept as a flag on the same Text check, not as a separate kind.
  EXPECT_FALSE(checkAt<expect::Text>(scenario, 1).shown);
  // Without `within` the window is 0: the expectation has to hold at its own time.
  EXPECT_EQ(std::get<Expectation>(scenario.steps[1].what).within, 0U);
  EXPECT_EQ(checkAt<expect::Text>(scenario, 2).text, "say \"hi\" a\\b # not a comment");
  EXPECT_DOUBLE_EQ(checkAt<expect::Dbm>(scenario, 3).range.low, -90.0);
  EXPECT_DOUBLE_EQ(checkAt<expect::Dbm>(scenario, 3).range.high, -60.0);
  EXPECT_DOUBLE_EQ(checkAt<expect::Tone>(scenario, 4).hz->high, 1000.5);
  // `tone off` is a Tone check with an empty range, so `hz` must be tested before it is
  // dereferenced.
  EXPECT_FALSE(checkAt<expect::Tone>(scenario, 5).hz);
  EXPECT_TRUE(checkAt<expect::Led>(scenario, 6).on);
  EXPECT_FALSE(checkAt<expect::Buzzer>(scenario, 7).on);
  EXPECT_TRUE(std::holds_alternative<expect::NoSignal>(std::get<Expectation>(scenario.steps[8].what).check));
  EXPECT_DOUBLE_EQ(checkAt<expect::Packets>(scenario, 9).count.high, 20.0);
  EXPECT_EQ(checkAt<expect::Packets>(scenario, 9).over, seconds(2));
  // A single number is accepted in place of a range.
  EXPECT_DOUBLE_EQ(checkAt<expect::Packets>(scenario, 10).count.low, 0.0);
}

// One bad line and what its refusal must say. The name becomes part of the test's name, so it has
// to be unique in the list and made of letters and digits.
struct Malformed {
  const char* name;
  const char* line;
  const char* complaint;  // part of the message
};

class ScenarioParserRefuses : public testing::TestWithParam<Malformed> {};

TEST_P(ScenarioParserRefuses, ALineWithItsNumberAndReason) {
  // The bad line comes third, after two good ones.
  const std::string text = "0s distance 10\n1s liftoff\n" + std::string(GetParam().line) + "\n";
  const auto result = parseScenario(text);
  ASSERT_TRUE(std::holds_alternative<std::vector<ScenarioError>>(result)) << GetParam().line;
  const auto& errors = std::get<std::vector<ScenarioError>>(result);
  // Exactly one error: the good lines must cause none, and one mistake must not be reported twice.
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_EQ(errors[0].line, 3);
  EXPECT_NE(errors[0].message.find(GetParam().complaint), std::string::npos) << errors[0].message;
}

// Apart from the rows about time and the seed, each line starts at 2 s, after the 1 s of the line
// before it, so that its time is valid and the complaint can only be about the rest.
INSTANTIATE_TEST_SUITE_P(Mistakes, ScenarioParserRefuses,
                         testing::Values(Malformed{"UnknownCommand", "2s jump", "unknown command 'jump'"},
                                         Malformed{"TimeWithoutUnit", "2 liftoff", "unit"},
                                         Malformed{"TimeGoingBack", "0.5s liftoff", "before the line above"},
                                         Malformed{"TimeTooLate", "99999999s pad", "out of range"},
                                         Malformed{"DistanceMissing", "2s distance", "missing metres"},
                                         Malformed{"DistanceNotANumber", "2s distance far", "must be a number"},
                                         Malformed{"DistanceNegative", "2s distance -5", "out of range"},
                                         Malformed{"OverWithoutTime", "2s distance 10 over", "missing a time"},
                                         Malformed{"WordLeftOver", "2s distance 10 sideways", "unexpected 'sideways'"},
                                         Malformed{"KnobStill", "2s knob 0", "whole detents"},
                                         Malformed{"KnobPartDetent", "2s knob 1.5", "whole detents"},
                                         Malformed{"KnobTooFar", "2s knob +500", "out of range"},
                                         Malformed{"HoldOfNothing", "2s hold 0s", "longer than 0"},
                                         Malformed{"JammerMaybe", "2s jam maybe", "on or off"},
                                         Malformed{"AnalogAboveFullScale", "2s analog 1.5", "out of range"},
                                         Malformed{"FrameNameWithPath", "2s frame ../escape", "letters, digits"},
                                         Malformed{"TextWithoutQuotes", "2s expect text GROUND", "double quotes"},
                                         Malformed{"TextNotClosed", "2s expect text \"GROUND", "not closed"},
                                         Malformed{"RangeBackwards", "2s expect dbm -60..-90", "runs backwards"},
                                         Malformed{"PacketsWithoutTime", "2s expect packets 5..10", "over a time"},
                                         Malformed{"UnknownExpectation", "2s expect smoke", "unknown expectation"},
                                         Malformed{"LedDim", "2s expect led dim", "on or off"},
                                         Malformed{"SeedAfterSteps", "seed 3", "once, before the first step"},
                                         Malformed{"WithinWithoutTime", "2s expect text \"x\" within",
                                                   "missing a time"},
                                         Malformed{"RadioOfNoBoard", "2s radio ground dead", "beacon or the locator"},
                                         Malformed{"RadioFaultUnknown", "2s radio beacon slow", "no-packet-sent"},
                                         Malformed{"DisplayOtherFault", "2s display crack 1s", "can only stall"},
                                         Malformed{"StallOfNothing", "2s display stall 0ms", "longer than 0"},
                                         Malformed{"ResetOfNoBoard", "2s reset all", "beacon or the locator"},
                                         Malformed{"StrayOfOtherKind", "2s stray noise", "another sync word"}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Whole files: what a person's editor or a mistake leaves in them. Each is refused
// with the line it names and a message that says what is wrong in one short line
// of plain text, or (line 0) read as meant.
struct FileCase {
  const char* name;
  // A std::string rather than a pointer, because some rows build their text at run time, up to
  // 100,000 digits.
  std::string text;
  int line;               // of the first mistake; 0: the file is read
  const char* complaint;  // part of the message
};

class ScenarioFile : public testing::TestWithParam<FileCase> {};

// Only the first error is checked, since a file may hold more than one mistake. The limits on
// length and on control bytes matter because messages quote the file's own words, which may be
// huge or hold terminal escapes.
TEST_P(ScenarioFile, IsRefusedAtItsLineWithAPlainShortMessageOrRead) {
  const FileCase& file = GetParam();
  const auto result = parseScenario(file.text);
  if (file.line == 0) {
    const auto* scenario = std::get_if<Scenario>(&result);
    // The message after << is evaluated only when the assertion fails, and then the result does
    // hold errors, so the std::get is valid.
    ASSERT_NE(scenario, nullptr) << std::get<std::vector<ScenarioError>>(result).front().message;
    EXPECT_FALSE(scenario->steps.empty());
    return;
  }
  ASSERT_TRUE(std::holds_alternative<std::vector<ScenarioError>>(result));
  const ScenarioError& first = std::get<std::vector<ScenarioError>>(result).front();
  EXPECT_EQ(first.line, file.line) << first.message;
  EXPECT_NE(first.message.find(file.complaint), std::string::npos) << first.message;
  EXPECT_LE(first.message.size(), 120U) << first.message;
  for (const char c : first.message) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the comparison below. As
    // unsigned they pass, so only control bytes and DEL are caught.
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20U && byte != 0x7FU) << "a raw control byte in: " << first.message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScenarioFile,
    testing::Values(FileCase{"ByteOrderMarkAtTheStart",
                             "\xEF\xBB\xBF"
                             "0s distance 10\n1s liftoff\n",
                             0, ""},
                    FileCase{"SeedAboveTwoToTheFiftyThreeReadExactly", "seed 9007199254740993\n0s pad\n", 0, ""},
                    FileCase{"Empty", "", 1, "no steps"},
                    FileCase{"OnlyCommentsAndASeed", "# nothing yet\nseed 4\n\n", 1, "no steps"},
                    FileCase{"ControlBytesEscaped", "0s dist\x01\x1b[2J\n", 1, "\\x01\\x1b[2J"},
                    FileCase{"BrokenUtf8Escaped", "0s \xff\xfeoops\n", 1, "\\xff\\xfeoops"},
                    FileCase{"LongNumberCut", "0s distance " + std::string(100'000, '9') + "\n", 1, "(100000 bytes)"},
                    FileCase{"LongCommandCut", "0s " + std::string(5'000, 'x') + "\n", 1, "(5000 bytes)"},
                    FileCase{"KnobByNothing", "0s knob +0\n", 1, "0 detents does nothing"},
                    FileCase{"KnobBothWays", "0s knob +-1\n", 1, "such as +1 or -2"},
                    FileCase{"SeedWithAFraction", "seed 1.5\n0s pad\n", 1, "one whole number"},
                    FileCase{"SeedTooLargeToHold", "seed 99999999999999999999\n0s pad\n", 1, "one whole number"},
                    FileCase{"SeedNotANumber", "seed nan\n0s pad\n", 1, "one whole number"},
                    FileCase{"NumberNotFinite", "0s distance inf\n", 1, "must be a number"},
                    FileCase{"FrameNameTwice", "1s frame pad\n2s frame landed\n3s frame pad\n", 3, "already on line 1"},
                    FileCase{"TimeBackAfterALineWithAMistake", "5s pad\n10s fly\n7s pad\n", 2, "unknown command"},
                    FileCase{"PastADayInAFewLines", "+86400s press\n+86400s press\n+86400s press\n", 2, "past a day"},
                    FileCase{"WindowPastADay", "86000s expect led on within 1000s\n", 1, "past a day"}),
    [](const auto& instance) { return std::string(instance.param.name); });

// 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold: parsed through one,
// it would come back as 9007199254740992. 18446744073709551615 is 2^64 - 1, the largest seed that
// 64 bits hold.
TEST(ScenarioParser, ReadsASeedAsAWholeNumberWithoutRoundingIt) {
  EXPECT_EQ(parsed("seed 9007199254740993\n0s pad\n").seed, 9007199254740993U);
  EXPECT_EQ(parsed("seed 18446744073709551615\n0s pad\n").seed, 18446744073709551615U);
}

// The time of a refused line still counts. `10s fly` is an unknown command, yet `7s pad` is
// measured against its 10 s. Measured against the last good line, at 5 s, it would pass and the
// second mistake would stay hidden until the first was mended.
TEST(ScenarioParser, ATimeThatGoesBackIsReportedAfterALineWithAMistake) {
  const auto result = parseScenario("5s pad\n10s fly\n7s pad\n");
  ASSERT_TRUE(std::holds_alternative<std::vector<ScenarioError>>(result));
  const auto& errors = std::get<std::vector<ScenarioError>>(result);
  ASSERT_EQ(errors.size(), 2U);
  EXPECT_EQ(errors[1].line, 3);
  EXPECT_NE(errors[1].message.find("before the line above"), std::string::npos) << errors[1].message;
}

// Each fault step names its board or kind by a word that the parser turns into a flag: `beacon` is
// true and `locator` false, `crc` is true and `sync` false. Both values of each flag are read
// here, so a flag stuck at one value would show.
TEST(ScenarioParser, ReadsEveryFaultStep) {
  const Scenario scenario = parsed(
      "1s radio beacon dead\n"
      "2s radio locator no-mode-ready\n"
      "3s radio beacon no-packet-sent\n"
      "4s radio locator ok\n"
      "5s display stall 1.2s\n"
      "6s reset beacon\n"
      "7s reset locator\n"
      "8s stray crc\n"
      "9s stray sync\n");
  ASSERT_EQ(scenario.steps.size(), 9U);
  const auto radio = [&](std::size_t i) { return actionAt<step::Radio>(scenario, i); };
  EXPECT_TRUE(radio(0).beacon && radio(0).fault == step::RadioFault::Dead);
  EXPECT_TRUE(!radio(1).beacon && radio(1).fault == step::RadioFault::NoModeReady);
  EXPECT_TRUE(radio(2).beacon && radio(2).fault == step::RadioFault::NoPacketSent);
  // `ok` is a fault value like the others, so the step that ends a radio's fault has the same form
  // as the one that starts it.
  EXPECT_TRUE(!radio(3).beacon && radio(3).fault == step::RadioFault::Ok);
  EXPECT_EQ(actionAt<step::DisplayStall>(scenario, 4).duration, milliseconds(1200));
  EXPECT_TRUE(actionAt<step::Reset>(scenario, 5).beacon);
  EXPECT_FALSE(actionAt<step::Reset>(scenario, 6).beacon);
  EXPECT_TRUE(actionAt<step::StrayFrame>(scenario, 7).corruptCrc);
  EXPECT_FALSE(actionAt<step::StrayFrame>(scenario, 8).corruptCrc);
}

TEST(ScenarioParser, ReportsEveryMistakeAndNoScenario) {
  const auto result = parseScenario("seed x\n0s distance 1\n1s fly\n2s knob\n");
  ASSERT_TRUE(std::holds_alternative<std::vector<ScenarioError>>(result));
  const auto& errors = std::get<std::vector<ScenarioError>>(result);
  ASSERT_EQ(errors.size(), 3U);
  EXPECT_EQ(errors[0].line, 1);
  EXPECT_EQ(errors[1].line, 3);
  EXPECT_EQ(errors[2].line, 4);
}

}  // namespace
