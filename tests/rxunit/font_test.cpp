// Text in the Mono12 font drawn into a frame buffer: widths, alignment, where
// drawing stops, clipping at every edge, and the rows the glyphs ink.
#include "font.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "Mono12.h"
#include "devices/panel_picture.h"

namespace {

// Every pixel the text operations ask for, on the screen or not.
std::vector<std::pair<uint16_t, uint16_t>> requested;

// Installed as a display's setPixelFunc, this notes each request and then passes it to
// setPixelNorm, so one drawing yields both the list and the picture. Coordinates are unsigned
// 16-bit, so a column left of the screen is recorded as a large number: -1 appears as 65535.
void recordPixel(SSD1306Frame& frame, uint16_t x, uint16_t y) {
  requested.emplace_back(x, y);
  setPixelNorm(frame, x, y);
}

// Tests compare finished pictures from draw(), or use the recording display when pixels off the
// screen matter too. GoogleTest builds a new fixture for each test, which renews the recording
// display, but the request list lives at file scope and has to be emptied in SetUp.
class FontTest : public ::testing::Test {
 protected:
  void SetUp() override { requested.clear(); }

  // Each call draws on a display of its own, so two results can be compared without ink left from
  // the first. x is where the pen starts, or where it ends when right is true.
  static kit::PanelPicture draw(uint16_t x, uint16_t y, const char* text, bool right = false) {
    SSD1306 display{};
    ssd1306SetPixelMode(&display, SSD1306PixelSet);
    if (right) {
      ssd1306OutTextXYRight(&display, &Mono12, x, y, text);
    } else {
      ssd1306OutTextXY(&display, &Mono12, x, y, text);
    }
    return kit::PanelPicture::fromPages(display.frame);
  }

  // Rows from the first to the last that hold ink; {-1, -1} for none.
  static std::pair<int, int> inkedRows(const kit::PanelPicture& picture) {
    std::pair<int, int> rows{-1, -1};
    for (int y = 0; y < kit::PanelPicture::kHeight; ++y) {
      if (picture.litInRow(y) > 0) {
        // The first row is set once and the last is overwritten at every inked row. Empty rows in
        // between, such as those under the dot of the j, do not split the range.
        rows.first = rows.first < 0 ? y : rows.first;
        rows.second = y;
      }
    }
    return rows;
  }

