// Running the kit's programs as a person would from a shell, for the tests that
// drive them from outside, and a scratch directory of this build's own for their files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kit_test {

struct CommandResult {
  int status = -1;     // the exit status, or -1 when the command did not exit normally
  std::string output;  // what it wrote to the pipe
};

// Runs `line` through the shell and collects its standard output.
CommandResult runShell(const std::string& line);

// `text` as one word of a shell line, whatever it holds (spaces, quotes): a path
// of this checkout may hold either.
std::string shellQuoted(std::string_view text);

// A fresh, empty directory named `name` inside this build tree, so two builds or two
// checkouts testing at once never share files.
std::filesystem::path scratchDirectory(const std::string& name);

}  // namespace kit_test
