// The display driver on its own: the frame buffer it draws into, and the exact
// sequence of line changes, waits and transfers it makes through its callbacks,
// recorded by fakes.
#include "ssd1306.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "controller_commands.h"
#include "devices/panel_picture.h"

namespace {

// The callbacks are plain function pointers, so the fakes record into one log.
std::vector<std::string> calls;

// The log is global and outlives a test, so the fixture empties it before each one.
void record(std::string call) { calls.push_back(std::move(call)); }

std::string bytesOf(const uint8_t* data, std::size_t size) {
  // Up to 8 bytes are spelled out, so a command reads "transmit a5", while a whole frame is logged
  // only by its size.
  if (size > 8U) {
    return "transmit " + std::to_string(size) + " bytes";
  }
  std::ostringstream out;
  out << "transmit";
  for (const uint8_t byte : std::span<const uint8_t>{data, size}) {
    // The width applies to one output only and is set again for each byte. The conversion to int
    // makes the stream print a number instead of a character.
    out << " " << std::hex << std::setw(2) << std::setfill('0') << int{byte};
  }
  return out.str();
}

SSD1306 recordingDisplay() {
  // The pixel function is not chosen here; the fixture's SetUp does that before anything is drawn.
  SSD1306 display{};
  display.CS_L = [] { record("CS_L"); };
  display.CS_H = [] { record("CS_H"); };
  display.DC_L = [] { record("DC_L"); };
  display.DC_H = [] { record("DC_H"); };
  display.RST_L = [] { record("RST_L"); };
  display.RST_H = [] { record("RST_H"); };
  display.delay = [](uint32_t us) { record("delay " + std::to_string(us)); };
  display.transmit = [](const uint8_t* data, std::size_t size) { record(bytesOf(data, size)); };
  return display;
}

// The record of command bytes sent one at a time, each in a chip-select cycle of its own.
std::vector<std::string> commandSteps(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> steps;
  for (const uint8_t byte : bytes) {
    // Four records for each byte, so two commands give eight.
    steps.insert(steps.end(), {"CS_L", "DC_L", bytesOf(&byte, 1), "CS_H"});
  }
  return steps;
}

class Ssd1306Test : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    // The drawing functions write through the selected pixel function, so a mode must be set
    // before the first of them is called.
    ssd1306SetPixelMode(&display, SSD1306PixelSet);
  }

  [[nodiscard]] kit::PanelPicture screen() const { return kit::PanelPicture::fromPages(display.frame); }
  [[nodiscard]] int litPixels() const { return screen().litCount(); }

  SSD1306 display = recordingDisplay();
};

// Where a pixel lives in the frame: byte x + 128 * (y / 8), bit y % 8. For (5, 10) that is byte 5
// + 128 = 133 and bit 2, mask 0x04.
struct PixelPlace {
  uint16_t x;
  uint16_t y;
  std::size_t byte;
  uint8_t mask;
};

class PixelAddressingTest : public Ssd1306Test, public ::testing::WithParamInterface<PixelPlace> {};

TEST_P(PixelAddressingTest, EachModeActsOnTheOneBitOfThePixel) {
  const PixelPlace place = GetParam();
  SSD1306Frame expected{};
  setPixelNorm(display.frame, place.x, place.y);
  expected[place.byte] = place.mask;
  EXPECT_EQ(display.frame, expected);
  // Works on the pixel lit just before, so inverting it must leave the frame empty again.
  setPixelXor(display.frame, place.x, place.y);
  EXPECT_EQ(display.frame, SSD1306Frame{}) << "XOR inverts the lit pixel";
  // Clearing shows only on lit pixels, so the frame is filled first.
  display.frame.fill(0xFF);
  setPixelClear(display.frame, place.x, place.y);
  expected.fill(0xFF);
  // The complement is computed as an int and cut back to a byte: mask 0x04 leaves 0xFB.
  expected[place.byte] = static_cast<uint8_t>(~place.mask);
  EXPECT_EQ(display.frame, expected) << "Clear clears only the addressed bit";
}

INSTANTIATE_TEST_SUITE_P(Corners, PixelAddressingTest,
                         ::testing::Values(PixelPlace{0, 0, 0, 0x01}, PixelPlace{127, 63, 1023, 0x80},
                                           PixelPlace{5, 10, 133, 0x04}, PixelPlace{127, 0, 127, 0x01},
                                           PixelPlace{0, 63, 896, 0x80}),
                         [](const auto& instance) {
                           // GoogleTest accepts only letters and digits in such names, so the
                           // coordinates are joined by letters.
                           return "X" + std::to_string(instance.param.x) + "Y" + std::to_string(instance.param.y);
                         });

