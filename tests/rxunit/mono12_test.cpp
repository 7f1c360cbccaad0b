// The Mono12 font data: the metrics the screens are laid out by, the bytes that
// pin the bitmap encoding down, and the envelope every glyph must keep.
#include "Mono12.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

// The cast through uint8_t keeps a char with its top bit set from turning negative. A character
// outside the font gives an index past the table, and at() throws; 'A' is 65 - 32 = 33.
const GFXglyph& glyphOf(char c) {
  return Mono12Glyphs.at(static_cast<std::size_t>(static_cast<uint8_t>(c) - kMono12First));
}

// Copies the glyph's bytes out of the shared table, so that a failed comparison prints both
// sequences.
std::vector<uint8_t> bitmapOf(char c) {
  const GFXglyph& glyph = glyphOf(c);
  const std::span<const uint8_t> bytes = std::span{Mono12Bitmaps}.subspan(glyph.bitmapOffset, glyphBytes(glyph));
  return {bytes.begin(), bytes.end()};
}

// The metrics shared by each character in the string. Offsets run from the pen on the baseline,
// and negative y is upwards.
struct MetricsRow {
  std::string characters;
  uint8_t width;
  uint8_t height;
  int8_t xOffset;
  int8_t yOffset;
};

TEST(Mono12Test, CoversTheSpaceToTheClosingBraceWithFifteenPixelLines) {
  EXPECT_EQ(Mono12.first, 32);
  EXPECT_EQ(Mono12.last, 125);
  EXPECT_EQ(Mono12.yAdvance, 15);
  // The font must point at these very arrays, so the addresses are compared and not the contents.
  EXPECT_EQ(Mono12.bitmap, Mono12Bitmaps.data());
  EXPECT_EQ(Mono12.glyph, Mono12Glyphs.data());
  EXPECT_EQ(Mono12Bitmaps.size(), 542U);
}

TEST(Mono12Test, TellingGlyphsHaveTheirFixedMetrics) {
  const std::vector<MetricsRow> table = {
      {" ", 1, 1, 0, 0},
      {"023456789ABCDEFGHKLMNOPRSUVXZ", 6, 9, 1, -9},
      {"1IJt", 5, 9, 1, -9},
      {"TWY%", 7, 9, 0, -9},
      {"acemnosuvxz", 5, 7, 1, -7},
      {"bdfhikl", 5, 10, 1, -10},
      {"gpqy", 5, 10, 1, -7},
      {"j", 3, 13, 2, -10},
      {"-", 3, 1, 2, -4},
      {".", 1, 2, 3, -2},
      {"_", 7, 1, 0, 2},
  };
  for (const MetricsRow& row : table) {
    for (const char c : row.characters) {
      const GFXglyph& glyph = glyphOf(c);
      EXPECT_EQ(glyph.width, row.width) << "'" << c << "'";
      EXPECT_EQ(glyph.height, row.height) << "'" << c << "'";
      EXPECT_EQ(glyph.xOffset, row.xOffset) << "'" << c << "'";
      EXPECT_EQ(glyph.yOffset, row.yOffset) << "'" << c << "'";
    }
  }
}

TEST(Mono12Test, BitmapsPinTheEncodingDown) {
  EXPECT_EQ(glyphOf(' ').bitmapOffset, 0);
  EXPECT_EQ(bitmapOf(' '), std::vector<uint8_t>{0x00});
  EXPECT_EQ(bitmapOf('-'), std::vector<uint8_t>{0xE0});
  // Rows follow one another without padding: 6 by 9 pixels are 54 bits, which fit in 7 bytes,
  // where rows padded to whole bytes would take 9.
  EXPECT_EQ(bitmapOf('A'), (std::vector<uint8_t>{0x30, 0xC3, 0x12, 0x49, 0x27, 0xA1, 0x84}));
}

// The cell is 8 columns by 13 rows, from -10 to 2, the same one ScreenReader compares. Ink outside
// it would run into a neighbour or be missed by the reader.
TEST(Mono12Test, EveryGlyphAdvancesEightAndStaysInItsCell) {
  for (std::size_t i = 0; i < Mono12Glyphs.size(); ++i) {
    const GFXglyph& g = Mono12Glyphs[i];
    const char c = static_cast<char>(kMono12First + i);
    EXPECT_EQ(g.xAdvance, 8) << "'" << c << "'";
    EXPECT_GE(g.xOffset, 0) << "'" << c << "'";
    EXPECT_LE(g.xOffset + g.width, 8) << "'" << c << "'";
    EXPECT_GE(g.yOffset, -10) << "'" << c << "'";
    // The last row is the offset plus the height less one: for "j", -10 + 13 - 1 = 2, just inside.
    EXPECT_LE(g.yOffset + g.height - 1, 2) << "'" << c << "'";
  }
}

TEST(Mono12Test, LettersAndDigitsShareTheirLines) {
  // "Q" is left out because its tail makes it taller than 9; it is checked on its own below.
  for (const char c : std::string{"0123456789ABCDEFGHIJKLMNOPRSTUVWXYZ"}) {
    EXPECT_EQ(glyphOf(c).yOffset, -9) << "'" << c << "' stands on the baseline";
    EXPECT_EQ(glyphOf(c).height, 9) << "'" << c << "'";
  }
  EXPECT_EQ(glyphOf('Q').yOffset, -9);
  EXPECT_GT(glyphOf('Q').height, 9) << "its tail goes below the baseline";
  for (const char c : std::string{"acemnorsuvwxz"}) {
    EXPECT_EQ(glyphOf(c).yOffset, -7) << "'" << c << "'";
    EXPECT_EQ(glyphOf(c).height, 7) << "'" << c << "'";
  }
  for (const char c : std::string{"bdfhklj"}) {
    EXPECT_EQ(glyphOf(c).yOffset, -10) << "'" << c << "' has an ascender";
  }
  // "j" is in this list and the one above, since it reaches both limits of the cell.
  for (const char c : std::string{"gjpqy"}) {
    EXPECT_EQ(glyphOf(c).yOffset + glyphOf(c).height - 1, 2) << "'" << c << "' has a descender";
  }
}

}  // namespace
