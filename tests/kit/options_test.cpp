// The kit's command line: defaults shown in --help, `--name=value` as well as
// `--name value`, and values out of range refused before anything runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell_command.h"

namespace {

using Outcome = kit_test::CommandResult;

using kit_test::shellQuoted;

// The default flight's path as a word of a shell line, after a space.
std::string flight() { return " " + shellQuoted(KIT_DEFAULT_FLIGHT); }

// Runs the kit with `args` (its paths shell-quoted), stdin from /dev/null.
Outcome kit(const std::string& args) {
  return kit_test::runShell(shellQuoted(KIT_PROGRAM) + " " + args + " </dev/null 2>&1");
}

TEST(KitOptions, HelpShowsEveryOptionWithItsDefault) {
  const Outcome field = kit("field --help");
  EXPECT_EQ(field.status, 0);
  for (const char* shown : {"--speed", "=1", "--distance", "=30", "--seed", "--no-sound"}) {
    EXPECT_NE(field.output.find(shown), std::string::npos) << shown << "\n" << field.output;
  }
  const Outcome run = kit("run --help");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("--quantum-us"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("=1000"), std::string::npos) << run.output;
}

// Each is refused with the option's name, exit status 2, and nothing run.
TEST(KitOptions, ValuesOutOfRangeAreRefusedNamingTheOption) {
  const std::vector<std::pair<std::string, std::string>> refused{
      {"field --speed=50", "--speed"},
      {"field --speed 0.1", "--speed"},
      {"field --distance=-5", "--distance"},
      {"demo --seed=-1", "--seed"},
      {"run --quantum-us=11200" + flight(), "--quantum-us"},  // a whole frame: too long
      {"run --quantum-us=0" + flight(), "--quantum-us"},
      {"run --seed=many" + flight(), "--seed"},
      {"run /no/such/scenario.txt", "scenario"},
      {"field --no-such-option", "--no-such-option"},
      {"run --beacon=flash" + flight(), "--beacon"},  // host or image
      {"", "subcommand"},
      {"field --speed nan", "--speed"},
      {"demo --distance inf", "--distance"},
      {"field --distance=nan", "--distance"},
      {"run --quantum-us nan" + flight(), "--quantum-us"},
      {"run --seed 99999999999999999999" + flight(), "--seed"},  // past 2^64: not saturated
      {"run --seed 1.5" + flight(), "--seed"},
      {"run --seed=abc" + flight(), "--seed"},
      {"bogus", "'bogus'"},
  };
  for (const auto& [args, named] : refused) {
    const Outcome outcome = kit(args);
    EXPECT_EQ(outcome.status, 2) << args << "\n" << outcome.output;
    EXPECT_NE(outcome.output.find(named), std::string::npos) << args << "\n" << outcome.output;
    EXPECT_EQ(outcome.output.find("expectations:"), std::string::npos) << args << ": it ran";
    // Each line of the refusal fits on a terminal's line.
    std::size_t start = 0;
    for (std::size_t end = outcome.output.find('\n'); end != std::string::npos;
         start = end + 1, end = outcome.output.find('\n', start)) {
      EXPECT_LE(end - start, 100U) << args << ":\n" << outcome.output;
    }
  }
}

TEST(KitOptions, PrintsTheVersionTheBuildDefines) {
  const Outcome version = kit("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "kit " KIT_VERSION "\n");
}

TEST(KitOptions, TheFieldWithoutATerminalRefusesAtOnce) {
  const std::filesystem::path dir = kit_test::scratchDirectory("field_without_terminal");
  const std::filesystem::path drawn = dir / "drawn.txt";
  // Bounded, so that a field that draws into the file for ever fails here rather than hangs.
  const Outcome field = kit_test::runShell("timeout 20 " + shellQuoted(KIT_PROGRAM) + " field </dev/null >" +
                                           shellQuoted(drawn.string()) + " 2>&1; echo $?");
  EXPECT_EQ(field.output, "2\n");
  std::ifstream in(drawn);
  const std::string message{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(message.find("needs a terminal"), std::string::npos) << message.substr(0, 300);
  EXPECT_LT(message.size(), 200U) << "it drew the field into a file";
  std::filesystem::remove_all(dir);
}

// A path the run cannot write is refused before the run, not after it.
TEST(KitOptions, OutputPathsAreCheckedBeforeTheRun) {
  const std::filesystem::path dir = kit_test::scratchDirectory("output_paths");
  const std::filesystem::path file = dir / "a_file";
  std::ofstream(file) << "not a folder\n";
  for (const std::string& args :
       {"run" + flight() + " --trace " + shellQuoted((dir / "no" / "such" / "trace.txt").string()),
        "run" + flight() + " --frames " + shellQuoted((file / "frames").string()),
        "demo --frames " + shellQuoted((file / "frames").string())}) {
    const Outcome outcome = kit(args);
    EXPECT_EQ(outcome.status, 2) << args << "\n" << outcome.output;
    EXPECT_NE(outcome.output.find("cannot"), std::string::npos) << args << "\n" << outcome.output;
    EXPECT_EQ(outcome.output.find("expectations:"), std::string::npos) << args << ": it ran first";
  }
  std::filesystem::remove_all(dir);
}

TEST(KitOptions, ASeedIsTakenAsTheWholeNumberGiven) {
  const std::filesystem::path dir = kit_test::scratchDirectory("exact_seed");
  const std::filesystem::path scenario = dir / "short.txt";
  std::ofstream(scenario) << "0s distance 30\n1s pad\n";
  const Outcome run = kit("run --seed 18446744073709551615 " + shellQuoted(scenario.string()));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("seed 18446744073709551615:"), std::string::npos) << run.output;
  std::filesystem::remove_all(dir);
}

TEST(KitOptions, TakesNameEqualsValueAsWellAsNameSpaceValue) {
  const std::filesystem::path dir = kit_test::scratchDirectory("options_test");
  const std::filesystem::path scenario = dir / "short.txt";
  std::ofstream(scenario) << "0s distance 30\n3s expect text \"GROUND\" within 1s\n3.2s frame pad\n";

  const Outcome equals = kit("run --seed=5 --quantum-us=500 --frames=" + shellQuoted((dir / "a").string()) + " " +
                             shellQuoted(scenario.string()));
  EXPECT_EQ(equals.status, 0) << equals.output;
  EXPECT_NE(equals.output.find("seed 5"), std::string::npos) << equals.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "a" / "pad.png"));

  const Outcome spaced = kit("run --seed 5 --quantum-us 500 --frames " + shellQuoted((dir / "b").string()) + " " +
                             shellQuoted(scenario.string()));
  EXPECT_EQ(spaced.status, 0) << spaced.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "b" / "pad.png"));
  std::filesystem::remove_all(dir);
}

// The tests' shell lines hold this checkout's paths, which may hold spaces or quotes.
TEST(ShellQuoting, AWordWithSpacesAndQuotesReachesTheProgramWhole) {
  for (const std::string word : {"plain", "with space", "it's", "'", R"($HOME `x` \ "q")", ""}) {
    const Outcome echoed = kit_test::runShell("printf '[%s]' " + shellQuoted(word));
    EXPECT_EQ(echoed.output, "[" + word + "]") << word;
  }
}

}  // namespace
