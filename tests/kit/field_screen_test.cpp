// The practice field read back from a real terminal (tmux): the braille cells the
// field draws are decoded into the locator's 128x64 pixels and read as a person
// reads the panel, so a key is seen to reach the firmware: Enter opens its menu
// and Right moves the menu's highlight.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devices/panel_picture.h"
#include "shell_command.h"
#include "world/screen_reading.h"

namespace {

using kit::findText;
using kit::PanelPicture;

// The field runs in real time, its locator's power-up 2.2 s of it: this leaves
// room for a loaded machine, and a field that never shows the screen fails soon.
constexpr auto kRealTimeWait = std::chrono::seconds(20);

// A tmux server of the test's own, on its own socket, with the field in it.
class TerminalScreen {
 public:
  explicit TerminalScreen(const std::string& program) : socket_("kit_field_screen_" + std::to_string(getpid())) {
    run("-f /dev/null new-session -d -x 80 -y 24 '" + program + "'");
  }
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;
  TerminalScreen(TerminalScreen&&) = delete;
  TerminalScreen& operator=(TerminalScreen&&) = delete;
  ~TerminalScreen() { run("kill-server 2>/dev/null"); }

  void keys(const std::string& names) { run("send-keys " + names); }
  [[nodiscard]] bool running() { return run("has-session 2>/dev/null").status == 0; }

  // The locator's screen as the field drew it: 16 rows of 64 braille cells inside
  // the frame's border, each cell 2x4 pixels.
  [[nodiscard]] PanelPicture panel() {
    const std::string text = run("capture-pane -p").output;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    static constexpr std::array<std::array<unsigned, 4>, 2> kDotOf{
        {{0x01U, 0x02U, 0x04U, 0x40U}, {0x08U, 0x10U, 0x20U, 0x80U}}};  // the braille dots 1-3,7 and 4-6,8
    PanelPicture picture;
    for (int row = 0; row < PanelPicture::kHeight / 4 && row + 1 < static_cast<int>(lines.size()); ++row) {
      const std::string& line = lines[static_cast<std::size_t>(row) + 1];
      int cell = 0;
      for (std::size_t i = 0; i + 2 < line.size() && cell < PanelPicture::kWidth / 2; ++i) {
        const auto lead = static_cast<unsigned char>(line[i]);
        const auto second = static_cast<unsigned char>(line[i + 1]);
        if (lead != 0xE2U || second < 0xA0U || second > 0xA3U) {
          continue;  // the border, or anything else that is no braille cell
        }
        const unsigned dots = ((second & 0x03U) << 6U) | (static_cast<unsigned char>(line[i + 2]) & 0x3FU);
        for (int dx = 0; dx < 2; ++dx) {
          for (int dy = 0; dy < 4; ++dy) {
            const bool lit = (dots & kDotOf.at(static_cast<std::size_t>(dx)).at(static_cast<std::size_t>(dy))) != 0U;
            picture.set((cell * 2) + dx, (row * 4) + dy, lit);
          }
        }
        ++cell;
        i += 2;
      }
    }
    return picture;
  }

  // Looks again and again, for at most kRealTimeWait, until `holds` is true.
  bool waitFor(const std::function<bool(const PanelPicture&)>& holds) {
    const auto until = std::chrono::steady_clock::now() + kRealTimeWait;
    while (std::chrono::steady_clock::now() < until) {
      if (holds(panel())) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  kit_test::CommandResult run(const std::string& command) {
    return kit_test::runShell("tmux -L " + socket_ + " " + command);
  }

  std::string socket_;
};

// A menu row is highlighted when the band behind its text is lit across the screen.
bool highlighted(const PanelPicture& picture, const char* item) {
  const std::optional<kit::TextPlace> place = findText(picture, item);
  return place && picture.litInRow(place->baseline + 1) > PanelPicture::kWidth / 2;
}

TEST(PracticeFieldScreen, ReadsAsTheLocatorsScreenAndItsKeysWorkTheMenu) {
  TerminalScreen field{std::string(KIT_PROGRAM) + " demo --no-sound"};  // a terminal: the demo is the field
  ASSERT_TRUE(field.waitFor([](const PanelPicture& p) { return findText(p, "DIGITAL").has_value(); })) << field.panel();

  field.keys("Enter");
  ASSERT_TRUE(field.waitFor([](const PanelPicture& p) { return highlighted(p, "Receive analog"); })) << field.panel();
  EXPECT_TRUE(findText(field.panel(), "Digital menu")) << field.panel();
  EXPECT_FALSE(highlighted(field.panel(), "Sound"));

  field.keys("Right");  // clockwise: down the menu
  EXPECT_TRUE(field.waitFor([](const PanelPicture& p) { return highlighted(p, "Sound"); })) << field.panel();
  EXPECT_FALSE(highlighted(field.panel(), "Receive analog"));

  field.keys("q");
  const auto until = std::chrono::steady_clock::now() + kRealTimeWait;
  while (field.running() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(field.running());
}

}  // namespace
