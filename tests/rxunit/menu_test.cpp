// The menu engine on the locator board, worked through the encoder and button
// models and seen on the panel: the window of three rows, the highlight, editing,
// and the command that ends the menu.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "display.h"
#include "encoder.h"
#include "locator_fixture.h"
#include "main.h"
#include "menu.h"

namespace test {
namespace {

constexpr int kTitleBaseline = 12;
constexpr int kRowBaseline[3] = {28, 44, 60};
constexpr int kBandTop[3] = {16, 32, 48};

class MenuTest : public LocatorTest {
 protected:
  // The board's own firmware stays unbooted, so that open() can boot one that runs just the menu
  // under test.
  MenuTest() : LocatorTest(kit::LocatorBoardOptions{.bootFirmware = false}) {}

  // Boots a firmware that sets up the display and the knob and runs `menu`.
  void open(Menu* menu) {
    // The menu is used through its pointer for as long as the test turns and presses, so it must
    // outlive the run, not just this call.
    chip().boot([this, menu] {
      HAL_Init();
      SystemClock_Config();
      MX_GPIO_Init();
      MX_SPI2_Init();
      MX_TIM4_Init();
      dispInit(&hspi2);
      encoderInit(&htim4);
      chosen = doMenu(menu);
    });
    board.runFor(milliseconds(200));
  }

  // Whether row r begins with `title`, read as lit or as inverted text.
  std::string rowTitle(int r, std::string_view title, bool inverted = false) {
    return textAt(0, kRowBaseline[r], static_cast<int>(title.size()), inverted);
  }
  // Rows whose band's top line is lit across `width` pixels from the right edge.
  int highlightedRow(int width = 128) {
    for (int r = 0; r < 3; ++r) {
      if (screen().litInRow(kBandTop[r]) == width) {
        return r;
      }
    }
    return -1;
  }

