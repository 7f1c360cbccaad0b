// The kit's programs in a real terminal (tmux, on a server of the test's own): keys
// typed by name, the screen read back as text, and the practice field's braille
// read back as the locator's 128x64 pixels, as a person reads what they see.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "devices/panel_picture.h"
#include "shell_command.h"
#include "terminal_session.h"

namespace kit_test {

class TerminalScreen {
 public:
  // `program` is a shell line: its caller quotes the words in it (shellQuoted).
  TerminalScreen(const std::string& program, int columns, int rows);
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;
  TerminalScreen(TerminalScreen&&) = delete;
  TerminalScreen& operator=(TerminalScreen&&) = delete;
  ~TerminalScreen();

  void keys(const std::string& names);
  [[nodiscard]] bool running();
  // The terminal's lines as a person sees them.
  [[nodiscard]] std::vector<std::string> lines();
  // The locator's screen as the field drew it: 16 rows of 64 braille cells inside
  // the frame's border, each cell 2x4 pixels.
  [[nodiscard]] kit::PanelPicture panel();
  // Looks again and again, for at most a generous minute, until `holds` is true.
  bool waitFor(const std::function<bool(const kit::PanelPicture&)>& holds);
  bool waitForLines(const std::function<bool(const std::vector<std::string>&)>& holds);

 private:
  CommandResult run(const std::string& command);

  std::string socket_;
};

}  // namespace kit_test
