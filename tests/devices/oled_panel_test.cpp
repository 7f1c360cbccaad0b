// The OLED panel model driven with raw bytes over the virtual chip's SPI2, as any
// driver might send them: how the controller takes commands and data, and what a
// viewer of the locator's module then sees.
#include "devices/oled_panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display_board.h"

namespace test {
namespace {

using kit::PanelPicture;

// Starts each test with a reset pulse, because the panel notes a fault when it is driven before
// one. Helpers then send whole command sequences and frames.
class OledPanelTest : public DisplayBoardTest {
 protected:
  void SetUp() override {
    DisplayBoardTest::SetUp();
    pulseReset();
  }

  // Charge pump and display on, horizontal addressing over the whole RAM.
  void switchOn(bool remap = true, bool reversedScan = true) {
    // 0x8D 0x14 turns the charge pump on, 0x20 0x00 selects horizontal addressing, A1/A0 and C8/C0
    // set the column and row directions, and 0xAF switches the display on. The pump comes before
    // 0xAF, since a display switched on without it stays dark and is noted.
    sendCommands({0x8D, 0x14, 0x20, 0x00, static_cast<uint8_t>(remap ? 0xA1 : 0xA0),
                  static_cast<uint8_t>(reversedScan ? 0xC8 : 0xC0), 0xAF});
  }

  // A whole frame in page layout with the given RAM pixels lit.
  void writeFrame(const std::vector<std::pair<int, int>>& lit) {
    // 128 columns by 8 pages make 1024 bytes, each holding eight rows of one column.
    std::vector<uint8_t> frame(1024, 0);
    for (const auto& [column, row] : lit) {
      // The lowest bit is the top row of its page: row 10 lies in page 1 as bit 2, so it sets
      // 0x04. The OR keeps other pixels already set in the same byte.
      frame.at(PanelPicture::pageByte(column, row)) |= static_cast<uint8_t>(1U << (row % 8));
    }
    // Setting both windows to the full RAM also moves the address pointer to column 0, page 0. A
    // second frame therefore overwrites the first from its start. The byte order fits horizontal
    // addressing, so switchOn has to come first.
    sendCommands({0x21, 0, 127, 0x22, 0, 7});
    sendData(frame);
  }

  // pageByte takes a pixel row, so the page is turned into its first row: page 3 becomes row 24.
  [[nodiscard]] uint8_t ramAt(int column, int page) const {
    return panel.controller().ram().at(PanelPicture::pageByte(column, page * 8));
  }

