// The signal history graph drawn into the display's frame buffer: bars scaled to
// the window's range, newest at the right edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devices/panel_picture.h"
#include "display.h"
#include "rssi.h"

namespace {

// The display and the reading history are shared by the whole process and outlive a test, so SetUp
// resets pixel mode, frame and history. The panel is not involved: the tests read the frame buffer
// directly.
class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ssd1306SetPixelMode(dispGetSSD1306(), SSD1306PixelSet);
    dispClear();
    rssiClear();
  }

  static void add(const std::vector<RssiValue>& readings) {
    for (const RssiValue r : readings) {
      rssiAdd(r);
    }
  }

  // The frame is cleared first because rssiRender draws over what is there; a test that needs a
  // background calls rssiRender itself.
  static kit::PanelPicture rendered() {
    dispClear();
    rssiRender();
    return kit::PanelPicture::fromPages(dispGetSSD1306()->frame);
  }

  // The bar of a column: its height, checked to stand on the bottom row unbroken.
  static int barAt(const kit::PanelPicture& picture, int column) {
    // The height is the count of lit pixels in the column. If that many bottom rows are all lit,
    // no lit pixel can be elsewhere in it; a count of 0 skips the loop.
    const int height = picture.litInColumn(column);
    for (int y = 64 - height; y < 64; ++y) {
      EXPECT_TRUE(picture.lit(column, y)) << "bar of column " << column << " is broken at row " << y << picture;
    }
    return height;
  }
};

// Readings run oldest first but bars newest first, so {-90, -60} gives {48, 0}.
struct GraphCase {
  const char* name;
  std::vector<RssiValue> readings;
  std::vector<int> bars;  // from column 127 leftwards
};

class GraphScalingTest : public GraphTest, public ::testing::WithParamInterface<GraphCase> {};

TEST_P(GraphScalingTest, BarsScaleFromTheSmallestReadingToTheLargest) {
  add(GetParam().readings);
  const kit::PanelPicture picture = rendered();
  int drawn = 0;
  for (std::size_t i = 0; i < GetParam().bars.size(); ++i) {
    EXPECT_EQ(barAt(picture, 127 - static_cast<int>(i)), GetParam().bars[i]) << "column " << 127 - i << picture;
    drawn += GetParam().bars[i];
  }
  EXPECT_EQ(picture.litCount(), drawn) << "nothing outside the bars" << picture;
}

// A bar is (reading - smallest) * 48 / (largest - smallest), cut to a whole number: -99 in -100 to
// -50 gives 48 / 50 = 0. In the last case 16383 * 48 / 32767 is just under 24 and gives 23. Equal
// readings have no range and give bars of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphScalingTest,
    ::testing::Values(GraphCase{"TwoReadings", {-90, -60}, {48, 0}}, GraphCase{"ThreeReadings", {0, 1, 2}, {48, 24, 0}},
                      GraphCase{"RoundsTowardZero", {-100, -99, -50}, {48, 0, 0}},
                      GraphCase{"EndsOfTheSixteenBitRange", {-32768, 32767, 0}, {24, 48, 0}},
                      GraphCase{"SingleReading", {-70}, {0}}, GraphCase{"FlatHistory", {5, 5, 5, 5}, {0, 0, 0, 0}},
                      GraphCase{"OldestIsTheLargest", {-60, -90, -75}, {24, 0, 48}},
                      GraphCase{"RoundsTowardZeroOverTheWholeRange", {-32768, -1, -16385}, {23, 48, 0}}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(GraphTest, EmptyHistoryDrawsNothing) {
  add({-90, -60});
  rssiClear();
  EXPECT_EQ(rendered(), kit::PanelPicture{});
}

TEST_F(GraphTest, TheOldestReadingFallsOutAfter128AndTakesItsExtremeWithIt) {
  std::vector<RssiValue> readings = {-120, -100};  // the first is the lowest, and drops out
  // With these 127 there are 129 readings, one more than the graph holds. Were -120 still the
  // floor, -100 would scale to 20 * 48 / 70 = 13 instead of 0.
  for (int i = 0; i < 127; ++i) {
    readings.push_back(static_cast<RssiValue>(-50 - (i % 2)));
  }
  add(readings);
  const kit::PanelPicture picture = rendered();
  EXPECT_EQ(barAt(picture, 0), 0) << "column 0 holds the second reading, now the smallest";
  EXPECT_EQ(barAt(picture, 127), 48) << "-50 is the largest";
  EXPECT_EQ(barAt(picture, 126), 47) << "-51 scales to 49 * 48 / 50, with -100 as the floor";
}

TEST_F(GraphTest, GraphLeavesTheTextLineFreeAndUsesTheCurrentPixelMode) {
  add({0, 100, 0, 100});
  ssd1306FillFrame(dispGetSSD1306(), 0xFF);
  ssd1306SetPixelMode(dispGetSSD1306(), SSD1306PixelXOR);
  rssiRender();
  const kit::PanelPicture picture = kit::PanelPicture::fromPages(dispGetSSD1306()->frame);
  // On a fully lit frame XOR turns the bars dark. The two readings of 100 each take out 48 pixels,
  // in columns 127 and 125, from row 16 down; the zeros in 126 and 124 change nothing.
  EXPECT_EQ(picture.litCount(), (128 * 64) - (2 * 48)) << picture;
  EXPECT_FALSE(picture.lit(127, 16));
  EXPECT_TRUE(picture.lit(127, 15));
  EXPECT_TRUE(picture.lit(126, 63));
}

}  // namespace