TEST_F(Ssd1306Test, PixelsOffTheScreenChangeNothingInAnyMode) {
  // Just past the edges, an unchecked address would still look plausible: (128, 0) gives byte 128,
  // which belongs to pixel (0, 8), and (0, 64) gives byte 1024, the first after the frame.
  const std::vector<std::pair<uint16_t, uint16_t>> outside = {
      {128, 0}, {0, 64}, {65535, 0}, {0, 65535}, {65535, 65535}};
  for (const SSD1306PixelFunc pixel : {setPixelNorm, setPixelXor, setPixelClear}) {
    // Both fills are needed: a stray set shows only on a dark frame and a stray clear only on a
    // lit one.
    for (const uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
      display.frame.fill(fill);
      for (const auto& [x, y] : outside) {
        pixel(display.frame, x, y);
      }
      SSD1306Frame unchanged{};
      unchanged.fill(fill);
      EXPECT_EQ(display.frame, unchanged);
    }
  }
}

TEST_F(Ssd1306Test, PixelModeSelectsTheOperationAndAnyOtherValueMeansSet) {
  ssd1306SetPixelMode(&display, SSD1306PixelXOR);
  EXPECT_EQ(display.setPixelFunc, setPixelXor);
  ssd1306SetPixelMode(&display, SSD1306PixelClear);
  EXPECT_EQ(display.setPixelFunc, setPixelClear);
  // Clear was selected just before, so finding the set operation here proves that the unknown
  // value chose it.
  ssd1306SetPixelMode(&display, static_cast<SSD1306PixelMode>(3));
  EXPECT_EQ(display.setPixelFunc, setPixelNorm);
  // Moves away from Set first, or the last check would pass even if selecting Set did nothing.
  ssd1306SetPixelMode(&display, SSD1306PixelXOR);
  ssd1306SetPixelMode(&display, SSD1306PixelSet);
  EXPECT_EQ(display.setPixelFunc, setPixelNorm);
}

struct LineCase {
  uint8_t startY;
  uint8_t endY;
  int firstLitRow;  // -1: nothing lit
  int lastLitRow;
};

class VLineTest : public Ssd1306Test, public ::testing::WithParamInterface<LineCase> {};

TEST_P(VLineTest, LightsTheRowsBetweenItsEndsThatLieOnTheScreen) {
  const LineCase line = GetParam();
  ssd1306VLine(&display, 40, line.startY, line.endY);
  const kit::PanelPicture picture = screen();
  // Both ends count: rows 16 to 63 make 63 - 16 + 1 = 48.
  const int expected = line.firstLitRow < 0 ? 0 : line.lastLitRow - line.firstLitRow + 1;
  EXPECT_EQ(picture.litCount(), expected) << picture;
  // The column holds as many lit pixels as the whole picture, so no other column was touched.
  EXPECT_EQ(picture.litInColumn(40), expected);
  if (expected > 0) {
    EXPECT_TRUE(picture.lit(40, line.firstLitRow));
    EXPECT_TRUE(picture.lit(40, line.lastLitRow));
  }
}

// An end of 64 is one row past the screen and is cut to 63. An end of 255 is the largest 8-bit
// value, where a row counter of that width would wrap to 0 instead of passing the end.
INSTANTIATE_TEST_SUITE_P(Bounds, VLineTest,
                         ::testing::Values(LineCase{16, 64, 16, 63}, LineCase{64, 64, -1, -1}, LineCase{10, 9, -1, -1},
                                           LineCase{7, 7, 7, 7}, LineCase{0, 255, 0, 63}, LineCase{255, 255, -1, -1}),
                         [](const auto& instance) {
                           return "From" + std::to_string(instance.param.startY) + "To" +
                                  std::to_string(instance.param.endY);
                         });

// A filled rectangle lights exactly the pixels between its corners, both included,
// that lie on the screen; crossed bounds draw nothing.
struct RectangleCase {
  const char* name;
  uint8_t x0, y0, x1, y1;
  int lit;
};

class RectangleTest : public Ssd1306Test, public ::testing::WithParamInterface<RectangleCase> {};