  // The viewer's picture with exactly these pixels lit.
  static PanelPicture showing(const std::vector<std::pair<int, int>>& lit) {
    // The picture starts blank, so a comparison with it also fails on a lit pixel that is not in
    // the list.
    PanelPicture picture;
    for (const auto& [x, y] : lit) {
      picture.set(x, y, true);
    }
    return picture;
  }
};

TEST_F(OledPanelTest, ResetPutsTheRegistersBackButKeepsTheRam) {
  switchOn();
  sendCommands({0x81, 0x10, 0xA7, 0xD3, 0x05, 0x40 | 9});
  writeFrame({{3, 3}});
  // This is a copy, not a reference, so it still holds the bytes from before the pulse when the
  // two are compared.
  const kit::Ssd1306Controller::Ram ram = panel.controller().ram();
  pulseReset();
  const kit::ControllerRegisters& r = panel.controller().registers();
  EXPECT_FALSE(r.displayOn);
  EXPECT_FALSE(r.chargePump);
  EXPECT_FALSE(r.segmentRemap);
  EXPECT_FALSE(r.inverted);
  EXPECT_EQ(r.contrast, 0x7F);
  EXPECT_EQ(r.displayOffset, 0);
  EXPECT_EQ(r.startLine, 0);
  EXPECT_EQ(r.addressing, kit::Addressing::Page);
  EXPECT_EQ(panel.controller().ram(), ram);
  EXPECT_EQ(panel.picture(), PanelPicture{}) << "off after reset";
}

TEST_F(OledPanelTest, HorizontalAddressingFillsTheWindowPageByPageAndWrapsToItsStart) {
  // Columns 10 to 12 on pages 1 and 2 hold six bytes. Bytes 1 to 3 fill page 1 and bytes 4 to 6
  // fill page 2, then byte 7 replaces byte 1 and leaves the pointer at column 11, page 1.
  sendCommands({0x20, 0x00, 0x21, 10, 12, 0x22, 1, 2});
  sendData(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(ramAt(10, 1), 7) << "the seventh byte wrapped to the window's start";
  EXPECT_EQ(ramAt(11, 1), 2);
  EXPECT_EQ(ramAt(12, 1), 3);
  EXPECT_EQ(ramAt(10, 2), 4);
  EXPECT_EQ(ramAt(12, 2), 6);
  EXPECT_EQ(panel.controller().column(), 11);
  EXPECT_EQ(panel.controller().page(), 1);
}

TEST_F(OledPanelTest, VerticalAddressingFillsTheWindowColumnByColumn) {
  // The page advances first: bytes 1 and 2 go to column 100 on pages 6 and 7, bytes 3 and 4 to
  // column 101, and byte 5 returns to column 100, page 6.
  sendCommands({0x20, 0x01, 0x21, 100, 101, 0x22, 6, 7});
  sendData(std::vector<uint8_t>{1, 2, 3, 4, 5});
  EXPECT_EQ(ramAt(100, 6), 5);
  EXPECT_EQ(ramAt(100, 7), 2);
  EXPECT_EQ(ramAt(101, 6), 3);
  EXPECT_EQ(ramAt(101, 7), 4);
}

TEST_F(OledPanelTest, PageAddressingStaysOnItsPageAndWrapsToTheStartColumn) {
  // Page addressing is the mode after reset, so no mode command is needed. 0x05 gives the low four
  // bits of the column and 0x17 the high ones.
  sendCommands({0xB3, 0x05, 0x17});  // page 3, column 0x75
  std::vector<uint8_t> bytes(12);
  // Columns 117 to 127 take eleven bytes, 0x10 to 0x1A. The twelfth, 0x1B, has to wrap and
  // overwrites the first.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(0x10 + i);
  }
  sendData(bytes);
  EXPECT_EQ(ramAt(117, 3), 0x1B) << "the twelfth byte came back to column 117";
  EXPECT_EQ(ramAt(118, 3), 0x11);
  EXPECT_EQ(ramAt(127, 3), 0x1A);
  EXPECT_EQ(panel.controller().page(), 3);
}

// One row of the parameter table. The name becomes part of the test's name, so it must be unique
// and made of letters and digits.
struct MultiByteCommand {
  const char* name;
  std::vector<uint8_t> bytes;  // the command and arguments that look like commands
};

class ArgumentTest : public OledPanelTest, public ::testing::WithParamInterface<MultiByteCommand> {};

TEST_P(ArgumentTest, ArgumentBytesAreNotTakenAsCommands) {
  const std::vector<uint8_t>& bytes = GetParam().bytes;
  for (const uint8_t b : bytes) {
    sendCommands({b});  // one byte per transaction, as the locator's driver sends them
  }
  const kit::ControllerRegisters& r = panel.controller().registers();
  // The arguments are drawn from 0xAF, 0xA5 and 0xA7. Taken as commands, these would set
  // displayOn, entireDisplayOn and inverted in that order, so one false flag check covers them
  // all.
  EXPECT_FALSE(r.displayOn || r.entireDisplayOn || r.inverted) << GetParam().name;
  // If a command waited for one argument too many, it would swallow this 0xA7 and inverted would
  // stay false.
  sendCommands({0xA7});
  EXPECT_TRUE(panel.controller().registers().inverted) << "the byte after the arguments is a command again";
}

// The number of arguments differs by command: one for contrast, two for a window, six for the
// horizontal scroll and five for the diagonal one.
INSTANTIATE_TEST_SUITE_P(
    Commands, ArgumentTest,
    ::testing::Values(MultiByteCommand{"Contrast", {0x81, 0xAF}}, MultiByteCommand{"AddressingMode", {0x20, 0xA5}},
                      MultiByteCommand{"ColumnWindow", {0x21, 0xAF, 0xAF}},
                      MultiByteCommand{"PageWindow", {0x22, 0xA5, 0xA7}}, MultiByteCommand{"ChargePump", {0x8D, 0xAF}},
                      MultiByteCommand{"Multiplex", {0xA8, 0xA5}}, MultiByteCommand{"DisplayOffset", {0xD3, 0xAF}},
                      MultiByteCommand{"ClockDivide", {0xD5, 0xAF}}, MultiByteCommand{"Precharge", {0xD9, 0xA7}},
                      MultiByteCommand{"ComPins", {0xDA, 0xA7}}, MultiByteCommand{"VcomDeselect", {0xDB, 0xAF}},
                      MultiByteCommand{"VerticalScrollArea", {0xA3, 0xAF, 0xA5}},
                      MultiByteCommand{"HorizontalScroll", {0x26, 0xAF, 0xA5, 0xA7, 0xAF, 0xA5, 0xA7}},
                      MultiByteCommand{"DiagonalScroll", {0x29, 0xAF, 0xA5, 0xA7, 0xAF, 0xA5}}),
    [](const auto& instance) { return std::string(instance.param.name); });

struct Mounting {
  bool remap;
  bool reversedScan;
  std::vector<std::pair<int, int>> seen;  // where RAM pixels (0, 0) and (3, 10) appear
};

class MountingTest : public OledPanelTest, public ::testing::WithParamInterface<Mounting> {};

TEST_P(MountingTest, PictureIsUprightWithRemapAndReversedScanOnly) {
  switchOn(GetParam().remap, GetParam().reversedScan);
  // The second pixel has different distances from the edges, so a mirrored column and a mirrored
  // row cannot be confused.
  writeFrame({{0, 0}, {3, 10}});
  EXPECT_EQ(panel.picture(), showing(GetParam().seen));
}

// Without remap a column appears at 127 - x, so 3 becomes 124. Without reversed scan a row appears
// at 63 - y, so 10 becomes 53.
INSTANTIATE_TEST_SUITE_P(
    Settings, MountingTest,
    ::testing::Values(Mounting{true, true, {{0, 0}, {3, 10}}}, Mounting{false, true, {{127, 0}, {124, 10}}},
                      Mounting{true, false, {{0, 63}, {3, 53}}}, Mounting{false, false, {{127, 63}, {124, 53}}}),
    [](const auto& instance) {
      return std::string(instance.param.remap ? "A1" : "A0") + (instance.param.reversedScan ? "C8" : "C0");
    });

TEST_F(OledPanelTest, StartLineAndDisplayOffsetMoveThePictureUp) {
  switchOn();
  writeFrame({{7, 20}});
  // The low six bits carry the start line. RAM row 20 then appears at 20 - 5 = 15.
  sendCommands({0x40 | 5});
  EXPECT_EQ(panel.picture(), showing({{7, 15}}));
  // 0x40 first returns the start line to 0, so the offset acts alone: 20 - 3 = 17.
  sendCommands({0x40, 0xD3, 3});
  EXPECT_EQ(panel.picture(), showing({{7, 17}}));
  // 20 - 21 is -1, which modulo 64 gives row 63.
  sendCommands({0xD3, 21});
  EXPECT_EQ(panel.picture(), showing({{7, 63}})) << "row 20 wraps round to the bottom";
}

TEST_F(OledPanelTest, EachLookShowsTheRamAsItIsThen) {
  switchOn();
  writeFrame({{7, 20}});
  EXPECT_EQ(panel.picture(), showing({{7, 20}}));
  // Repeating the frame and then moving one bit would show up a picture that was kept from an
  // earlier look and not renewed.
  writeFrame({{7, 20}});
  EXPECT_EQ(panel.picture(), showing({{7, 20}})) << "the same bytes again";
  writeFrame({{7, 21}});
  EXPECT_EQ(panel.picture(), showing({{7, 21}})) << "one bit moved in RAM";
}

TEST_F(OledPanelTest, SmallerMultiplexDrivesFewerRows) {
  switchOn();
  // The multiplex argument is the number of rows less one, so 31 drives 32 rows. 0xA5 makes the
  // count independent of what the RAM holds.
  sendCommands({0xA5, 0xA8, 31});  // entire display on: every driven row lights up
  const PanelPicture picture = panel.picture();
  EXPECT_EQ(picture.litCount(), 128 * 32) << picture;
}

TEST_F(OledPanelTest, SequentialComPinsInterleaveThisGlassesRows) {
  switchOn();
  writeFrame({{0, 0}, {0, 1}, {0, 32}});
  // 0x02 selects sequential COM pins, while this glass is wired for the alternative layout. RAM
  // rows 0 to 31 then land on the even rows and 32 to 63 on the odd ones: row 1 appears at 2 and
  // row 32 at 1.
  sendCommands({0xDA, 0x02});
  EXPECT_EQ(panel.picture(), showing({{0, 0}, {0, 2}, {0, 1}}));
}

TEST_F(OledPanelTest, InversionEntireDisplayOnAndOffOverrideTheRam) {
  switchOn();
  writeFrame({});
  EXPECT_EQ(panel.picture().litCount(), 0);
  sendCommands({0xA7});
  EXPECT_EQ(panel.picture().litCount(), 128 * 64);
  // 0xA6 ends the inversion before 0xA5 lights everything, so the full count here comes from 0xA5
  // alone.
  sendCommands({0xA6, 0xA5});
  EXPECT_EQ(panel.picture().litCount(), 128 * 64);
  sendCommands({0xAE});
  EXPECT_EQ(panel.picture().litCount(), 0) << "off shows nothing, whatever else is set";
  // 0xA4 makes the panel follow the RAM again, which is still blank from the frame written above.
  sendCommands({0xAF, 0xA4});
  EXPECT_EQ(panel.picture().litCount(), 0);
}

TEST_F(OledPanelTest, ContrastSetsTheBrightness) {
  EXPECT_EQ(panel.brightness(), 0x7F);
  sendCommands({0x81, 0x10});
  EXPECT_EQ(panel.brightness(), 0x10);
}

// Ways of driving the panel that a real one would take badly, each noted once.
class PanelMisuseTest : public OledPanelTest {
 protected:
  // Searches the whole log for the text and then empties it. A test that expects several notes
  // must look for the others before calling this.
  void expectNoted(const std::string& fault) {
    EXPECT_NE(mcu.diagnostics().text().find(fault), std::string::npos) << mcu.diagnostics().text();
    mcu.diagnostics().clear();
  }

