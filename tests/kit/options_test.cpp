// The kit's command line: defaults shown in --help, `--name=value` as well as
// `--name value`, and values out of range refused before anything runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell_command.h"

namespace {

using Outcome = kit_test::CommandResult;

// Runs the kit with `args` (already shell-quoted), stdin from /dev/null.
Outcome kit(const std::string& args) {
  // Standard error is merged into the pipe because runShell collects standard output alone, and
  // the refusals checked below may be written to either. The redirections stand after `args`, so
  // they apply to the kit itself.
  return kit_test::runShell(std::string(KIT_PROGRAM) + " " + args + " </dev/null 2>&1");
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
  // Each pair is a command line and the words its refusal must contain. The `run` cases that test
  // an option also name a scenario, so that the option's value is the one thing to refuse.
  // KIT_DEFAULT_FLIGHT has to be a string literal, as it is joined to its neighbour at compile
  // time; the space before the closing quote keeps it a separate argument.
  const std::vector<std::pair<std::string, std::string>> refused{
      {"field --speed=50", "--speed"},
      {"field --speed 0.1", "--speed"},
      {"field --distance=-5", "--distance"},
      {"demo --seed=-1", "--seed"},
      {"run --quantum-us=11200 " KIT_DEFAULT_FLIGHT, "--quantum-us"},  // a whole frame: too long
      {"run --quantum-us=0 " KIT_DEFAULT_FLIGHT, "--quantum-us"},
      {"run --seed=many " KIT_DEFAULT_FLIGHT, "--seed"},
      {"run /no/such/scenario.txt", "scenario"},
      {"field --no-such-option", "--no-such-option"},
      {"run --beacon=flash " KIT_DEFAULT_FLIGHT, "--beacon"},  // host or image
      {"", "subcommand"},
  };
  for (const auto& [args, named] : refused) {
    const Outcome outcome = kit(args);
    // Status 2 sets a refusal apart from a failed expectation, which gives 1, and from a shell
    // that could not find the program, which gives 127.
    EXPECT_EQ(outcome.status, 2) << args << "\n" << outcome.output;
    EXPECT_NE(outcome.output.find(named), std::string::npos) << args << "\n" << outcome.output;
    // A finished run reports "expectations: N met, M failed", so the word's absence shows that no
    // scenario was played.
    EXPECT_EQ(outcome.output.find("expectations:"), std::string::npos) << args << ": it ran";
  }
}

TEST(KitOptions, TakesNameEqualsValueAsWellAsNameSpaceValue) {
  const std::filesystem::path dir = kit_test::scratchDirectory("options_test");
  const std::filesystem::path scenario = dir / "short.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the kit opens it.
  std::ofstream(scenario) << "0s distance 30\n3s expect text \"GROUND\" within 1s\n3.2s frame pad\n";

  // The two runs write their frames to separate directories, a and b, so the second cannot pass on
  // a picture left by the first.
  const Outcome equals = kit("run --seed=5 --quantum-us=500 --frames=" + dir.string() + "/a " + scenario.string());
  EXPECT_EQ(equals.status, 0) << equals.output;
  EXPECT_NE(equals.output.find("seed 5"), std::string::npos) << equals.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "a" / "pad.png"));

  const Outcome spaced = kit("run --seed 5 --quantum-us 500 --frames " + dir.string() + "/b " + scenario.string());
  EXPECT_EQ(spaced.status, 0) << spaced.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "b" / "pad.png"));
  std::filesystem::remove_all(dir);
}

}  // namespace
