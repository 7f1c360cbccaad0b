/*
 * Drives a program in a detached tmux session, each request being one shell line sent through
 * run(). The constructor starts the session and the destructor kills its server. The socket name
 * holds only the process id, so a process should keep one object at a time. panel() decodes what
 * lines() captures, and the waits repeat such captures until a condition holds or kRealTimeWait
 * runs out.
 */
#include "terminal_screen.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <thread>

namespace kit_test {

using kit::PanelPicture;

TerminalScreen::TerminalScreen(const std::string& program, int columns, int rows)
    : socket_("kit_terminal_screen_" + std::to_string(getpid())) {
  // An empty configuration keeps a person's own tmux settings out of the test.
  run("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
      shellQuoted(program));
}

TerminalScreen::~TerminalScreen() { run("kill-server 2>/dev/null"); }

void TerminalScreen::keys(const std::string& names) { run("send-keys " + names); }

bool TerminalScreen::running() { return run("has-session 2>/dev/null").status == 0; }

std::vector<std::string> TerminalScreen::lines() {
  const std::string text = run("capture-pane -p").output;
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

PanelPicture TerminalScreen::panel() {
  const std::vector<std::string> shown = lines();
  static constexpr std::array<std::array<unsigned, 4>, 2> kDotOf{
      {{0x01U, 0x02U, 0x04U, 0x40U}, {0x08U, 0x10U, 0x20U, 0x80U}}};  // the braille dots 1-3,7 and 4-6,8
  PanelPicture picture;
  for (int row = 0; row < PanelPicture::kHeight / 4 && row + 1 < static_cast<int>(shown.size()); ++row) {
    const std::string& line = shown[static_cast<std::size_t>(row) + 1];
    int cell = 0;
    for (std::size_t i = 0; i + 2 < line.size() && cell < PanelPicture::kWidth / 2; ++i) {
      const auto lead = static_cast<unsigned char>(line[i]);
      const auto second = static_cast<unsigned char>(line[i + 1]);
      if (lead != 0xE2U || second < 0xA0U || second > 0xA3U) {
        continue;  // the border, or anything else that is no braille cell
      }
      // The cell's dots are the low 8 bits of its code point, split over two UTF-8 bytes: E2 A3 81
      // gives 0xC0 | 0x01 = 0xC1, lighting the top left and both bottom pixels.
      const unsigned dots = ((second & 0x03U) << 6U) | (static_cast<unsigned char>(line[i + 2]) & 0x3FU);
      for (int dx = 0; dx < 2; ++dx) {
        for (int dy = 0; dy < 4; ++dy) {
          const bool lit = (dots & kDotOf.at(static_cast<std::size_t>(dx)).at(static_cast<std::size_t>(dy))) != 0U;
          picture.set((cell * 2) + dx, (row * 4) + dy, lit);
        }
      }
      ++cell;
      // With the loop's own step this passes the cell's three bytes.
      i += 2;
    }
  }
  return picture;
}

bool TerminalScreen::waitFor(const std::function<bool(const PanelPicture&)>& holds) {
  // The lines handed over go unused: panel() captures the screen afresh.
  return waitForLines([&](const std::vector<std::string>&) { return holds(panel()); });
}

bool TerminalScreen::waitForLines(const std::function<bool(const std::vector<std::string>&)>& holds) {
  const auto until = std::chrono::steady_clock::now() + kRealTimeWait;
  while (std::chrono::steady_clock::now() < until) {
    if (holds(lines())) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

CommandResult TerminalScreen::run(const std::string& command) { return runShell("tmux -L " + socket_ + " " + command); }

}  // namespace kit_test
