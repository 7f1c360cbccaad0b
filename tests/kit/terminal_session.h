// A program run on a pseudo-terminal of a given size, as a person at a terminal
// would run it: keys go in, everything it draws comes out. Waits are bounded by
// a generous deadline and end as soon as the awaited output has arrived.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kit_test {

// The kit's programs run in real time: long enough for a loaded machine, short
// enough that a program that never shows what is waited for fails soon.
inline constexpr std::chrono::seconds kRealTimeWait{20};

class TerminalSession {
 public:
  TerminalSession(const std::string& program, const std::vector<std::string>& args, int columns, int rows);
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession();

  void type(const std::string& keys) const;
  // True once `text` has come out since the session began (or since `from`).
  bool waitFor(const std::string& text, std::size_t from = 0, std::chrono::seconds deadline = kRealTimeWait);
  // The exit status once the program has ended, or none past the deadline.
  std::optional<int> waitForExit(std::chrono::seconds deadline = kRealTimeWait);
  [[nodiscard]] const std::string& output() const { return output_; }

 private:
  void readAvailable(int timeoutMs);

  pid_t child_ = -1;
  int master_ = -1;
  std::string output_;
  std::optional<int> status_;
};

}  // namespace kit_test
