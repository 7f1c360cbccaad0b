// The control loop's menus: "Back" restarts the same mode with the edits of both
// menus applied, a mode switch applies none, and an LED lit by a packet stays lit
// through the menu.
#include <gtest/gtest.h>

#include "locator_fixture.h"
#include "settings.h"

namespace test {
namespace {

using kit::LocatorBoard;

class ModeSwitchingTest : public LocatorTest {
 protected:
  void SetUp() override { powerUp(); }
};

TEST_F(ModeSwitchingTest, BackRestartsTheSameModeWithBothMenusEditsAndASwitchAppliesNone) {
  // Digital menu: sound off, then switch to analog without "Back".
  pressAndWait();
  knob(1);
  pressAndWait();
  knob(1);
  pressAndWait();
  knob(-1);
  pressAndWait();  // "Receive analog"
  board.runFor(milliseconds(200));
  EXPECT_TRUE(settings.digitalSound) << "a mode switch applies nothing";
  EXPECT_EQ(itemDigitalSound.selected, 1U) << "the edit waits in its item";

  // Analog menu: AGC off, then "Back": both edits applied, analog mode again.
  editAndGoBack({{3, 1}});
  EXPECT_FALSE(settings.digitalSound) << "the digital menu's edit, applied by the analog Back";
  EXPECT_FALSE(settings.agcEnable);
  board.analog().setLevel(2000);
  EXPECT_TRUE(runUntilText(0, 13, "ANALOG", chip().now() + milliseconds(300))) << screen();

  // Back in digital mode, a packet brings no tone now.
  switchMode();
  const Nanos end = sendPacket(chip().now() + milliseconds(1), "GROUND", -67.2);
  board.runUntil(end + milliseconds(20));
  EXPECT_EQ(textRight(127, 13, 3), "dBm");
  EXPECT_EQ(board.piezo().frequencyNow(), 0.0);
}

TEST_F(ModeSwitchingTest, LedLitByAPacketJustBeforeThePressStaysLitThroughTheMenu) {
  const Nanos end = sendPacket(chip().now() + milliseconds(1), "GROUND", -67.2);
  board.runUntil(end + milliseconds(15));
  ASSERT_TRUE(chip().pinLevel(LocatorBoard::kLed));
  press(chip().now(), milliseconds(100));
  board.runFor(milliseconds(600));
  EXPECT_EQ(textAt(0, 12, 12), "Digital menu");
  EXPECT_TRUE(chip().pinLevel(LocatorBoard::kLed)) << "the stop only silences the piezo";
  EXPECT_EQ(board.piezo().frequencyNow(), 0.0);
  editAndGoBack({});
  board.runFor(milliseconds(20));
  EXPECT_FALSE(chip().pinLevel(LocatorBoard::kLed)) << "out in the first pass of the mode";
}

}  // namespace
}  // namespace test
