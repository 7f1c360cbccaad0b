// The display glue on the virtual chip, seen at the hardware boundary: the display
// lines, the SPI transactions, the waits, and the picture the OLED panel shows.
#include "display.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Mono12.h"
#include "TitleLogo.h"
#include "art/picture_art.h"
#include "controller_commands.h"
#include "display_board.h"

namespace test {
namespace {

using vchip::milliseconds;

class DisplayTest : public DisplayBoardTest {};

// The bytes of the transactions on the display bus, one vector per chip-select cycle.
std::vector<std::vector<uint8_t>> transactionsOn(vchip::Mcu& mcu) {
  std::vector<std::vector<uint8_t>> bytes;
  for (const vchip::SpiTransaction& t : mcu.spi(2).transactions()) {
    bytes.push_back(t.mosi);
  }
  return bytes;
}

TEST_F(DisplayTest, InitPulsesResetWaitsThenSendsEachSetupByteAsACommandOfItsOwn) {
  dispInit(&displaySpi);

  // The driver's set-up, then display on and RAM content once more from the glue.
  std::vector<uint8_t> commands = controllerSetUpBytes();
  commands.insert(commands.end(), {0xAF, 0xA4});
  std::vector<std::vector<uint8_t>> expected;
  expected.reserve(commands.size());
  for (const uint8_t byte : commands) {
    expected.push_back({byte});
  }
  EXPECT_EQ(transactionsOn(mcu), expected);
  EXPECT_EQ(panel.commandBytes(), commands.size());
  EXPECT_EQ(panel.dataBytes(), 0U) << "the buffer is cleared, not sent";

  const std::vector<vchip::PinChange> reset = mcu.gpio().historyOf(kReset);
  ASSERT_EQ(reset.size(), 1U) << "low from the board's set-up, released once";
  EXPECT_TRUE(reset[0].level);
  const vchip::SpiTransaction& first = mcu.spi(2).transactions().front();
  const vchip::Nanos firstByteAt = first.end - mcu.spi(2).frameTime();
  EXPECT_GE(firstByteAt - reset[0].time, milliseconds(97)) << "the 100000 us wait, in 1024 us steps";
  EXPECT_LT(firstByteAt - reset[0].time, milliseconds(99));
  EXPECT_TRUE(mcu.gpio().level(kChipSelect)) << "deselected";

  const kit::ControllerRegisters& r = panel.controller().registers();
  EXPECT_TRUE(r.displayOn);
  EXPECT_TRUE(r.chargePump);
  EXPECT_TRUE(r.segmentRemap);
  EXPECT_TRUE(r.comScanReversed);
  EXPECT_EQ(r.addressing, kit::Addressing::Horizontal);
  EXPECT_EQ(r.contrast, 0xCF);

  SSD1306* display = dispGetSSD1306();
  EXPECT_EQ(display->frame, SSD1306Frame{});
  EXPECT_EQ(display->setPixelFunc, setPixelNorm);
}

// The level changes of the three display lines, in order, as "RST+" or "CS-".
std::vector<std::string> lineChanges(vchip::Mcu& mcu) {
  std::vector<std::string> changes;
  for (const vchip::PinChange& change : mcu.gpio().history()) {
    const char* name = change.pin == vchip::pa(8)    ? "CS"
                       : change.pin == vchip::pa(9)  ? "DC"
                       : change.pin == vchip::pa(10) ? "RST"
                                                     : nullptr;
    if (name != nullptr) {
      changes.push_back(std::string(name) + (change.level ? "+" : "-"));
    }
  }
  return changes;
}

TEST_F(DisplayTest, InitDrivesTheDisplayLinesInTheDriversOrder) {
  mcu.gpio().clearHistory();  // all three lines are low from the board's set-up
  dispInit(&displaySpi);
  // Reset released; the first command finds the controller selected already; each
  // command byte ends its own cycle; D/C goes high after the set-up, and low again
  // for the two commands dispInit sends after it.
  std::vector<std::string> expected = {"RST+", "CS+"};
  for (std::size_t byte = 1; byte < controllerSetUpBytes().size(); ++byte) {
    expected.insert(expected.end(), {"CS-", "CS+"});
  }
  expected.insert(expected.end(), {"DC+", "CS-", "DC-", "CS+", "CS-", "CS+"});
  EXPECT_EQ(lineChanges(mcu), expected);
}

TEST_F(DisplayTest, ResetPulseLastsAtLeastTheMillisecondOfItsWait) {
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_10, GPIO_PIN_SET);  // released, so that the pulse shows
  mcu.gpio().clearHistory();
  dispInit(&displaySpi);
  const std::vector<vchip::PinChange> reset = mcu.gpio().historyOf(kReset);
  ASSERT_EQ(reset.size(), 2U);
  EXPECT_FALSE(reset[0].level);
  EXPECT_GE(reset[1].time - reset[0].time, milliseconds(1));
  EXPECT_LE(reset[1].time - reset[0].time, milliseconds(2));
}

struct DelayCase {
  uint32_t microSeconds;
  uint32_t milliSeconds;  // what HAL_Delay is asked for
};

class DisplayDelayTest : public DisplayBoardTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DisplayDelayTest, WaitsTheMicrosecondsShiftedToMillisecondsButAtLeastOne) {
  const uint32_t start = mcu.tick();
  displayDelay(GetParam().microSeconds);
  EXPECT_EQ(mcu.tick() - start, GetParam().milliSeconds + 1U) << "HAL_Delay(n) waits n + 1 ticks";
}

