// Golden traces: text files under tests/golden that a fixed run must reproduce line
// for line. The firmware's blocks are charged as the host compiler made them, and
// the sanitizers add blocks of their own, so each kind of build has its own file,
// NAME.BUILD.txt (BUILD: gcc, gcc-sanitize, clang, ...).
//
// On a difference the check fails with the first differing lines as a diff and
// writes the run's trace to the build tree (golden/NAME.BUILD.txt there). With
// KIT_UPDATE_GOLDEN=1 in the environment it writes the golden file instead, for a
// change that moves a trace on purpose; the difference is then reviewed in git.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace test {

::testing::AssertionResult matchesGoldenTrace(std::string_view name, std::string_view trace);
// The same with the golden file and the place for the run's trace given.
::testing::AssertionResult matchesGoldenFile(const std::filesystem::path& golden, const std::filesystem::path& fresh,
                                             std::string_view trace);

// Where two texts part, as the first hunks of a unified diff, each with three
// lines of context before it: up to `maxLines` removed and added lines in all.
std::string firstDifference(std::string_view expected, std::string_view actual, std::string_view expectedName,
                            std::string_view actualName, std::size_t maxLines = 40);

}  // namespace test