// The band from 16 to 32 includes both rows, hence 17 of them. The last case reaches far beyond
// the screen and must fill just its 128 by 64 pixels.
INSTANTIATE_TEST_SUITE_P(Corners, RectangleTest,
                         ::testing::Values(RectangleCase{"FullWidthBand", 0, 16, 127, 32, 128 * 17},
                                           RectangleCase{"SinglePixel", 9, 9, 9, 9, 1},
                                           RectangleCase{"CrossedColumns", 10, 0, 9, 5, 0},
                                           RectangleCase{"CrossedRows", 0, 10, 5, 9, 0},
                                           RectangleCase{"FullEightBitRange", 0, 0, 255, 255, 128 * 64}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(RectangleTest, LightsThePixelsBetweenItsCornersOnTheScreen) {
  const RectangleCase& r = GetParam();
  ssd1306FillRectangle(&display, r.x0, r.y0, r.x1, r.y1);
  const kit::PanelPicture picture = screen();
  EXPECT_EQ(picture.litCount(), r.lit) << picture;
  for (int y = 0; y < kit::PanelPicture::kHeight; ++y) {
    for (int x = 0; x < kit::PanelPicture::kWidth; ++x) {
      // Crossed corners need no special case: no x is both at least 10 and at most 9, so no pixel
      // is expected.
      const bool inside = x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
      // An assertion that stops at the first wrong pixel, since a misplaced rectangle could
      // otherwise report thousands.
      ASSERT_EQ(picture.lit(x, y), inside) << "(" << x << ", " << y << ")" << picture;
    }
  }
}

TEST_F(Ssd1306Test, RectangleInXorModeInvertsTheAreaUnderIt) {
  ssd1306FillRectangle(&display, 0, 0, 3, 0);
  ssd1306SetPixelMode(&display, SSD1306PixelXOR);
  // Columns 0 to 3 are lit and 2 to 5 are inverted, so 2 and 3 go dark, 4 and 5 light up, and 0,
  // 1, 4 and 5 remain.
  ssd1306FillRectangle(&display, 2, 0, 5, 0);
  const kit::PanelPicture picture = screen();
  EXPECT_EQ(picture.litInRow(0), 4) << picture;
  for (const int x : {0, 1, 4, 5}) {
    EXPECT_TRUE(picture.lit(x, 0)) << x;
  }
}

TEST_F(Ssd1306Test, FillFrameRepeatsThePatternInEveryByte) {
  ssd1306FillFrame(&display, 0x01);
  const kit::PanelPicture stripes = screen();
  for (int y = 0; y < 64; ++y) {
    // Bit 0 is the top row of each group of eight, so 0x01 lights rows 0, 8, 16 and so on up to
    // 56.
    EXPECT_EQ(stripes.litInRow(y), y % 8 == 0 ? 128 : 0) << "row " << y;
  }
  ssd1306FillFrame(&display, 0xFF);
  EXPECT_EQ(litPixels(), 128 * 64);
  ssd1306ClearFrame(&display);
  EXPECT_EQ(litPixels(), 0);
  EXPECT_TRUE(calls.empty()) << "drawing sends nothing";
}

TEST_F(Ssd1306Test, ShowBitmapCopiesTheFrameAndSendsNothing) {
  SSD1306Frame picture{};
  for (std::size_t i = 0; i < picture.size(); ++i) {
    // Neighbouring bytes differ, so a copy shifted by one byte would not compare equal.
    picture[i] = static_cast<uint8_t>(i * 7U);
  }
  ssd1306ShowBitmap(&display, picture);
  EXPECT_EQ(display.frame, picture);
  EXPECT_TRUE(calls.empty());
}

TEST_F(Ssd1306Test, ShowFrameSetsTheFullWindowThenSendsTheBufferInOneTransfer) {
  ssd1306ShowFrame(&display);
  // The outer select and command lines come before the window bytes, which each select the chip
  // again, so CS_L is recorded a second time before the first byte.
  std::vector<std::string> expected = {"CS_L", "DC_L"};
  const std::vector<std::string> window = commandSteps(test::fullWindow());
  expected.insert(expected.end(), window.begin(), window.end());
  // DC goes high before the transfer, because the controller takes bytes sent with it low as
  // commands and would not store them as picture data.
  expected.insert(expected.end(), {"CS_H", "DC_H", "CS_L", "transmit 1024 bytes", "CS_H"});
  EXPECT_EQ(calls, expected);
}

TEST_F(Ssd1306Test, InitResetsWaitsAndSendsTheSetupOneByteAtATime) {
  // A mode and a frame content that set-up would not produce by itself, so the checks at the end
  // show that it resets the first and leaves the second alone.
  display.setPixelFunc = setPixelXor;
  display.frame.fill(0x5A);
  ssd1306Init(&display);
  // The reset line is held low for 1000 and then given 100000 to settle, both before the first
  // command.
  std::vector<std::string> expected = {"RST_L", "delay 1000", "RST_H", "delay 100000", "CS_L", "DC_L"};
  const std::vector<std::string> setUp = commandSteps(test::controllerSetUpBytes());
  expected.insert(expected.end(), setUp.begin(), setUp.end());
  expected.insert(expected.end(), {"DC_H", "CS_H"});
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(display.setPixelFunc, setPixelNorm);
  SSD1306Frame untouched{};
  untouched.fill(0x5A);
  EXPECT_EQ(display.frame, untouched);
}

TEST_F(Ssd1306Test, ContentAndOnOffSendTheirValueAsOneCommand) {
  ssd1306SetContent(&display, SSD1306WholeOn);
  ssd1306SetOnOff(&display, SSD1306Off);
  // 0xA5 lights the whole panel whatever its memory holds, and 0xAE switches the display off.
  EXPECT_EQ(calls, commandSteps({0xA5, 0xAE}));
}

}  // namespace
