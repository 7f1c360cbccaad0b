// The practice field as a person meets it, on a pseudo-terminal: the screen and
// its status appear, a key turns the knob, 'q' quits and gives the terminal back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell_command.h"
#include "terminal_session.h"

namespace {

using kit_test::TerminalSession;

constexpr const char* kRightArrow = "\x1bOC";            // what xterm sends with the keypad in application mode
constexpr const char* kLeaveFullScreen = "\x1b[?1049l";  // xterm's rmcup: the terminal's own screen back

// A braille cell with at least one dot: the locator's screen drawn in the terminal.
bool showsBraillePixels(const std::string& output) {
  for (std::size_t i = 0; i + 2 < output.size(); ++i) {
    const auto lead = static_cast<unsigned char>(output[i]);
    const auto second = static_cast<unsigned char>(output[i + 1]);
    const auto third = static_cast<unsigned char>(output[i + 2]);
    if (lead == 0xE2 && second >= 0xA0 && second <= 0xA3 && !(second == 0xA0 && third == 0x80)) {
      return true;
    }
  }
  return false;
}

TEST(PracticeField, ShowsTheScreenTurnsTheKnobAndQuitsRestoringTheTerminal) {
  TerminalSession field{KIT_PROGRAM, {"field", "--no-sound"}, 80, 24};
  ASSERT_TRUE(field.waitFor("q quit")) << field.output();
  ASSERT_TRUE(field.waitFor("locator  LED")) << field.output();
  ASSERT_TRUE(field.waitFor("beacon   LED")) << field.output();
  EXPECT_TRUE(field.waitFor("sound off")) << field.output();
  // The title picture comes up within the locator's first moments.
  const auto until = std::chrono::steady_clock::now() + kit_test::kRealTimeWait;
  while (!showsBraillePixels(field.output()) && std::chrono::steady_clock::now() < until) {
    field.waitFor("\x1b", field.output().size(), std::chrono::seconds(1));
  }
  ASSERT_TRUE(showsBraillePixels(field.output()));

  const std::size_t before = field.output().size();
  field.type(kRightArrow);
  EXPECT_TRUE(field.waitFor("knob +1", before)) << field.output().substr(before);

  const std::size_t beforeQuit = field.output().size();
  field.type("q");
  EXPECT_EQ(field.waitForExit(), 0);
  EXPECT_NE(field.output().find(kLeaveFullScreen, beforeQuit), std::string::npos);
}

TEST(PracticeField, SaysSoWhenTheTerminalIsTooSmall) {
  TerminalSession field{KIT_PROGRAM, {"field", "--no-sound"}, 60, 20};
  EXPECT_TRUE(field.waitFor("too small")) << field.output();
  EXPECT_TRUE(field.waitFor("80x24"));
  field.type("q");
  EXPECT_EQ(field.waitForExit(), 0);
}

// In a terminal the demo is the field, unless its options ask for a flight: then it
// flies that one headless, as it would without a terminal.
TEST(PracticeField, TheDemoInATerminalFliesTheFlightItsOptionsAskFor) {
  const std::filesystem::path dir = kit_test::scratchDirectory("demo_in_a_terminal");
  const std::filesystem::path scenario = dir / "short.txt";
  std::ofstream(scenario) << "0s distance 30\n3s expect text \"GROUND\" within 1s\n3.2s frame pad\n";
  TerminalSession demo{KIT_PROGRAM,
                       {"demo", "--scenario", scenario.string(), "--frames", (dir / "frames").string(), "--trace",
                        (dir / "trace.txt").string()},
                       80,
                       24};
  EXPECT_EQ(demo.waitForExit(), 0) << demo.output();
  EXPECT_TRUE(std::filesystem::exists(dir / "frames" / "pad.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "frames" / "summary.txt"));
  EXPECT_GT(std::filesystem::file_size(dir / "trace.txt"), 0U);
  std::filesystem::remove_all(dir);
}

}  // namespace
