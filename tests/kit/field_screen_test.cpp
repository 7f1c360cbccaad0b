// The practice field read back from a real terminal (tmux): the braille cells the
// field draws are decoded into the locator's 128x64 pixels and read as a person
// reads the panel, so a key is seen to reach the firmware: Enter opens its menu
// and Right moves the menu's highlight.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devices/panel_picture.h"
#include "terminal_screen.h"
#include "world/screen_reading.h"

namespace {

using kit::findText;
using kit::PanelPicture;
using kit_test::TerminalScreen;

// A menu row is highlighted when the band behind its text is lit across the screen.
bool highlighted(const PanelPicture& picture, const char* item) {
  const std::optional<kit::TextPlace> place = findText(picture, item);
  return place && picture.litInRow(place->baseline + 1) > PanelPicture::kWidth / 2;
}

TEST(PracticeFieldScreen, ReadsAsTheLocatorsScreenAndItsKeysWorkTheMenu) {
  TerminalScreen field{kit_test::shellQuoted(KIT_PROGRAM) + " demo --no-sound", 80,
                       24};  // a terminal: the demo is the field
  ASSERT_TRUE(field.waitFor([](const PanelPicture& p) { return findText(p, "DIGITAL").has_value(); })) << field.panel();

  field.keys("Enter");
  ASSERT_TRUE(field.waitFor([](const PanelPicture& p) { return highlighted(p, "Receive analog"); })) << field.panel();
  EXPECT_TRUE(findText(field.panel(), "Digital menu")) << field.panel();
  EXPECT_FALSE(highlighted(field.panel(), "Sound"));

  field.keys("Right");  // clockwise: down the menu
  EXPECT_TRUE(field.waitFor([](const PanelPicture& p) { return highlighted(p, "Sound"); })) << field.panel();
  EXPECT_FALSE(highlighted(field.panel(), "Receive analog"));

  field.keys("q");
  const auto until = std::chrono::steady_clock::now() + kit_test::kRealTimeWait;
  while (field.running() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(field.running());
}

// The terminal's text as one line: each line's words, one space between them.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    bool space = true;  // a break between two lines is a space too
    for (const char c : line) {
      if (c == ' ') {
        space = true;
        continue;
      }
      if (space && !text.empty()) {
        text += ' ';
      }
      text += c;
      space = false;
    }
  }
  return text;
}

// However small the terminal, the whole message shows, wrapped to its width.
TEST(PracticeFieldScreen, TheTooSmallMessageFitsTheTerminalItIsShownIn) {
  TerminalScreen field{kit_test::shellQuoted(KIT_PROGRAM) + " field --no-sound", 30, 10};
  const std::string message =
      "The terminal is too small: the practice field needs 80x24, this one is 30x10. "
      "Make it larger, or press q to quit.";
  EXPECT_TRUE(field.waitForLines([&](const std::vector<std::string>& lines) { return joined(lines) == message; }))
      << joined(field.lines());
  field.keys("q");
}

// The status line as a person reads it: lift-off flies the rocket up.
TEST(PracticeFieldScreen, LiftOffShowsTheRocketClimbing) {
  TerminalScreen field{kit_test::shellQuoted(KIT_PROGRAM) + " field --no-sound --speed 5", 80, 24};
  ASSERT_TRUE(field.waitForLines([](const auto& lines) {
    return joined(lines).find("on the pad") != std::string::npos;
  })) << joined(field.lines());
  field.keys("l");
  EXPECT_TRUE(field.waitForLines([](const auto& lines) {
    const std::string text = joined(lines);
    return text.find("lifted off") != std::string::npos && text.find(" m away, 0 m up") == std::string::npos;
  })) << joined(field.lines());
  field.keys("q");
}

}  // namespace
