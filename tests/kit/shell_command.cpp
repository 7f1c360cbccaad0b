/*
 * Runs shell lines and gathers their output, quotes words for such lines, and gives tests an empty
 * directory under KIT_TEST_SCRATCH.
 */
#include "shell_command.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace kit_test {

CommandResult runShell(const std::string& line) {
  CommandResult result;
  FILE* pipe = popen(line.c_str(), "r");  // NOLINT(cert-env33-c): the test runs the program as a shell would
  if (pipe == nullptr) {
    return result;
  }
  std::array<char, 4096> chunk{};
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
    result.output.append(chunk.data(), got);
  }
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string shellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    // Nothing can be escaped inside single quotes, so a quote closes them, adds \' and reopens
    // them: it's becomes 'it'\''s'.
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

std::filesystem::path scratchDirectory(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(KIT_TEST_SCRATCH) / name;
  // Clears what an earlier run left; asking for a name again empties it again.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace kit_test