  // The id that doMenu returned, or -1 while the menu is still open.
  int chosen = -1;
};

TEST_F(MenuTest, OpensAtTheFirstItemHighlightedAcrossTheWholeRow) {
  open(&digitalMenu);
  EXPECT_EQ(textAt(0, kTitleBaseline, 12), "Digital menu") << screen();
  EXPECT_EQ(rowTitle(0, "Receive analog", true), "Receive analog");
  EXPECT_EQ(rowTitle(1, "Sound"), "Sound");
  EXPECT_EQ(textRight(127, kRowBaseline[1], 2), "On");
  EXPECT_EQ(rowTitle(2, "Data blink"), "Data blink");
  EXPECT_EQ(highlightedRow(), 0);
  EXPECT_EQ(screen().litInRow(kBandTop[0] + 16), 128) << "the band covers its 17 rows";
  EXPECT_EQ(screen().litInRow(kBandTop[0] + 17), 0);
}

TEST_F(MenuTest, WindowScrollsOnlyWhenTheHighlightWouldLeaveItAndStopsAtBothEnds) {
  open(&digitalMenu);
  const std::string titles[6] = {"Receive analog", "Sound", "Data blink", "Timeout", "Show payload", "Back"};
  // The index of the item in the top row, which is the scroll position. Both polarities are tried
  // because the highlight may be on that row.
  const auto offset = [&] {
    for (int i = 0; i < 6; ++i) {
      if (rowTitle(0, titles[i]) == titles[i] || rowTitle(0, titles[i], true) == titles[i]) {
        return i;
      }
    }
    return -1;
  };
  std::vector<int> down{offset()};
  for (int i = 0; i < 6; ++i) {  // the sixth step finds the end
    knob(1);
    down.push_back(offset());
  }
  // Items 0 to 2 fit the first window. Items 3, 4 and 5 each pull it down by one, and the last
  // step changes nothing.
  EXPECT_EQ(down, (std::vector<int>{0, 0, 0, 1, 2, 3, 3}));
  EXPECT_EQ(highlightedRow(), 2);
  EXPECT_EQ(rowTitle(2, "Back", true), "Back");
  std::vector<int> up{offset()};
  for (int i = 0; i < 6; ++i) {
    knob(-1);
    up.push_back(offset());
  }
  // Going up, items 4 and 3 are still inside the window that starts at 3, so it first moves when
  // the highlight reaches item 2.
  EXPECT_EQ(up, (std::vector<int>{3, 3, 3, 2, 1, 0, 0}));
  EXPECT_EQ(highlightedRow(), 0);
  EXPECT_EQ(chosen, -1) << "turning chooses nothing";
}

TEST_F(MenuTest, PressOnASelectorEditsItsOptionBetweenItsEndsUntilTheNextPress) {
  open(&digitalMenu);
  knob(1);  // "Sound"
  pressAndWait();
  EXPECT_EQ(textRight(127, kRowBaseline[1], 2, true), "On");
  EXPECT_EQ(rowTitle(1, "Sound"), "Sound") << "the title is not highlighted while editing";
  // Two cells of 8 pixels start at 127 - 16 = 111, and the band adds column 127, which makes 17.
  EXPECT_EQ(highlightedRow(17), 1) << "the band spans the option text only: x 111 to 127";
  knob(1);
  EXPECT_EQ(textRight(127, kRowBaseline[1], 3, true), "Off");
  knob(1);
  EXPECT_EQ(textRight(127, kRowBaseline[1], 3, true), "Off") << "the last option stops it";
  EXPECT_EQ(rowTitle(1, "Sound"), "Sound") << "the highlight stays on its item";
  knob(-1);
  // The first turn already returns to "On"; this one shows that the option does not go past it.
  knob(-1);
  EXPECT_EQ(textRight(127, kRowBaseline[1], 2, true), "On") << "the first option stops it";
  pressAndWait();
  EXPECT_EQ(highlightedRow(), 1);
  EXPECT_EQ(rowTitle(1, "Sound", true), "Sound");
  EXPECT_EQ(itemDigitalSound.selected, 0U);
}

TEST_F(MenuTest, PressAndTurnInOnePassEnterEditingFirstThenChangeTheOption) {
  open(&digitalMenu);
  knob(1);  // "Sound"
  const Nanos counted = countOneStep(1);
  // The count has just happened and the press follows within 100 microseconds, so the menu can
  // find both waiting. Were the turn handled first, the highlight would move to "Data blink" and
  // the press would edit that item instead.
  press(counted + vchip::microseconds(100));
  board.runFor(milliseconds(300));
  EXPECT_EQ(itemDigitalSound.selected, 1U) << "the turn changed the option of the item it was pressed on";
  EXPECT_EQ(textRight(127, kRowBaseline[1], 3, true), "Off");
}

TEST_F(MenuTest, PressOnACommandReturnsItsIdWithoutDrawingAgain) {
  open(&digitalMenu);
  for (int i = 0; i < 5; ++i) {
    knob(1);
  }
  ASSERT_EQ(rowTitle(2, "Back", true), "Back");
  press(chip().now());
  const Nanos released = chip().now() + milliseconds(80);
  board.runUntil(released);
  // Taken at the moment of release, so a redraw caused by choosing the command would raise the
  // count afterwards.
  const std::uint64_t bytesAtRelease = board.panel().dataBytes();
  board.runFor(milliseconds(200));
  EXPECT_TRUE(chip().firmwareReturned());
  // This is the item's id, not its position, which is 5 counting from 0.
  EXPECT_EQ(chosen, 4);
  EXPECT_EQ(board.panel().dataBytes(), bytesAtRelease) << "no frame after the press";
}

TEST_F(MenuTest, MenuOfTwoItemsDrawsOnlyItsTwoRows) {
  const std::array<const char*, 2> options = {"A", "B"};
  // Option 1 of 2 is preselected, so the row opens showing "B".
  MenuItem pick{mitSelector, "Pick", 1, 2, 20, options.data()};
  MenuItem done{mitCommand, "Done", 0, 0, 21, nullptr};
  const std::array<MenuItem*, 2> items = {&pick, &done};
  Menu small{"Small", 2, items.data()};
  open(&small);
  EXPECT_EQ(rowTitle(0, "Pick", true), "Pick");
  EXPECT_EQ(textRight(127, kRowBaseline[0], 1, true), "B");
  EXPECT_EQ(rowTitle(1, "Done"), "Done");
  for (int y = kBandTop[2] + 1; y < 64; ++y) {
    EXPECT_EQ(screen().litInRow(y), 0) << "row " << y;
  }
  knob(1);
  knob(1);
  EXPECT_EQ(rowTitle(1, "Done", true), "Done") << "the end of a short list stops the highlight";
  EXPECT_EQ(rowTitle(0, "Pick"), "Pick");
}

}  // namespace
}  // namespace test
