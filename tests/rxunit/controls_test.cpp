// The encoder, button and piezo modules on the locator board's own set-up, driven
// through the encoder, button and piezo models: the knob's quadrature edges counted
// by the virtual TIM4, the button's level on PB5, the tone heard on PA15.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "boards/locator_board.h"
#include "encoder.h"
#include "main.h"
#include "piezo.h"

namespace test {
namespace {

using vchip::milliseconds;
using vchip::Nanos;

class ControlsTest : public ::testing::Test {
 protected:
  ControlsTest() : board(medium, kit::LocatorBoardOptions{.bootFirmware = false}) {}

  void SetUp() override {
    ASSERT_EQ(HAL_Init(), HAL_OK);
    SystemClock_Config();
    MX_GPIO_Init();
    MX_TIM4_Init();
    MX_TIM2_Init();
  }

  void TearDown() override { EXPECT_TRUE(chip().diagnostics().empty()) << chip().diagnostics().text(); }

  vchip::Mcu& chip() { return board.chip(); }
  // Contact changes of the knob, positive clockwise, 1 ms apart; then idles past them.
  void move(int edges) {
    const Nanos end = board.encoder().step(chip().now(), edges, kit::EncoderTurn{});
    chip().idleUntil(end + milliseconds(1));
  }
  void turn(int detents, kit::EncoderTurn how = {}) {
    how.detents = detents;
    chip().idleUntil(board.encoder().turn(chip().now(), how) + milliseconds(1));
  }

  kit::RadioMedium medium;
  kit::LocatorBoard board;
};

TEST_F(ControlsTest, FirstReadAfterInitGivesNoStep) {
  encoderInit(&htim4);
  EXPECT_EQ(encoderGetSteps(), 0);
  EXPECT_EQ(encoderGetSteps(), 0);
}

TEST_F(ControlsTest, AnyMovementGivesOneStepWhoseSignFollowsTheCountDirection) {
  encoderInit(&htim4);
  turn(-3);  // twelve counts up: every edge counts until the counter first wraps
  EXPECT_EQ(TIM4->CNT, 12U);
  EXPECT_FALSE(__HAL_TIM_IS_TIM_COUNTING_DOWN(&htim4));
  EXPECT_EQ(encoderGetSteps(), -1) << "one step, however far";
  EXPECT_EQ(encoderGetSteps(), 0);
  turn(1);  // clockwise counts down on this board
  EXPECT_EQ(TIM4->CNT, 8U);
  EXPECT_TRUE(__HAL_TIM_IS_TIM_COUNTING_DOWN(&htim4));
  EXPECT_EQ(encoderGetSteps(), 1);
}

TEST_F(ControlsTest, MovementAwayAndBackOrAFullWrapGivesNoStep) {
  encoderInit(&htim4);
  move(-5);
  move(5);
  EXPECT_EQ(TIM4->CNT, 0U);
  EXPECT_EQ(encoderGetSteps(), 0) << "away and back";
  move(-65);  // up through 64 and on to 0: one whole wrap
  EXPECT_EQ(TIM4->CNT, 0U);
  EXPECT_EQ(encoderGetSteps(), 0) << "a full wrap of 65 counts";
}

TEST_F(ControlsTest, PrescalerWrittenAtInitTakesEffectFromTheNextUpdateEvent) {
  encoderInit(&htim4);
  EXPECT_EQ(TIM4->PSC, 16U);
  move(-3);
  EXPECT_EQ(TIM4->CNT, 3U) << "every edge counts until the counter wraps";
  move(-62);  // to 64, then the wrap to 0 is the update event that loads it
  EXPECT_EQ(TIM4->CNT, 0U);
  move(-16);
  EXPECT_EQ(TIM4->CNT, 0U);
  move(-1);
  EXPECT_EQ(TIM4->CNT, 1U) << "one count per 17 edges";
}

TEST_F(ControlsTest, ContactBounceShorterThanTheInputFilterIsNotCounted) {
  encoderInit(&htim4);
  move(-65);  // the prescaler in force: it counts every edge, bounce included
  for (const Nanos bounce : {Nanos{150}, vchip::microseconds(1)}) {
    TIM4->CNT = 10;
    const kit::EncoderTurn chattering{.bouncesPerEdge = 3, .bounceWidth = bounce};
    chip().idleUntil(board.encoder().step(chip().now(), -6, chattering) + milliseconds(1));
    if (bounce < 222) {
      EXPECT_EQ(TIM4->CNT, 10U) << "150 ns reversals stay under the 222 ns filter: 6 clean edges, no count yet";
    } else {
      EXPECT_NE(TIM4->CNT, 10U) << "1 us reversals pass the filter and reach the prescaler";
    }
  }
}

class ButtonTest : public ControlsTest {
 protected:
  // Virtual time that encoderButtonCheckDebounced(wait) took, and its result. It
  // waits for the release without a limit, so it runs as firmware for a second at
  // most: a check that never returns fails here in virtual time.
  std::pair<Nanos, bool> checkDebounced(uint16_t wait) {
    const Nanos start = chip().now();
    std::optional<std::pair<Nanos, bool>> result;
    chip().boot([this, wait, start, &result] {
      const bool pressed = encoderButtonCheckDebounced(wait);
      result = {chip().now() - start, pressed};
    });
    chip().runUntil(start + vchip::seconds(1));
    EXPECT_TRUE(result.has_value()) << "the check has not returned after a second";
    return result.value_or(std::pair{chip().now() - start, false});
  }
};

TEST_F(ButtonTest, UpReturnsFalseAtOnceWithoutAnyWait) {
  const auto [took, pressed] = checkDebounced(50);
  EXPECT_FALSE(pressed);
  EXPECT_LT(took, vchip::microseconds(5));
}

TEST_F(ButtonTest, HeldReturnsTrueOnlyAfterTheReleaseAndTheSecondWait) {
  const Nanos release = chip().now() + milliseconds(300);
  board.button().hold(chip().now(), milliseconds(300));
  const auto [took, pressed] = checkDebounced(50);
  EXPECT_TRUE(pressed);
  const Nanos returned = release - milliseconds(300) + took;
  EXPECT_GE(returned, release + milliseconds(50));
  EXPECT_LT(returned, release + milliseconds(52)) << "HAL_Delay(50) waits 50 to 51 ms";
}

TEST_F(ButtonTest, OneLowSampleCountsAsAPressAfterBothWaits) {
  // Low for 0.5 ms: seen by the first read only, the next comes after the first wait.
  board.button().hold(chip().now(), vchip::microseconds(500));
  const auto [took, pressed] = checkDebounced(10);
  EXPECT_TRUE(pressed);
  EXPECT_GE(took, milliseconds(20));
  EXPECT_LT(took, milliseconds(23));
}

class PiezoTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    piezoInit(&htim2);
  }
  double toneHz() { return board.piezo().frequencyNow(); }
};

