/*
 * Runs a program on a pseudo-terminal and talks to it through the master descriptor. Output is
 * collected only while waitFor or waitForExit is polling, through readAvailable, which appends to
 * the shared output_. status_ is filled once the child has been reaped, and the destructor goes by
 * it.
 */
#include "terminal_session.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace kit_test {

TerminalSession::TerminalSession(const std::string& program, const std::vector<std::string>& args, int columns,
                                 int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  // The pointers refer into argv's strings, so argv must not change from here until execv.
  for (std::string& arg : argv) {
    pointers.push_back(arg.data());
  }
  pointers.push_back(nullptr);
  child_ = forkpty(&master_, nullptr, nullptr, &size);
  if (child_ < 0) {
    throw std::runtime_error("forkpty failed");
  }
  if (child_ == 0) {
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execv(program.c_str(), pointers.data());
    // _exit skips the exit handlers and stream buffers copied from the test process.
    _exit(127);
  }
}

TerminalSession::~TerminalSession() {
  // Once reaped, the process number may belong to another process, so the signal is sent only
  // while status_ is empty.
  if (!status_) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  close(master_);
}

void TerminalSession::type(const std::string& keys) const {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("cannot type into the terminal");
  }
}

void TerminalSession::readAvailable(int timeoutMs) {
  pollfd ready{master_, POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) <= 0) {
    return;
  }
  std::array<char, 4096> buffer{};
  const ssize_t got = read(master_, buffer.data(), buffer.size());
  if (got > 0) {
    output_.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

bool TerminalSession::waitFor(const std::string& text, std::size_t from, std::chrono::seconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  // Searching all the output since `from` finds text that was split between two reads.
  while (output_.find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    readAvailable(100);
  }
  return true;
}

std::optional<int> TerminalSession::waitForExit(std::chrono::seconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!status_ && std::chrono::steady_clock::now() < until) {
    readAvailable(100);  // keep draining, so that the program is never blocked writing
    int status = 0;
    if (waitpid(child_, &status, WNOHANG) == child_) {
      // A death by signal is given as a shell would: SIGKILL, 9, becomes 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  for (int i = 0; i < 10; ++i) {
    readAvailable(0);  // what it wrote last
  }
  return status_;
}

}  // namespace kit_test
