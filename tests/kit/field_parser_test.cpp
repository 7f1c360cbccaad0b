// The scenario language for a field of several kits: how many boards, their
// set-up, and the board each step names.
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

// Reads a whole scenario and checks each part of the result: the counts and set-up lines fill
// scenario.field, and the ten timed lines become scenario.steps in the order written. Boards are
// numbered from 1 in the text and from 0 in the result, so "beacon 2" is field.beacons[1] and
// BoardName{true, 1}, where true means a beacon and false a locator.
TEST(FieldScenario, ReadsTheFieldAndTheBoardEachStepNames) {
  const Scenario scenario = parsed(
      "seed 3\n"
      "beacons 3\n"
      "locators 2\n"
      "beacon 2 firmware image\n"
      "beacon 3 power-on 1.5s\n"
      "locator 2 firmware host\n"
      "0s beacon 2 distance 300\n"
      "0s beacon 3 bearing -45 over 2s\n"
      "1s beacon 2 liftoff\n"
      "1s locator 2 knob +1\n"
      "2s locator distance 20 over 10s\n"
      "2s radio beacon 3 dead\n"
      "3s reset locator 2\n"
      "4s beacon 3 expect packets 1..9 over 1s\n"
      "4s locator 2 expect text \"GROUND\"\n"
      "5s liftoff\n");
  // The sizes are asserted rather than expected because the lines below index both vectors without
  // a bounds check.
  ASSERT_EQ(scenario.field.beacons.size(), 3U);
  ASSERT_EQ(scenario.field.locators.size(), 2U);
  EXPECT_EQ(scenario.field.beacons[1].chipImage, true);
  EXPECT_FALSE(scenario.field.beacons[0].chipImage) << "as the kit runs it";
  EXPECT_EQ(scenario.field.beacons[2].powerOnAt, milliseconds(1500));
  EXPECT_EQ(scenario.field.locators[1].chipImage, false);
  // Sixteen lines give ten steps: the seed, the two counts and the three set-up lines have no time
  // and add none.
  ASSERT_EQ(scenario.steps.size(), 10U);
  const auto board = [&](std::size_t i) { return scenario.steps.at(i).board; };
  EXPECT_EQ(board(0), (BoardName{true, 1}));
  // A step's `what` is a variant that holds an Action, itself a variant, hence the two gets. A get
  // of the wrong alternative throws and fails the test.
  EXPECT_DOUBLE_EQ(std::get<step::Bearing>(std::get<Action>(scenario.steps[1].what)).degrees, -45.0);
  EXPECT_EQ(std::get<step::Bearing>(std::get<Action>(scenario.steps[1].what)).over, seconds(2));
  EXPECT_EQ(board(2), (BoardName{true, 1}));
  EXPECT_EQ(board(3), (BoardName{false, 1}));
  // A bare "locator" still names a board, number 0. That differs from the last step, whose board
  // stays empty.
  EXPECT_EQ(board(4), (BoardName{false, 0})) << "the first locator walks";
  // A radio or reset line names its board after the verb, so the action carries the target itself:
  // "beacon 3" gives index 2, and "locator 2" below gives index 1.
  const auto& radio = std::get<step::Radio>(std::get<Action>(scenario.steps[5].what));
  EXPECT_TRUE(radio.beacon && radio.index == 2 && radio.fault == step::RadioFault::Dead);
  const auto& reset = std::get<step::Reset>(std::get<Action>(scenario.steps[6].what));
  EXPECT_TRUE(!reset.beacon && reset.index == 1);
  EXPECT_EQ(board(7), (BoardName{true, 2}));
  EXPECT_EQ(board(8), (BoardName{false, 1}));
  EXPECT_FALSE(board(9)) << "names none: the first beacon's";
}

