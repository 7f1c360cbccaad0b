/*
 * Turns a text-art sheet into packed glyph bitmaps with their metrics. The title sets the code
 * range; then each band gives a header and its labelled rows, and its cells are boxed, packed and
 * appended in code order. All the reading steps share one ArtLines, so a fault names the line last
 * read.
 */
#include "art/font_sheet.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "art/art_lines.h"

namespace kit::art {

namespace {

constexpr std::size_t kLabelWidth = 4;  // "-10 ", " -9 ", ..., " +2 "
constexpr std::size_t kCellPitch = kCellWidth + 1;
constexpr int kCellsPerBand = 8;

// Right-aligns the number in three columns, then adds a space: 2 gives " +2 " and 0 stays
// unsigned. A number longer than three characters would wrap the padding count.
std::string rowLabel(int row) {
  std::string number = row > 0 ? "+" + std::to_string(row) : std::to_string(row);
  return std::string(kLabelWidth - 1U - number.size(), ' ') + number + " ";
}

// The characters a band header names, each as 'c' at the start of its cell.
std::vector<char> readHeader(ArtLines& sheet, const std::string& line) {
  std::vector<char> names;
  // Names sit at columns 4, 13, 22 and so on; the line may end at the last closing quote.
  for (std::size_t at = kLabelWidth; at < line.size(); at += kCellPitch) {
    if (at + 2U >= line.size() || line[at] != '\'' || line[at + 2U] != '\'') {
      sheet.fail("a band header names each cell as 'c' above its first column");
    }
    names.push_back(line[at + 1U]);
  }
  if (names.empty() || names.size() > kCellsPerBand) {
    sheet.fail("a band names one to eight characters");
  }
  return names;
}

std::vector<GlyphCell> readBand(ArtLines& sheet, std::size_t cells) {
  std::vector<GlyphCell> band(cells);
  for (int row = 0; row < kCellRows; ++row) {
    std::string line;
    if (!sheet.next(line)) {
      sheet.fail("the band ends before its last row");
    }
    // Row indexes 0 to 12 carry labels -10 to +2, so a missing or swapped row fails here.
    const std::string label = rowLabel(kCellTop + row);
    if (line.compare(0, kLabelWidth, label) != 0) {
      sheet.fail("expected the row labelled '" + label + "'");
    }
    for (std::size_t c = 0; c < cells; ++c) {
      const std::size_t at = kLabelWidth + (c * kCellPitch);
      // A line too short for this cell yields an empty string, which fails the size test below
      // instead of making substr throw.
      const std::string art = line.size() >= at + kCellWidth ? line.substr(at, kCellWidth) : std::string{};
      if (art.size() != kCellWidth || art.find_first_not_of(".#") != std::string::npos) {
        sheet.fail("each cell row is 8 characters of '.' and '#'");
      }
      band[c][static_cast<std::size_t>(row)] = art;
    }
  }
  return band;
}

// Appends the ink inside the box to the bit stream, row by row, most significant bit first.
void packGlyph(const GlyphCell& cell, const GlyphMetrics& box, std::vector<std::uint8_t>& bitmaps) {
  // Rows follow each other without padding; only the glyph's last byte is filled up with zeros. A
  // 5 by 3 box is 15 bits, so two bytes.
  std::vector<bool> bits;
  // Turns the baseline offset back into a cell row: -9 is row 1. The empty glyph's 0 is row 10,
  // blank there, so it packs to one zero byte.
  const auto top = static_cast<std::size_t>(box.yOffset - kCellTop);
  const auto left = static_cast<std::size_t>(static_cast<int>(box.xOffset));
  for (std::size_t r = 0; r < box.height; ++r) {
    const std::string& row = cell.at(top + r);
    for (std::size_t c = 0; c < box.width; ++c) {
      bits.push_back(row.at(left + c) == '#');
    }
  }
  for (std::size_t i = 0; i < bits.size(); i += 8U) {
    std::uint8_t byte = 0;
    for (std::size_t b = 0; b < 8U; ++b) {
      if (i + b < bits.size() && bits[i + b]) {
        byte = static_cast<std::uint8_t>(byte | (0x80U >> b));
      }
    }
    bitmaps.push_back(byte);
  }
}

// Starts from an inverted box, so the first ink pixel sets all four edges and right stays -1
// without ink. Ink in columns 3 to 4 and rows 1 to 7 gives width 2, height 7, xOffset 3, yOffset
// -9.
GlyphMetrics boxAround(const GlyphCell& cell) {
  int left = kCellWidth;
  int right = -1;
  int top = kCellRows;
  int bottom = -1;
  for (int r = 0; r < kCellRows; ++r) {
    for (int c = 0; c < kCellWidth; ++c) {
      if (cell[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#') {
        left = std::min(left, c);
        right = std::max(right, c);
        top = std::min(top, r);
        bottom = std::max(bottom, r);
      }
    }
  }
  GlyphMetrics box;
  box.xAdvance = kCellWidth;
  if (right < 0) {
    box.width = 1;  // the empty glyph: one blank pixel at the pen
    box.height = 1;
    return box;
  }
  box.width = static_cast<std::uint8_t>(right - left + 1);
  box.height = static_cast<std::uint8_t>(bottom - top + 1);
  box.xOffset = static_cast<std::int8_t>(left);
  box.yOffset = static_cast<std::int8_t>(top + kCellTop);
  return box;
}

// "font NAME first N last N yAdvance N"
FontData readTitle(ArtLines& sheet) {
  std::string line;
  if (!sheet.next(line)) {
    sheet.fail("the sheet is empty");
  }
  std::istringstream words{line};
  std::string font;
  std::string first;
  std::string last;
  std::string yAdvance;
  FontData data;
  int firstCode = 0;
  int lastCode = 0;
  int spacing = 0;
  // A missing or non-numeric word leaves the stream failed, so one test covers them all. Reading
  // into int lets the range be checked before narrowing.
  words >> font >> data.name >> first >> firstCode >> last >> lastCode >> yAdvance >> spacing;
  if (!words || font != "font" || first != "first" || last != "last" || yAdvance != "yAdvance" || firstCode < 0 ||
      lastCode > 255 || firstCode > lastCode || spacing <= 0 || spacing > 255) {
    sheet.fail("expected 'font NAME first N last N yAdvance N'");
  }
  data.first = static_cast<std::uint8_t>(firstCode);
  data.last = static_cast<std::uint8_t>(lastCode);
  data.yAdvance = static_cast<std::uint8_t>(spacing);
  return data;
}

}  // namespace

FontData readFontSheet(std::istream& in) {
  ArtLines sheet{in, "font sheet"};
  FontData font = readTitle(sheet);
  // An int, because after a last code of 255 it must reach 256.
  int code = font.first;
  std::string line;
  while (sheet.next(line)) {
    const std::vector<char> names = readHeader(sheet, line);
    const std::vector<GlyphCell> band = readBand(sheet, names.size());
    for (std::size_t c = 0; c < band.size(); ++c, ++code) {
      if (code > font.last || static_cast<unsigned char>(names[c]) != code) {
        sheet.fail(std::string("cell '") + names[c] + "' is out of code order");
      }
      GlyphMetrics glyph = boxAround(band[c]);
      // Taken before packGlyph appends, so it marks this glyph's first byte. A full cell packs to
      // 13 bytes, so 256 glyphs still fit 16 bits.
      glyph.bitmapOffset = static_cast<std::uint16_t>(font.bitmaps.size());
      packGlyph(band[c], glyph, font.bitmaps);
      font.glyphs.push_back(glyph);
      font.cells.push_back(band[c]);
    }
  }
  if (code != font.last + 1) {
    sheet.fail("the sheet ends before the last character");
  }
  return font;
}

}  // namespace kit::art
