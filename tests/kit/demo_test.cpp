// `kit demo` without a terminal: the default flight, its frames and a summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell_command.h"

namespace {

TEST(Demo, WithoutATerminalRunsTheDefaultFlightAndWritesItsFrames) {
  const std::filesystem::path dir = kit_test::scratchDirectory("demo_test");
  const std::string command = kit_test::shellQuoted(KIT_PROGRAM) + " demo --frames " +
                              kit_test::shellQuoted(dir.string()) + " </dev/null >" +
                              kit_test::shellQuoted(dir.string() + ".log") + " 2>&1";
  // Through the shell, as a person types it: stdin from /dev/null, not a terminal.
  const int status = kit_test::runShell(command).status;
  EXPECT_EQ(status, 0) << "see " << dir.string() << ".log";
  for (const char* frame : {"title", "pad", "no_signal", "liftoff", "landed", "walking_back", "menu", "analog",
                            "back_to_digital", "contact_sheet"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string(frame) + ".png"))) << frame;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "summary.txt"));
  if (status == 0) {
    std::filesystem::remove_all(dir);
    std::filesystem::remove(dir.string() + ".log");
  }
}

}  // namespace