TEST_F(PiezoTest, ThousandHertzWritesItsPeriodToTheRegisterAndTheHandle) {
  EXPECT_EQ(toneHz(), 0.0) << "off after init";
  piezoSetFrequency(1000);
  EXPECT_EQ(TIM2->ARR, 18000U);
  EXPECT_EQ(htim2.Init.Period, 18000U);
  piezoStart();
  chip().idleFor(milliseconds(3));  // the preloaded period applies at the next update
  EXPECT_NEAR(toneHz(), 999.94, 0.005);
}

struct PeriodCase {
  uint32_t hz;
  uint32_t period;
};

class PiezoPeriodTest : public PiezoTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(PiezoPeriodTest, PeriodIsEighteenMegahertzOverTheRequest) {
  piezoSetFrequency(GetParam().hz);
  EXPECT_EQ(TIM2->ARR, GetParam().period);
  EXPECT_EQ(htim2.Init.Period, GetParam().period);
}

INSTANTIATE_TEST_SUITE_P(Requests, PiezoPeriodTest,
                         ::testing::Values(PeriodCase{4000, 4500}, PeriodCase{524, 34351}, PeriodCase{275, 65454}),
                         [](const auto& instance) { return std::to_string(instance.param.hz) + "Hz"; });

TEST_F(PiezoTest, EveryRequestBelowTheLowestToneGetsTheLowestToneNeverAHigherOne) {
  for (uint32_t hz = 1; hz <= 274; ++hz) {
    piezoSetFrequency(hz);
    ASSERT_EQ(TIM2->ARR, 65535U) << hz << " Hz";
  }
  piezoStart();
  chip().idleFor(milliseconds(10));
  EXPECT_NEAR(toneHz(), 274.66, 0.01) << "the pitch never falls below it as the request rises";
}

TEST_F(PiezoTest, ZeroWritesPeriodZeroAndGivesNoTone) {
  piezoSetFrequency(0);
  EXPECT_EQ(TIM2->ARR, 0U);
  EXPECT_EQ(htim2.Init.Period, 0U);
  piezoStart();
  chip().idleFor(milliseconds(5));
  EXPECT_EQ(toneHz(), 0.0) << "auto-reload 0 blocks the counter";
}

TEST_F(PiezoTest, ChangingPitchWhileOffStaysOffAndTheNextStartHasTheNewPitch) {
  piezoSetFrequency(1000);
  piezoStart();
  chip().idleFor(milliseconds(3));
  piezoStop();
  piezoSetFrequency(2000);
  chip().idleFor(milliseconds(3));
  EXPECT_EQ(toneHz(), 0.0);
  piezoStart();
  chip().idleFor(milliseconds(2));  // at most one period of the old pitch
  EXPECT_NEAR(toneHz(), 18'000'000.0 / 9001.0, 1e-6);
}

}  // namespace
}  // namespace test
