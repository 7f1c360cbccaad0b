// Reading the locator's screen: texts set on the dark, inverted over the graph
// or a highlight, and the dBm figure. The screens are drawn with the locator's
// own text code and font.
#include <gtest/gtest.h>

#include "Mono12.h"
#include "font.h"
#include "ssd1306.h"
#include "world/screen_reading.h"

namespace {

using kit::dbmShown;
using kit::findText;
using kit::PanelPicture;
using kit::TextPlace;

// A canvas in memory for the display code. The drawing calls return the object so that a screen
// can be built in one chain, and the order of that chain matters: what is drawn after xorMode()
// flips the pixels already there. picture() then turns the display's frame memory into the
// PanelPicture that the functions under test read.
class Screen {
 public:
  // The pixel function has to be in place before the first drawing call.
  Screen() { display_.setPixelFunc = setPixelNorm; }
  Screen& text(uint16_t x, uint16_t y, const char* text) {
    ssd1306OutTextXY(&display_, &Mono12, x, y, text);
    return *this;
  }
  Screen& rightText(uint16_t x, uint16_t y, const char* text) {
    ssd1306OutTextXYRight(&display_, &Mono12, x, y, text);
    return *this;
  }
  // From here on drawing inverts: text comes out dark where bars are lit and lit where the screen
  // is dark. Nothing here switches back, so normal drawing must come earlier in the chain.
  Screen& xorMode() {
    ssd1306SetPixelMode(&display_, SSD1306PixelXOR);
    return *this;
  }
  Screen& bars() {  // graph bars of many heights along the bottom
    for (uint8_t x = 0; x < 128; ++x) {
      // The heights run through the multiples of 7 from 0 to 42 and repeat every seven columns: x
      // = 1 gives 7 and a top at 57, x = 6 gives 42 and a top at 22, x = 7 gives 0 again.
      // Neighbouring columns thus differ, which gives GROUND at y = 60 an uneven background.
      ssd1306VLine(&display_, x, static_cast<uint8_t>(64 - ((x * 7) % 49)), 64);
    }
    return *this;
  }
  Screen& band(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
    ssd1306FillRectangle(&display_, x1, y1, x2, y2);
    return *this;
  }
  [[nodiscard]] PanelPicture picture() const { return PanelPicture::fromPages(display_.frame); }

 private:
  SSD1306 display_{};
};

TEST(ScreenReading, FindsTheDigitalScreensTextsWhereTheyAreDrawn) {
  const PanelPicture screen = Screen{}
                                  .bars()
                                  .text(0, 13, "DIGITAL")
                                  .text(103, 13, "dBm")
                                  .rightText(103, 13, "-67")
                                  .xorMode()
                                  .text(0, 60, "GROUND")
                                  .picture();
  EXPECT_EQ(findText(screen, "DIGITAL"), (TextPlace{0, 13}));
  EXPECT_EQ(findText(screen, "GROUND"), (TextPlace{0, 60}));  // inverted over the bars
  // The figure is set to end at x = 103, where the unit begins, and is found by that position.
  EXPECT_EQ(dbmShown(screen), -67);
  EXPECT_FALSE(findText(screen, "NO SIG"));
  EXPECT_FALSE(findText(screen, "LIFT-OFF"));
  // A longer text does not match because its beginning is on the screen.
  EXPECT_FALSE(findText(screen, "DIGITAL!"));
  EXPECT_FALSE(findText(screen, ""));
}

// The reader knows the glyphs from the font's art: a glyph drawn one pixel off, or
// a code the font has no glyph for, is not the text.
TEST(ScreenReading, RefusesATextWithAPixelAmissOrACodeTheFontLacks) {
  PanelPicture screen = Screen{}.text(0, 13, "GROUND").picture();
  ASSERT_EQ(findText(screen, "GROUND"), (TextPlace{0, 13}));
  screen.set(1, 8, false);  // the G without a pixel of its left stroke
  EXPECT_FALSE(findText(screen, "GROUND")) << screen;
  EXPECT_TRUE(findText(screen, "ROUND"));

  const PanelPicture blanks = Screen{}.text(0, 13, "A B").picture();
  EXPECT_TRUE(findText(blanks, "A B"));
  EXPECT_FALSE(findText(blanks, "A\x01B")) << "the firmware draws a code without a glyph as a blank";
  EXPECT_FALSE(findText(Screen{}.text(0, 13, "ABCDEFGHIJKLMNOPQ").picture(), "ABCDEFGHIJKLMNOPQ"))
      << "the seventeenth letter is past the edge";
}

// Shorter figures also end right at the unit: with "-107" on the screen, "7" and "107" fit there
// too, yet the answer must be -107.
TEST(ScreenReading, TakesTheLongestFigureInFrontOfTheUnit) {
  for (const char* figure : {"-7", "-67", "-107", "0"}) {
    // A new Screen for each figure, so that no digits of the last one remain under the next.
    const PanelPicture screen = Screen{}.text(103, 13, "dBm").rightText(103, 13, figure).picture();
    EXPECT_EQ(dbmShown(screen), std::stoi(figure)) << figure;
  }
  EXPECT_FALSE(dbmShown(Screen{}.text(0, 13, "DIGITAL").rightText(127, 13, "NO SIG").picture()));
  EXPECT_FALSE(dbmShown(Screen{}.text(103, 13, "dBm").picture()));  // a unit without a figure
}

// The highlight is drawn last and in XOR mode, so it turns the row at y = 28 into dark text on a
// lit band. It spans y = 16 to 32 and leaves the rows at 12 and 44 as they were. The text must be
// found at the same place either way.
TEST(ScreenReading, ReadsMenuRowsUnderTheirHighlight) {
  const PanelPicture screen = Screen{}
                                  .text(0, 12, "Digital menu")
                                  .text(0, 28, "Receive analog")
                                  .text(0, 44, "Sound")
                                  .rightText(127, 44, "On")
                                  .xorMode()
                                  .band(0, 16, 127, 32)
                                  .picture();
  EXPECT_EQ(findText(screen, "Receive analog"), (TextPlace{0, 28}));
  EXPECT_EQ(findText(screen, "Digital menu"), (TextPlace{0, 12}));
  EXPECT_TRUE(findText(screen, "On"));
  EXPECT_FALSE(findText(screen, "Off"));
}

}  // namespace