  SSD1306 recording = [] {
    SSD1306 display{};
    display.setPixelFunc = recordPixel;
    return display;
  }();
};

TEST_F(FontTest, TextWidthIsEightPixelsPerCharacterWhateverItsCode) {
  EXPECT_EQ(getTextWidth(&Mono12, "dBm"), 24);
  EXPECT_EQ(getTextWidth(&Mono12, ""), 0);
  EXPECT_EQ(getTextWidth(&Mono12, "NO SIG"), 48);
  EXPECT_EQ(getTextWidth(&Mono12, "\x01\n\x7E\xC8"), 32) << "codes without a glyph advance like the space";
}

TEST_F(FontTest, CharactersWithoutAGlyphDrawNothingAndAdvanceTheirCell) {
  // The codes lie below the space, just past the last glyph '}', and above 127, where a signed
  // char is negative.
  for (const char code : {'\x01', '\n', '\x7E', '\xC8'}) {
    const std::string text{'T', code, 'T'};
    EXPECT_EQ(draw(0, 13, text.c_str()), draw(0, 13, "T T")) << "code " << int{static_cast<unsigned char>(code)};
    const GFXglyph glyph = getGlyph(&Mono12, code);
    EXPECT_EQ(glyph.bitmapOffset, 0) << "entry 0, the space";
  }
}

TEST_F(FontTest, LeftAlignedTextStopsAfterTheCharacterThatReachesTheRightEdge) {
  // Sixteen cells of 8 pixels fill the 128 columns, so the pen stands at 128 after the P. The
  // request list is checked as well because the picture cannot show what was asked for beyond its
  // edge.
  ssd1306OutTextXY(&recording, &Mono12, 0, 13, "ABCDEFGHIJKLMNOPQRST");
  for (const auto& [x, y] : requested) {
    ASSERT_LT(x, 128) << "no character after the sixteenth is drawn";
  }
  EXPECT_EQ(kit::PanelPicture::fromPages(recording.frame), draw(0, 13, "ABCDEFGHIJKLMNOP"));
}

TEST_F(FontTest, CharacterAtTheRightEdgeIsCutAfterTheLastColumnAndEndsTheText) {
  // The first cell spans columns 124 to 131 and the pen then stands at 132, past the edge, which
  // ends the text.
  ssd1306OutTextXY(&recording, &Mono12, 124, 13, "HH");
  for (const auto& [x, y] : requested) {
    EXPECT_LT(x, 124 + 8) << "the second character is not drawn";
  }
  const kit::PanelPicture picture = kit::PanelPicture::fromPages(recording.frame);
  EXPECT_EQ(picture.litInColumn(125), 9) << picture;  // the H's left stem
  EXPECT_EQ(picture.litInColumn(127), 1) << "the H's crossbar, cut before its right stem";
}

TEST_F(FontTest, RightAlignedTextEndsItsPenAtX) {
  // The start is x less the text width: 127 - 48 = 79, and 128 - 24 = 104 below.
  EXPECT_EQ(draw(127, 13, "NO SIG", true), draw(79, 13, "NO SIG"));
  EXPECT_EQ(draw(128, 13, "dBm", true), draw(104, 13, "dBm"));
}

TEST_F(FontTest, RightAlignedTextEightPixelsTooWideLosesOnlyItsFirstCharacter) {
  // The pen starts at 16 - 24 = -8, which is 65528 in 16 bits. The A takes columns -8 to -1, and
  // adding 8 wraps the pen to 0, where the B begins.
  EXPECT_EQ(draw(16, 13, "ABC", true), draw(0, 13, "BC"));
}

TEST_F(FontTest, TextThatStartsFurtherLeftDrawsNothing) {
  // One column less makes the start -9, or 65527. After the A the pen is 65535, still not wrapped
  // to the screen, so B and C are not drawn.
  ssd1306OutTextXYRight(&recording, &Mono12, 15, 13, "ABC");
  EXPECT_EQ(kit::PanelPicture::fromPages(recording.frame), kit::PanelPicture{});
  for (const auto& [x, y] : requested) {
    EXPECT_GT(x, 60000) << "only the first character, entirely left of the screen";
  }
}

TEST_F(FontTest, GlyphWhoseLeftEdgeIsOffTheScreenLosesItsFirstColumn) {
  const kit::PanelPicture whole = draw(0, 13, "A");
  const kit::PanelPicture cut = draw(65534, 13, "A");  // pen -2; the A's box starts one column right of the pen
  for (int y = 0; y < kit::PanelPicture::kHeight; ++y) {
    for (int x = 0; x + 2 < kit::PanelPicture::kWidth; ++x) {
      EXPECT_EQ(cut.lit(x, y), whole.lit(x + 2, y)) << x << "," << y;
    }
  }
  // The loop cannot compare the last two columns of the cut picture; the total covers them. Column
  // 1 of the whole A lands at -1 and is the only ink lost.
  EXPECT_EQ(cut.litCount(), whole.litCount() - whole.litInColumn(1));
}

TEST_F(FontTest, GlyphsInkTheRowsTheirMetricsGiveAboutTheBaseline) {
  EXPECT_EQ(inkedRows(draw(0, 13, "A")), std::make_pair(4, 12)) << "capitals: nine rows on the baseline";
  EXPECT_EQ(inkedRows(draw(0, 60, "_")), std::make_pair(62, 62));
  EXPECT_EQ(inkedRows(draw(0, 13, "j")), std::make_pair(3, 15));
  // With the baseline at 1 the nine rows would be -8 to 0, so only row 0 remains.
  EXPECT_EQ(inkedRows(draw(0, 1, "A")), std::make_pair(0, 0)) << "rows above the screen are dropped";
}

TEST_F(FontTest, CapitalAIsDrawnFromItsBitStream) {
  // Baseline 9 puts the capital on rows 0 to 8, so an index into the rows below is also the screen
  // row.
  const kit::PanelPicture picture = draw(0, 9, "A");
  const std::vector<std::string> rows = {"...##...", "...##...", "...##...", "..#..#..", "..#..#..",
                                         "..#..#..", "..####..", ".#....#.", ".#....#."};
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(picture.lit(x, y), rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#')
          << x << "," << y;
    }
  }
  EXPECT_EQ(picture.litCount(), 20);
}

