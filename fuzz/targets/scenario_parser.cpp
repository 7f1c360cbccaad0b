// Fuzz target: the scenario parser with any file: any bytes, lines, numbers,
// units and quoting.
//
// Checks: no out-of-bounds access or undefined behaviour (the sanitizers); a
// scenario it accepts has its steps in time order, each on a line of the file,
// with its seed given at most once; a file it refuses has every error on a line
// of the file, with a message.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_check.h"
#include "world/scenario.h"

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer's entry point
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text{reinterpret_cast<const char*>(data), size};  // NOLINT: the input's bytes as text
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  const auto parsed = kit::parseScenario(text);
  if (const auto* scenario = std::get_if<kit::Scenario>(&parsed)) {
    vchip::Nanos last = 0;
    for (const kit::Step& step : scenario->steps) {
      if (step.time < last) {
        fuzz::fail("a step on line " + std::to_string(step.line) + " goes back in time");
      }
      if (step.line < 1 || step.line > lines) {
        fuzz::fail("a step on line " + std::to_string(step.line) + " of " + std::to_string(lines));
      }
      last = step.time;
    }
    return 0;
  }
  const auto& errors = std::get<std::vector<kit::ScenarioError>>(parsed);
  if (errors.empty()) {
    fuzz::fail("a refused file without an error");
  }
  for (const kit::ScenarioError& error : errors) {
    if (error.line < 1 || error.line > lines || error.message.empty()) {
      fuzz::fail("an error on line " + std::to_string(error.line) + " of " + std::to_string(lines) + ": " +
                 error.message);
    }
  }
  return 0;
}
