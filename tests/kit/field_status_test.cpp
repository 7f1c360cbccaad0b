// The practice field apart from its terminal: what its keys do to the kit and
// what its status lines say, on a world of both boards in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "field_status.h"
#include "speed_meter.h"
#include "world/screen_reading.h"

namespace {

using namespace kit;

class FieldKeys : public testing::Test {
 protected:
  HostImages images_;
  World world_{images_, WorldSetup{.distanceM = 30.0}};
  FieldStatus status_{world_, 1.0, false};
};

TEST_F(FieldKeys, LiftOffFliesUpAndComesDownAsTheDefaultFlightDoes) {
  world_.runFor(seconds(3));
  status_.press(FieldStatus::Key::LiftOff);
  EXPECT_FALSE(world_.beacon().onGround());
  double highest = 0.0;
  double previous = 0.0;
  bool rose = true;
  for (int tenth = 1; tenth <= 60; ++tenth) {
    world_.runFor(milliseconds(100));
    rose = rose && world_.altitudeM() > previous;
    previous = world_.altitudeM();
    highest = std::max(highest, previous);
  }
  EXPECT_TRUE(rose);
  EXPECT_DOUBLE_EQ(highest, 400.0);  // the default flight's apogee
  world_.runFor(seconds(8));
  EXPECT_GT(world_.altitudeM(), 0.0);
  EXPECT_LT(world_.altitudeM(), 400.0);
  world_.runFor(seconds(8));
  EXPECT_DOUBLE_EQ(world_.altitudeM(), 0.0);
  EXPECT_FALSE(world_.beacon().onGround()) << "the pin stays out after the landing";
}

TEST_F(FieldKeys, PuttingTheRocketBackOnThePadEndsItsFlight) {
  status_.press(FieldStatus::Key::LiftOff);
  world_.runFor(seconds(2));
  status_.press(FieldStatus::Key::LiftOff);
  EXPECT_TRUE(world_.beacon().onGround());
  EXPECT_DOUBLE_EQ(world_.altitudeM(), 0.0);
  world_.runFor(seconds(10));  // past the first flight's descent, which must not start
  EXPECT_DOUBLE_EQ(world_.altitudeM(), 0.0);
}

// A menu row is highlighted when the band behind its text is lit across the screen.
bool highlighted(const PanelPicture& picture, const char* item) {
  const std::optional<TextPlace> place = findText(picture, item);
  return place && picture.litInRow(place->baseline + 1) > PanelPicture::kWidth / 2;
}

// The kit's knob: its timer counts once per 17 contact changes, four to a detent,
// so after the first count a menu row takes four or five detents.
TEST_F(FieldKeys, TheKnobKeysTurnTheKitsKnobAboutFourDetentsToAMenuRow) {
  world_.runFor(seconds(3));
  status_.press(FieldStatus::Key::Press);
  world_.runFor(milliseconds(500));
  ASSERT_TRUE(highlighted(world_.locator()->screen(), "Receive analog")) << world_.locator()->screen();
  const auto turn = [this](int detents) {
    for (int i = 0; i < detents; ++i) {
      status_.press(FieldStatus::Key::KnobRight);
    }
    world_.runFor(milliseconds(300));
  };
  turn(1);  // the timer's first count comes at the first contact change
  EXPECT_TRUE(highlighted(world_.locator()->screen(), "Sound")) << world_.locator()->screen();
  turn(3);
  EXPECT_TRUE(highlighted(world_.locator()->screen(), "Sound")) << world_.locator()->screen();
  turn(2);
  EXPECT_TRUE(highlighted(world_.locator()->screen(), "Data blink")) << world_.locator()->screen();
  EXPECT_NE(FieldStatus::help().front().find("about 4 per menu row"), std::string::npos);
}

TEST_F(FieldKeys, StatusLinesReadWithoutStraySpaces) {
  world_.runFor(seconds(1));
  for (const std::string& line : status_.lines()) {
    EXPECT_EQ(line.find(" ,"), std::string::npos) << line;
    EXPECT_EQ(line.find("  phase"), std::string::npos) << line;
    EXPECT_NE(line.back(), ' ') << "a space at the end: '" << line << "'";
  }
  EXPECT_NE(status_.lines().front().find("tone silent, sound off"), std::string::npos) << status_.lines().front();
}

TEST_F(FieldKeys, TheWorldLineShowsTheSpeedReachedWhenItFallsShort) {
  for (int i = 0; i < 6; ++i) {
    status_.press(FieldStatus::Key::Faster);  // to x20
  }
  status_.setReachedSpeed(20.0);
  EXPECT_NE(status_.lines().back().find("x20"), std::string::npos) << status_.lines().back();
  EXPECT_EQ(status_.lines().back().find("asked"), std::string::npos) << status_.lines().back();
  status_.setReachedSpeed(3.6);
  EXPECT_NE(status_.lines().back().find("x3.6 (asked x20)"), std::string::npos) << status_.lines().back();
}

TEST(SpeedMeter, MeasuresVirtualSecondsPerWallSecondOverItsLastTwoSeconds) {
  SpeedMeter meter;
  meter.note(0.0, 0.0);
  meter.note(0.2, 4.0);
  EXPECT_FALSE(meter.reached()) << "too short to tell";
  for (int tenth = 3; tenth <= 50; ++tenth) {  // x20 at first, then x3.6 from 2 s on
    const double wall = tenth / 10.0;
    meter.note(wall, wall <= 2.0 ? wall * 20.0 : 40.0 + ((wall - 2.0) * 3.6));
  }
  ASSERT_TRUE(meter.reached());
  EXPECT_NEAR(*meter.reached(), 3.6, 0.01);
  meter.restart();
  EXPECT_FALSE(meter.reached());
}

TEST(WrappedText, BreaksAtSpacesWithinTheWidthAndCutsWordsWiderThanIt) {
  const std::vector<std::string> lines = wrappedText("The terminal is too small: it needs 80x24", 12);
  EXPECT_EQ(lines, (std::vector<std::string>{"The terminal", "is too", "small: it", "needs 80x24"}));
  EXPECT_EQ(wrappedText("abcdefgh ij", 3), (std::vector<std::string>{"abc", "def", "gh", "ij"}));
}

}  // namespace