TEST_F(FontTest, TextDrawnTwiceInXorModeRestoresTheBuffer) {
  SSD1306 display{};
  for (std::size_t i = 0; i < display.frame.size(); ++i) {
    // The product is cut to a byte, giving a mixed background: XOR has to restore lit pixels as
    // well as dark ones.
    display.frame[i] = static_cast<uint8_t>(i * 37U);
  }
  const SSD1306Frame before = display.frame;
  ssd1306SetPixelMode(&display, SSD1306PixelXOR);
  ssd1306OutTextXY(&display, &Mono12, 3, 60, "LIFT-OFF {ok}");
  EXPECT_NE(display.frame, before);
  ssd1306OutTextXY(&display, &Mono12, 3, 60, "LIFT-OFF {ok}");
  EXPECT_EQ(display.frame, before);
}

TEST_F(FontTest, ClearModeErasesOnlyTheInkedPixels) {
  SSD1306 display{};
  ssd1306FillFrame(&display, 0xFF);
  ssd1306SetPixelMode(&display, SSD1306PixelClear);
  ssd1306OutTextXY(&display, &Mono12, 0, 13, "A");
  // 20 is the number of pixels the A inks, as counted in the bit stream test.
  EXPECT_EQ(kit::PanelPicture::fromPages(display.frame).litCount(), (128 * 64) - 20);
}

TEST_F(FontTest, PutCharReturnsTheAdvance) {
  EXPECT_EQ(ssd1306PutChar(&recording, &Mono12, 0, 13, 'W'), 8);
  EXPECT_EQ(ssd1306PutChar(&recording, &Mono12, 0, 13, '\xFF'), 8);
}

TEST_F(FontTest, LastGlyphIsDrawnInsideItsBox) {
  const GFXglyph brace = getGlyph(&Mono12, '}');
  // Codes past the last one get entry 0, the space, so this makes sure the brace is a glyph of its
  // own and ends the table.
  ASSERT_EQ(Mono12.last, '}');
  const kit::PanelPicture picture = draw(0, 13, "}");
  EXPECT_GT(picture.litCount(), 0) << "the closing brace inks nothing";
  for (int y = 0; y < kit::PanelPicture::kHeight; ++y) {
    for (int x = 0; x < kit::PanelPicture::kWidth; ++x) {
      const bool inBox = x >= brace.xOffset && x < brace.xOffset + brace.width && y >= 13 + brace.yOffset &&
                         y < 13 + brace.yOffset + brace.height;
      EXPECT_TRUE(inBox || !picture.lit(x, y)) << "(" << x << ", " << y << ")" << picture;
    }
  }
}

// Two one-pixel glyphs of advances 5 and 11: the pen moves by each glyph's own advance.
constexpr std::array<uint8_t, 2> kDotBitmap{0x80, 0x80};
// Each glyph is the top bit of its own bitmap byte. The offset of -1 puts the dot one row above
// the baseline, so text at y 10 asks for row 9.
constexpr std::array<GFXglyph, 2> kDotGlyphs{{{0, 1, 1, 5, 0, -1}, {1, 1, 1, 11, 0, -1}}};
constexpr GFXfont kDots{kDotBitmap.data(), kDotGlyphs.data(), 'a', 'b', 2};

TEST_F(FontTest, PenAdvancesByEachGlyphsOwnAdvance) {
  EXPECT_EQ(ssd1306PutChar(&recording, &kDots, 0, 10, 'b'), 11);
  EXPECT_EQ(getTextWidth(&kDots, "ab"), 16);
  requested.clear();
  ssd1306OutTextXY(&recording, &kDots, 2, 10, "abab");
  // The pen goes 2, 2 + 5 = 7, 7 + 11 = 18, 18 + 5 = 23.
  EXPECT_EQ(requested, (std::vector<std::pair<uint16_t, uint16_t>>{{2, 9}, {7, 9}, {18, 9}, {23, 9}}));
  requested.clear();
  ssd1306OutTextXYRight(&recording, &kDots, 40, 10, "ba");
  // The width is 11 + 5 = 16, so the pen starts at 40 - 16 = 24 and the a follows at 35.
  EXPECT_EQ(requested, (std::vector<std::pair<uint16_t, uint16_t>>{{24, 9}, {35, 9}})) << "the pen ends at 40";
}

}  // namespace