TEST(FieldScenario, AFileThatNamesNoBoardIsOneKit) {
  const Scenario scenario = parsed("0s distance 30\n1s liftoff\n2s expect text \"LIFT-OFF\" within 1s\n");
  EXPECT_EQ(scenario.field.beacons.size(), 1U);
  EXPECT_EQ(scenario.field.locators.size(), 1U);
  for (const Step& step : scenario.steps) {
    EXPECT_FALSE(step.board);
  }
}

// One mistaken scenario. The name becomes the end of the test's name, so it must be unique and
// made of letters, digits or underscores; the line counts from 1.
struct Misnamed {
  const char* name;
  const char* text;
  int line;
  const char* complaint;  // part of the message
};

class FieldScenarioRefuses : public testing::TestWithParam<Misnamed> {};

TEST_P(FieldScenarioRefuses, ALineWithItsNumberAndReason) {
  const auto result = parseScenario(GetParam().text);
  ASSERT_TRUE(std::holds_alternative<std::vector<ScenarioError>>(result)) << GetParam().text;
  const auto& errors = std::get<std::vector<ScenarioError>>(result);
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_EQ(errors[0].line, GetParam().line);
  EXPECT_NE(errors[0].message.find(GetParam().complaint), std::string::npos) << errors[0].message;
}

// The cases cover board numbers, counts, set-up lines, steps given to the wrong kind of board, and
// boards named inside an action. A field without counts has one beacon, so "beacon 2" is refused
// there. CountOfOneTwice shows that a written count of 1 uses up the one allowed, though it equals
// the default.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, FieldScenarioRefuses,
    testing::Values(Misnamed{"BoardBeyondOneKit", "0s beacon 2 distance 30\n", 1,
                             "the field has 1 beacon, not beacon 2"},
                    Misnamed{"BoardBeyondTheField", "beacons 3\n0s beacon 4 liftoff\n", 2, "the field has 3 beacons"},
                    Misnamed{"BoardNumberZero", "beacons 3\n0s beacon 0 liftoff\n", 2, "out of range"},
                    Misnamed{"BoardNumberInPart", "beacons 3\n0s beacon 1.5 liftoff\n", 2, "whole number"},
                    Misnamed{"SetUpBeforeItsCount", "beacon 2 firmware image\nbeacons 2\n", 1, "say how many first"},
                    Misnamed{"TooManyBeacons", "beacons 33\n", 1, "out of range"},
                    Misnamed{"TooManyLocators", "locators 9\n", 1, "out of range"},
                    Misnamed{"CountTwice", "beacons 2\nbeacons 3\n", 2, "given once"},
                    Misnamed{"CountOfOneTwice", "locators 1\nlocators 2\n", 2, "given once"},
                    Misnamed{"SetUpAfterASteps", "0s distance 3\nbeacons 2\n", 2, "before the first step"},
                    Misnamed{"FirmwareUnknown", "beacons 2\nbeacon 2 firmware rom\n", 2, "host or image"},
                    Misnamed{"SetUpUnknown", "beacons 2\nbeacon 2 colour red\n", 2, "firmware or power-on"},
                    Misnamed{"PowerOnWithoutUnit", "beacons 2\nbeacon 2 power-on 3\n", 2, "unit"},
                    Misnamed{"LocatorLiftsOff", "0s locator liftoff\n", 1, "the beacon's step"},
                    Misnamed{"BeaconTurnsTheKnob", "beacons 2\n0s beacon 2 knob +1\n", 2, "the locator's step"},
                    Misnamed{"BeaconShowsText", "0s beacon expect text \"GROUND\"\n", 1, "the locator's step"},
                    Misnamed{"LocatorCountsPackets", "0s locator expect packets 1 over 1s\n", 1, "the beacon's step"},
                    Misnamed{"BoardJams", "0s beacon jam on\n", 1, "names no board"},
                    Misnamed{"ResetBeyondTheField", "beacons 2\n0s reset beacon 3\n", 2, "not number 3"},
                    Misnamed{"RadioBeyondTheField", "0s radio locator 2 dead\n", 1, "not number 2"}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
