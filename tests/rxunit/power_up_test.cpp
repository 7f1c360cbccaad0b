// The locator booted on its board: the power-up sequence, a button held through
// it, and a board whose set-up fails.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "art/picture_art.h"
#include "locator_fixture.h"

namespace test {
namespace {

using kit::LocatorBoard;

// Each build of the firmware: the host build and the chip image.
class PowerUpTest : public LocatorTest, public ::testing::WithParamInterface<Build> {
 protected:
  PowerUpTest() : LocatorTest(GetParam()) {}
};

TEST_P(PowerUpTest, ShowsTheTitleBeepsThenBlanksAndEntersTheDigitalMode) {
  std::ifstream art{KIT_SOURCE_DIR "/rxunit/art/TitleLogo.txt"};
  ASSERT_TRUE(art);
  const kit::PanelPicture title = kit::PanelPicture::fromRows(kit::art::readPictureArt(art).rows);

  board.runUntil(milliseconds(300));
  EXPECT_EQ(screen(), title) << "the title picture";
  board.runUntil(milliseconds(2000));
  EXPECT_EQ(screen(), title) << "still the title";
  powerUp();
  const Nanos end = chip().now();

  const std::vector<Span> led = highSpans(LocatorBoard::kLed, end);
  ASSERT_EQ(led.size(), 1U) << "lit once, through the sequence";
  // The timer starts on the set-up's period, preloaded: the pitch changes at its end.
  const std::vector<kit::ToneSpan> tones = board.piezo().tonesBetween(0, end);
  ASSERT_EQ(tones.size(), 2U);
  EXPECT_EQ(tones[0].end, tones[1].begin);
  EXPECT_LT(*tones[0].end - tones[0].begin, milliseconds(2)) << "one period of 36001 counts";
  EXPECT_NEAR(tones[1].frequencyHz, 999.94, 0.01);
  const Nanos beep = *tones[1].end - tones[0].begin;
  EXPECT_GE(beep, milliseconds(250));
  EXPECT_LT(beep, milliseconds(252));
  EXPECT_GE(tones[0].begin, led[0].begin);
  // 1750 ms of title after the beep, then the blank frame and the LED off.
  EXPECT_GE(led[0].end - *tones[1].end, milliseconds(1750));
  EXPECT_LT(led[0].end - *tones[1].end, milliseconds(1775));
  EXPECT_GE(led[0].end - led[0].begin, milliseconds(2000));

  EXPECT_TRUE(runUntilText(0, 13, "DIGITAL", end + milliseconds(100)));
  EXPECT_TRUE(runUntilText(127 - 48, 13, "NO SIG", chip().now() + milliseconds(300))) << "no packet yet";
}

INSTANTIATE_TEST_SUITE_P(Builds, PowerUpTest, ::testing::Values(Build::HostBuild, Build::ChipImage),
                         [](const auto& instance) { return std::string(buildName(instance.param)); });

TEST_F(LocatorTest, ButtonHeldThroughPowerUpOpensTheDigitalMenuOnceReleased) {
  const Nanos release = milliseconds(3000);
  board.button().hold(0, release);
  board.runUntil(release - milliseconds(10));
  EXPECT_EQ(screen(), kit::PanelPicture{}) << "blank: no pass of the mode runs while the button is held";
  board.runUntil(release + milliseconds(100));
  EXPECT_EQ(textAt(0, 12, 12), "Digital menu") << screen();
}

class FailingSetUp : public LocatorTest {
 protected:
  FailingSetUp() : LocatorTest(kit::LocatorBoardOptions{.crystalFitted = false}) {}
  void TearDown() override {}  // the failed oscillator start is what it is about
};

TEST_F(FailingSetUp, MissingCrystalStopsTheFirmwareBeforeTheDisplayEverLights) {
  board.runUntil(seconds(3));
  EXPECT_TRUE(chip().halted()) << "stopped in _Error_Handler, seen as a stop, not a hang";
  EXPECT_EQ(board.panel().commandBytes() + board.panel().dataBytes(), 0U) << "the display was never set up";
  EXPECT_FALSE(board.panel().controller().registers().displayOn);
  EXPECT_TRUE(chip().gpio().historyOf(LocatorBoard::kLed).empty()) << "the LED never lit";
}

}  // namespace
}  // namespace test