  // Changing the Init fields has no effect on the peripheral until HAL_SPI_Init writes them to its
  // registers.
  void restartBus(uint32_t prescaler, uint32_t phase) {
    displaySpi.Init.BaudRatePrescaler = prescaler;
    displaySpi.Init.CLKPhase = phase;
    ASSERT_EQ(HAL_SPI_Init(&displaySpi), HAL_OK);
  }
};

TEST_F(PanelMisuseTest, DisplayOnWithTheChargePumpOffStaysDark) {
  // 0xA5 would light every pixel whatever the RAM holds, so a dark picture can be put down to the
  // missing charge pump.
  sendCommands({0xA5, 0xAF});
  EXPECT_EQ(panel.picture(), PanelPicture{});
  expectNoted("charge pump off");
}

TEST_F(PanelMisuseTest, SerialClockAboveTenMegahertz) {
  restartBus(SPI_BAUDRATEPRESCALER_2, SPI_PHASE_1EDGE);  // 18 MHz
  // 0xE3 is the controller's no-operation command, so the clock rate is the one thing to complain
  // about.
  sendCommands({0xE3});
  expectNoted("above the controller's 10 MHz");
}

TEST_F(PanelMisuseTest, DataTakenOnTheFallingEdge) {
  // The prescaler of 32 keeps the clock well below 10 MHz, so the note can come from the clock
  // phase alone.
  restartBus(SPI_BAUDRATEPRESCALER_32, SPI_PHASE_2EDGE);
  sendCommands({0xE3});
  expectNoted("rising clock edge");
}

TEST_F(PanelMisuseTest, BytesWhileTheResetLineIsLowAreLost) {
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_10, GPIO_PIN_RESET);
  // Had these bytes been taken, they would have switched on the charge pump and the display.
  sendCommands({0x8D, 0x14, 0xAF});
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_10, GPIO_PIN_SET);
  EXPECT_FALSE(panel.controller().registers().displayOn);
  expectNoted("reset line is low");
}

