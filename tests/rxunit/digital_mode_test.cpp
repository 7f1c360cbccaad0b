// The digital mode with a beacon's radio on the air: the strength, the tone, the
// LED, the payload and the graph, the loss of signal, and the settings that
// switch each of them off.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "locator_fixture.h"

namespace test {
namespace {

using kit::LocatorBoard;

constexpr int kTop = 13;
constexpr int kPayload = 60;
constexpr int kUnitX = 103;  // "dBm" ends at 127
// The piezo's tone for a request: 18 MHz over the period rounded down, plus one.
double toneFor(double hz) { return 18'000'000.0 / (std::floor(18'000'000.0 / hz) + 1.0); }

class DigitalModeTest : public LocatorTest {
 protected:
  explicit DigitalModeTest(Build build = Build::HostBuild) : LocatorTest(build) {}
  void SetUp() override { powerUp(); }
  // Sends `text` at -67 dBm and runs 20 ms past the frame.
  Nanos receive(std::string_view text, double dbm = -67.2) {
    const Nanos end = sendPacket(chip().now() + milliseconds(1), text, dbm);
    board.runUntil(end + milliseconds(20));
    return end;
  }
  int graphPixels() {
    int lit = 0;
    for (int y = 16; y < 64; ++y) {
      lit += screen().litInRow(y);
    }
    return lit;
  }
};

TEST_F(DigitalModeTest, BeforeAnyPacketNoSigBlinksEveryQuarterSecondInSilenceOverAnEmptyGraph) {
  std::vector<Nanos> changes;
  bool shown = textRight(127, kTop, 6) == "NO SIG";
  const Nanos from = chip().now();
  while (chip().now() < from + milliseconds(1300)) {
    board.runFor(milliseconds(2));
    EXPECT_EQ(textAt(0, kTop, 7), "DIGITAL");
    const std::string right = textRight(127, kTop, 6);
    if (right != "NO SIG" && right != "      ") {
      continue;  // a frame on its way to the panel
    }
    if ((right == "NO SIG") != shown) {
      shown = !shown;
      changes.push_back(chip().now());
    }
    EXPECT_EQ(graphPixels(), 0);
  }
  ASSERT_GE(changes.size(), 4U);
  for (std::size_t i = 1; i < changes.size(); ++i) {
    // Each change comes with the first pass 250 ms after the last, and reaches the
    // panel with that pass's frame: one frame's time early or late at most.
    EXPECT_GE(changes[i] - changes[i - 1], milliseconds(250) - milliseconds(10));
    EXPECT_LT(changes[i] - changes[i - 1], milliseconds(250) + milliseconds(12));
  }
  EXPECT_TRUE(board.piezo().tonesBetween(from, chip().now()).empty());
}

// Each build of the firmware: the host build and the chip image.
class DigitalModeOnEachBuild : public DigitalModeTest, public ::testing::WithParamInterface<Build> {
 protected:
  DigitalModeOnEachBuild() : DigitalModeTest(GetParam()) {}
};

TEST_P(DigitalModeOnEachBuild, GroundPacketShowsItsStrengthPlaysItsToneFlashesTheLedAndShowsItsText) {
  const Nanos frameEnd = receive("GROUND");
  EXPECT_EQ(textRight(127, kTop, 3), "dBm") << screen();
  EXPECT_EQ(textRight(kUnitX, kTop, 4), " -67");
  EXPECT_EQ(textAt(0, kPayload, 6), "GROUND");
  EXPECT_NEAR(board.piezo().frequencyNow(), toneFor(8 * -67 + 1540), 1e-6) << "1004 Hz asked for";
  EXPECT_EQ(graphPixels() - screen().litInRow(kPayload), graphPixels() - screen().litInRow(kPayload))
      << "one reading: a flat graph draws nothing";

  board.runFor(milliseconds(100));
  const std::vector<Span> led = highSpans(LocatorBoard::kLed, chip().now());
  ASSERT_EQ(led.size(), 2U) << "the power-up, then the packet";
  EXPECT_GT(led[1].begin, frameEnd);
  EXPECT_LT(led[1].begin, frameEnd + milliseconds(12)) << "the next pass takes the packet";
  EXPECT_GE(led[1].end - led[1].begin, milliseconds(50) - kTick);
  EXPECT_LT(led[1].end - led[1].begin, milliseconds(62)) << "out in the first pass after 50 ms";

  // A second reading, stronger: the graph has two points, the newest a full bar at the right.
  receive("GROUND", -60.2);
  EXPECT_EQ(textRight(kUnitX, kTop, 4), " -60");
  EXPECT_EQ(screen().litInColumn(127), 48);
  EXPECT_EQ(screen().litInColumn(126), 0) << "the older, weaker reading draws no bar";
}

INSTANTIATE_TEST_SUITE_P(Builds, DigitalModeOnEachBuild, ::testing::Values(Build::HostBuild, Build::ChipImage),
                         [](const auto& instance) { return std::string(buildName(instance.param)); });

TEST_F(DigitalModeTest, PayloadIsXoredOverTheGraph) {
  for (int i = 0; i < 128; ++i) {  // alternate readings: every other column a full bar
    receive("GROUND", i % 2 == 0 ? -60.2 : -70.2);
  }
  runToTheEndOfTheFrame();
  // Under the text a bar column shows the glyph inverted: read it with the bars' mask.
  kit::PanelPicture unmasked = screen();
  for (int x = 0; x < 128; ++x) {
    const bool bar = screen().lit(x, 20);  // above the text, inside every full bar
    for (int y = kPayload - 10; y <= kPayload + 2; ++y) {
      unmasked.set(x, y, unmasked.lit(x, y) != bar);
    }
  }
  EXPECT_EQ(ScreenReader::mono12().read(unmasked, 0, kPayload, 6), "GROUND") << screen();
}

TEST_F(DigitalModeTest, LossOfSignalBringsBackNoSigAndSilenceAndKeepsTheGraph) {
  receive("GROUND", -70.2);
  const Nanos last = receive("GROUND", -60.2);
  EXPECT_EQ(screen().litInColumn(127), 48);
  board.runUntil(last + milliseconds(480));
  EXPECT_EQ(textRight(127, kTop, 3), "dBm") << "within the 500 ms timeout";
  EXPECT_GT(board.piezo().frequencyNow(), 0.0) << "the tone goes on between packets";
  board.runUntil(last + milliseconds(530));
  EXPECT_EQ(board.piezo().frequencyNow(), 0.0);
  int payloadPixels = 0;
  for (int y = kPayload - 10; y <= kPayload + 2; ++y) {
    for (int x = 0; x < 48; ++x) {
      payloadPixels += screen().lit(x, y) ? 1 : 0;
    }
  }
  EXPECT_EQ(payloadPixels, 0) << "no payload without a signal";
  EXPECT_NE(textRight(127, kTop, 3), "dBm");
  EXPECT_EQ(screen().litInColumn(127), 48) << "the graph keeps its points";
  EXPECT_TRUE(runUntilText(127 - 48, kTop, "NO SIG", chip().now() + milliseconds(300)));
}

// Each option of the Timeout selector: the tone and the figure last that long
// after the last packet, and no longer.
struct TimeoutCase {
  int option;  // from the first, "50ms"
  int ms;      // as the option reads
};

class DigitalTimeoutTest : public DigitalModeTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(DigitalTimeoutTest, SignalIsLostThatLongAfterTheLastPacket) {
  constexpr int kTimeout = 3;
  constexpr int kDefaultOption = 3;  // "500ms"
  editAndGoBack({{kTimeout, GetParam().option - kDefaultOption}});
  const Nanos last = receive("GROUND");
  const Nanos timeout = milliseconds(GetParam().ms);
  board.runUntil(last + timeout - milliseconds(20));
  EXPECT_GT(board.piezo().frequencyNow(), 0.0) << "still within the timeout";
  EXPECT_EQ(textRight(127, kTop, 3), "dBm");
  board.runUntil(last + timeout + milliseconds(30));
  EXPECT_EQ(board.piezo().frequencyNow(), 0.0) << "past the timeout";
  EXPECT_NE(textRight(127, kTop, 3), "dBm");
}

INSTANTIATE_TEST_SUITE_P(Options, DigitalTimeoutTest,
                         ::testing::Values(TimeoutCase{0, 50}, TimeoutCase{1, 100}, TimeoutCase{2, 250},
                                           TimeoutCase{3, 500}, TimeoutCase{4, 750}, TimeoutCase{5, 1000}),
                         [](const auto& instance) { return "Timeout" + std::to_string(instance.param.ms) + "ms"; });

struct PayloadCase {
  const char* name;
  std::vector<std::uint8_t> fifo;  // the length byte and what follows it
  const char* shown;               // the 16 cells of the payload line
};

class PayloadTest : public DigitalModeTest, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(PayloadTest, PayloadIsShownWithinItsBounds) {
  const Nanos end = sendFifo(chip().now() + milliseconds(1), GetParam().fifo, -67.2);
  board.runUntil(end + milliseconds(20));
  EXPECT_EQ(textRight(kUnitX, kTop, 4), " -67") << "the packet was taken";
  EXPECT_EQ(textAt(0, kPayload, 16), GetParam().shown) << screen();
}

std::vector<std::uint8_t> fifoOf(std::uint8_t length, std::string_view bytes) {
  std::vector<std::uint8_t> fifo(bytes.begin(), bytes.end());
  fifo.insert(fifo.begin(), length);
  return fifo;
}

constexpr std::string_view kSixtyFour = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ()";

INSTANTIATE_TEST_SUITE_P(
    Payloads, PayloadTest,
    ::testing::Values(PayloadCase{"ZeroByte", fifoOf(7, std::string_view{"GRO\0UND", 7}), "GRO             "},
                      PayloadCase{"SixtyFourBytes", fifoOf(64, kSixtyFour), "0123456789abcdef"},
                      // The sender's packet engine sends zeros for what its FIFO lacks.
                      PayloadCase{"LengthBeyondTheBytesSent", fifoOf(40, "LOST"), "LOST            "}),
    [](const auto& instance) { return std::string(instance.param.name); });

// One of the digital menu's On/Off selectors set to Off, and what must still work.
struct SettingCase {
  const char* name;
  int item;
  bool tone;
  bool led;
  bool payload;
};

class DigitalSettingTest : public DigitalModeTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(DigitalSettingTest, SettingOffChangesOnlyItsOwnBehaviour) {
  editAndGoBack({{GetParam().item, 1}});
  const Nanos from = chip().now();
  receive("GROUND");
  EXPECT_EQ(textRight(kUnitX, kTop, 4), " -67") << screen();
  EXPECT_EQ(textAt(0, kPayload, 6) == "GROUND", GetParam().payload);
  EXPECT_EQ(board.piezo().frequencyNow() > 0.0, GetParam().tone);
  board.runFor(milliseconds(100));
  EXPECT_EQ(highSpans(LocatorBoard::kLed, chip().now()).back().begin > from, GetParam().led);
}

INSTANTIATE_TEST_SUITE_P(Settings, DigitalSettingTest,
                         ::testing::Values(SettingCase{"SoundOff", 1, false, true, true},
                                           SettingCase{"DataBlinkOff", 2, true, false, true},
                                           SettingCase{"ShowPayloadOff", 4, true, true, false}),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace test
