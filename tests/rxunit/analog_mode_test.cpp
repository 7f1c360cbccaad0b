// The analog mode with the analog receiver model: batches of readings and their
// results, the tone's limits, the gain-control output, the value on the screen,
// and the LED still flashing for radio packets.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "locator_fixture.h"

namespace test {
namespace {

using kit::LocatorBoard;

constexpr int kTop = 13;
// Rows of the analog menu, and how far from its default each option lies.
constexpr int kSound = 1;
constexpr int kSampling = 2;
constexpr int kAgc = 3;
constexpr int kMode = 4;

class AnalogModeTest : public LocatorTest {
 protected:
  void SetUp() override {
    powerUp();
    switchMode();
  }
  // The level the receiver puts out, as a function of the time since `from`.
  void levelFrom(Nanos from, std::function<std::uint16_t(Nanos)> level) {
    board.chip().setAnalogInput(
        0, [from, level = std::move(level)](Nanos now) { return level(now > from ? now - from : 0); });
  }
  // Runs until the screen shows `value` right-aligned at x 128, or `limit` passes.
  bool valueShown(const std::string& value, Nanos limit) {
    const std::string cells = std::string(4 - value.size(), ' ') + value;
    while (chip().now() < limit) {
      board.runFor(milliseconds(1));
      if (textAt(0, kTop, 6) == "ANALOG" && textRight(128, kTop, 4) == cells) {
        return true;
      }
    }
    return false;
  }
  // The first value the screen shows, read right-aligned at x 128: after a start
  // the menu stays on the screen until the first batch is done.
  std::string firstValueAfter(Nanos limit) {
    while (chip().now() < limit) {
      board.runFor(milliseconds(1));
      const std::string value = textRight(128, kTop, 4);
      // A frame on its way to the panel may show the title before the value.
      if (textAt(0, kTop, 6) == "ANALOG" && value.find('?') == std::string::npos) {
        return value.substr(value.find_first_not_of(' '));
      }
    }
    return "none";
  }
};

TEST_F(AnalogModeTest, SingleReadingsShowEveryValueAndSoundItsTone) {
  board.analog().setLevel(1900);
  EXPECT_TRUE(valueShown("1900", chip().now() + milliseconds(250))) << screen();
  EXPECT_NEAR(board.piezo().frequencyNow(), 18'000'000.0 / 9001.0, 1e-6) << "2 x (1900 - 900) Hz";
  EXPECT_EQ(chip().pinLevel(LocatorBoard::kAnalogGainControl), false) << "AGC on by default: the line low";
}

struct ToneCase {
  std::uint16_t level;
  double toneHz;  // as the piezo sounds it
};

class AnalogToneTest : public AnalogModeTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(AnalogToneTest, ToneStaysWithinItsLimits) {
  board.analog().setLevel(GetParam().level);
  EXPECT_TRUE(valueShown(std::to_string(GetParam().level), chip().now() + milliseconds(250))) << screen();
  board.runFor(milliseconds(10));
  EXPECT_NEAR(board.piezo().frequencyNow(), GetParam().toneHz, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Levels, AnalogToneTest,
                         ::testing::Values(ToneCase{0, 274.66},       // 100 Hz asked: the lowest tone
                                           ToneCase{949, 274.66},     // 98 Hz, limited to 100
                                           ToneCase{951, 274.66},     // 102 Hz, below the lowest tone
                                           ToneCase{2900, 3999.11},   // 4000 Hz
                                           ToneCase{4095, 3999.11}),  // limited to 4000
                         [](const auto& instance) { return std::to_string(instance.param.level); });

TEST_F(AnalogModeTest, MeanOfFourRoundsDown) {
  const Nanos started = editAndGoBack({{kMode, 1}});  // "Avg 4"
  // Readings come every 100 ms from the start: 1, then 2, 2, 2.
  levelFrom(started, [](Nanos t) -> std::uint16_t { return t < milliseconds(150) ? 1 : 2; });
  EXPECT_EQ(firstValueAfter(started + milliseconds(450)), "1") << "7 / 4";
}

TEST_F(AnalogModeTest, MeanOfSixtyFourFullScaleReadingsIsFullScale) {
  const Nanos started = editAndGoBack({{kSampling, -7}, {kMode, 5}});  // 1 ms, "Avg 64"
  levelFrom(started, [](Nanos) -> std::uint16_t { return 4095; });
  EXPECT_EQ(firstValueAfter(started + milliseconds(200)), "4095");
}

TEST_F(AnalogModeTest, PeakOfEightFindsTheOneFullScaleReadingAmongZerosAndANewBatchStartsAfterAStop) {
  const Nanos started = editAndGoBack({{kMode, 7}});  // "Peak 8"
  const auto thirdReadingOnly = [](Nanos t) -> std::uint16_t {
    return t > milliseconds(250) && t < milliseconds(350) ? 4095 : 0;
  };
  levelFrom(started, thirdReadingOnly);
  EXPECT_EQ(firstValueAfter(started + milliseconds(850)), "4095");
  board.runFor(milliseconds(900));
  EXPECT_EQ(textRight(128, kTop, 4), "   0") << "the next batch, all zeros";

  // Stopped in the middle of a batch that holds the peak: the start after it begins afresh.
  const Nanos batch = chip().now();
  levelFrom(batch, thirdReadingOnly);
  board.runUntil(batch + milliseconds(400));
  const Nanos restarted = editAndGoBack({});
  levelFrom(restarted, [](Nanos) -> std::uint16_t { return 0; });
  EXPECT_EQ(firstValueAfter(restarted + milliseconds(850)), "0");
}

// A peak batch smaller than the one before it looks at its own readings only.
TEST_F(AnalogModeTest, PeakOfFourAfterPeakOfSixteenForgetsTheLongerBatch) {
  const Nanos longer = editAndGoBack({{kSampling, -4}, {kMode, 8}});  // 10 ms, "Peak 16"
  levelFrom(longer, [](Nanos) -> std::uint16_t { return 4095; });
  EXPECT_EQ(firstValueAfter(longer + milliseconds(250)), "4095");
  const Nanos shorter = editAndGoBack({{kMode, -2}});  // "Peak 4"
  levelFrom(shorter, [](Nanos) -> std::uint16_t { return 7; });
  EXPECT_EQ(firstValueAfter(shorter + milliseconds(100)), "7");
}

// Each option of the Mode selector on readings every 10 ms that climb by ten:
// 1, 11, 21, ... The first value shown is the first reading, or the mean or the
// highest of the first N.
struct ModeCase {
  const char* option;
  int steps;  // from "Single"
  int readings;
  const char* shown;
};

class AnalogFilterTest : public AnalogModeTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(AnalogFilterTest, FirstValueIsTheOptionsResultOverItsBatch) {
  const Nanos started = editAndGoBack({{kSampling, -4}, {kMode, GetParam().steps}});  // 10 ms
  // Reading k comes about 10 (k + 1) ms after the start: the level halfway between.
  levelFrom(started, [](Nanos t) -> std::uint16_t {
    return t < milliseconds(5) ? 0 : static_cast<std::uint16_t>((10 * ((t - milliseconds(5)) / milliseconds(10))) + 1);
  });
  EXPECT_EQ(firstValueAfter(started + milliseconds(10) * (GetParam().readings + 2)), GetParam().shown)
      << GetParam().option;
}

INSTANTIATE_TEST_SUITE_P(Options, AnalogFilterTest,
                         ::testing::Values(ModeCase{"Single", 0, 1, "1"}, ModeCase{"Avg 4", 1, 4, "16"},
                                           ModeCase{"Avg 8", 2, 8, "36"}, ModeCase{"Avg 16", 3, 16, "76"},
                                           ModeCase{"Avg 32", 4, 32, "156"}, ModeCase{"Avg 64", 5, 64, "316"},
                                           ModeCase{"Peak 4", 6, 4, "31"}, ModeCase{"Peak 8", 7, 8, "71"},
                                           ModeCase{"Peak 16", 8, 16, "151"}, ModeCase{"Peak 32", 9, 32, "311"},
                                           ModeCase{"Peak 64", 10, 64, "631"}),
                         [](const auto& instance) {
                           std::string name = instance.param.option;
                           std::erase(name, ' ');
                           return name;
                         });

TEST_F(AnalogModeTest, SoundOffKeepsThePiezoSilent) {
  const Nanos started = editAndGoBack({{kSound, 1}});
  board.analog().setLevel(3000);
  EXPECT_TRUE(valueShown("3000", started + milliseconds(250)));
  board.runFor(milliseconds(500));
  EXPECT_TRUE(board.piezo().tonesBetween(started, chip().now()).empty());
}

TEST_F(AnalogModeTest, GainControlLineFollowsTheSettingAtStartAndKeepsItsLevelAfterTheMode) {
  EXPECT_FALSE(chip().pinLevel(LocatorBoard::kAnalogGainControl));
  EXPECT_TRUE(board.analog().agcOn());
  editAndGoBack({{kAgc, 1}});  // "Disable"
  EXPECT_TRUE(chip().pinLevel(LocatorBoard::kAnalogGainControl));
  EXPECT_FALSE(board.analog().agcOn());
  switchMode();  // to the digital mode
  board.runFor(milliseconds(500));
  EXPECT_EQ(textAt(0, kTop, 7), "DIGITAL");
  EXPECT_TRUE(chip().pinLevel(LocatorBoard::kAnalogGainControl)) << "it keeps the level";
}

TEST_F(AnalogModeTest, PacketStillFlashesTheLed) {
  const Nanos from = chip().now();
  const Nanos end = sendPacket(from + milliseconds(1), "GROUND", -67.2);
  board.runUntil(end + milliseconds(100));
  const std::vector<Span> led = highSpans(LocatorBoard::kLed, chip().now());
  ASSERT_FALSE(led.empty());
  EXPECT_GT(led.back().begin, end);
  EXPECT_LT(led.back().begin, end + milliseconds(2)) << "the analog loop polls the radio on every pass";
  EXPECT_GE(led.back().end - led.back().begin, milliseconds(50) - kTick);
  EXPECT_LT(led.back().end - led.back().begin, milliseconds(52));
}

TEST_F(AnalogModeTest, LevelFollowsTheBeaconsAnalogTransmitterOnTheAir) {
  const kit::RadioId transmitter = medium.join("analog transmitter", kit::Position{200.0, 0.0, 0.0});
  bool keyed = false;
  board.analog().listenTo(medium, board.radio().radio(),
                          kit::AnalogTransmitter{transmitter, 10.0, 433.92e6, [&keyed](Nanos) { return keyed; }});
  board.runFor(milliseconds(250));
  const std::string quiet = textRight(128, kTop, 4);
  keyed = true;
  board.runFor(milliseconds(150));
  const std::string near = textRight(128, kTop, 4);
  medium.place(transmitter, kit::Position{2000.0, 0.0, 0.0});
  board.runFor(milliseconds(150));
  const std::string far = textRight(128, kTop, 4);
  EXPECT_LT(std::stoi(quiet), std::stoi(far));
  EXPECT_LT(std::stoi(far), std::stoi(near)) << "closer is stronger";
}

}  // namespace
}  // namespace test