TEST_F(PanelMisuseTest, ResetPulseShorterThanThreeMicroseconds) {
  // The two writes follow each other directly, so the line stays low for less than the required
  // time.
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_10, GPIO_PIN_RESET);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_10, GPIO_PIN_SET);
  expectNoted("shorter than the 3 us");
}

TEST_F(PanelMisuseTest, RamWrittenWhileScrolling) {
  // 0x26 takes six arguments, here with pages 0 to 7 as the scrolled area, and 0x2F then starts
  // the scroll.
  sendCommands({0x26, 0x00, 0x00, 0x00, 0x07, 0x00, 0xFF, 0x2F});
  sendData(std::vector<uint8_t>{0x55});
  expectNoted("written while scrolling");
}

TEST_F(PanelMisuseTest, InvalidSettingsAreRefused) {
  // A refused value leaves the register as it was, so multiplex keeps its reset value of 63 and
  // the addressing mode stays Page.
  sendCommands({0xA8, 5});
  EXPECT_EQ(panel.controller().registers().multiplex, 63);
  sendCommands({0x20, 0x03});
  EXPECT_EQ(panel.controller().registers().addressing, kit::Addressing::Page);
  sendCommands({0xFF});
  // The text is copied because expectNoted empties the log at the end of the test.
  const std::string noted = mcu.diagnostics().text();
  EXPECT_NE(noted.find("below 15"), std::string::npos) << noted;
  EXPECT_NE(noted.find("addressing mode 3"), std::string::npos) << noted;
  expectNoted("unknown command 0xFF");
}