INSTANTIATE_TEST_SUITE_P(Conversions, DisplayDelayTest,
                         ::testing::Values(DelayCase{0, 1}, DelayCase{1000, 1}, DelayCase{2047, 1}, DelayCase{2048, 2},
                                           DelayCase{100000, 97}),
                         [](const auto& instance) { return std::to_string(instance.param.microSeconds) + "us"; });

TEST_F(DisplayTest, UpdateSetsTheFullWindowThenSendsTheWholeFrameAsData) {
  dispInit(&displaySpi);
  mcu.spi(2).clearTransactions();
  SSD1306* display = dispGetSSD1306();
  for (std::size_t i = 0; i < display->frame.size(); ++i) {
    display->frame[i] = static_cast<uint8_t>(i ^ (i >> 3U));
  }
  dispUpdate();
  const std::vector<std::vector<uint8_t>> sent = transactionsOn(mcu);
  ASSERT_EQ(sent.size(), fullWindow().size() + 1U) << "each window byte in its own cycle, then the frame";
  for (std::size_t i = 0; i < fullWindow().size(); ++i) {
    EXPECT_EQ(sent[i], std::vector<uint8_t>{fullWindow()[i]});
  }
  EXPECT_EQ(sent.back(), std::vector<uint8_t>(display->frame.begin(), display->frame.end()));
  EXPECT_EQ(panel.controller().ram(), display->frame) << "the controller takes the buffer unchanged";
  EXPECT_EQ(panel.picture(), kit::PanelPicture::fromPages(display->frame));
}

TEST_F(DisplayTest, TitlePictureAppearsUprightAsDrawnInItsArt) {
  dispInit(&displaySpi);
  ssd1306ShowBitmap(dispGetSSD1306(), titleLogo);
  dispUpdate();
  std::ifstream art{KIT_SOURCE_DIR "/rxunit/art/TitleLogo.txt"};
  ASSERT_TRUE(art) << "the title picture's art";
  const kit::PanelPicture drawn = kit::PanelPicture::fromRows(kit::art::readPictureArt(art).rows);
  EXPECT_EQ(panel.picture(), drawn);
}

TEST_F(DisplayTest, TextAppearsOnThePanelAtTheRowsTheFontGivesAboutItsBaseline) {
  dispInit(&displaySpi);
  ssd1306OutTextXY(dispGetSSD1306(), &Mono12, 0, 13, "Aj_");
  dispUpdate();
  // Rows 3 to 15: the capital stands on baseline 13, j reaches from its ascender to
  // its descender, the underscore lies two rows below the baseline.
  const std::vector<std::string> expected = {
      "............#...........",  // 3
      "...##...................",  // 4
      "...##...................",  // 5
      "...##.....###...........",  // 6
      "..#..#......#...........",  // 7
      "..#..#......#...........",  // 8
      "..#..#......#...........",  // 9
      "..####......#...........",  // 10
      ".#....#.....#...........",  // 11
      ".#....#.....#...........",  // 12
      "............#...........",  // 13, the baseline
      "............#...........",  // 14
      "..........##....#######.",  // 15
  };
  std::vector<std::string> rows(64, std::string(128, '.'));
  for (std::size_t r = 0; r < expected.size(); ++r) {
    rows[3 + r].replace(0, expected[r].size(), expected[r]);
  }
  EXPECT_EQ(panel.picture(), kit::PanelPicture::fromRows(rows));
}

TEST_F(DisplayTest, ClearedFrameBlanksThePanelOnUpdate) {
  dispInit(&displaySpi);
  EXPECT_NE(panel.picture(), kit::PanelPicture{}) << "the RAM holds noise until the first update";
  dispUpdate();
  EXPECT_EQ(panel.picture(), kit::PanelPicture{});
}

TEST_F(DisplayTest, TransmitSendsBuffersLongerThanTheSixteenBitCountWhole) {
  dispInit(&displaySpi);
  const std::vector<uint8_t> bytes(70000, 0x3C);
  DC_H();
  CS_L();
  transmit(bytes.data(), bytes.size());
  CS_H();
  ASSERT_FALSE(mcu.spi(2).transactions().empty());
  EXPECT_EQ(mcu.spi(2).transactions().back().mosi, bytes);
}

}  // namespace
}  // namespace test