// Built on the plain board fixture, which skips the reset pulse in OledPanelTest's set-up.
TEST_F(DisplayBoardTest, DrivingAPanelBeforeItsResetPulseIsNoted) {
  // A second panel that powers up with its reset line already high, on its own select line.
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_8 | GPIO_PIN_10 | GPIO_PIN_11, GPIO_PIN_SET);
  // The pin levels are written before PA11 becomes an output, so the new select line comes up high
  // and does not select the panel by accident.
  GPIO_InitTypeDef select{GPIO_PIN_11, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_HIGH};
  HAL_GPIO_Init(GPIOA, &select);
  kit::OledPanel unreset{mcu, kDataCommand, kReset};
  mcu.attachSpi(2, unreset, vchip::pa(11));
  const uint8_t command = 0xAE;
  // The second panel has its own select line, so the test frames this one-byte transaction by
  // hand.
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_11, GPIO_PIN_RESET);
  ASSERT_EQ(HAL_SPI_Transmit(&displaySpi, &command, 1, 100), HAL_OK);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_11, GPIO_PIN_SET);
  EXPECT_NE(mcu.diagnostics().text().find("before its reset pulse"), std::string::npos) << mcu.diagnostics().text();
  mcu.diagnostics().clear();
}

}  // namespace
}  // namespace test
