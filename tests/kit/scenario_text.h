// A scenario from its text in a test, the first mistake reported as the test's failure.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "world/scenario.h"

namespace kit_test {

inline kit::Scenario parsed(const std::string& text) {
  auto result = kit::parseScenario(text);
  if (auto* errors = std::get_if<std::vector<kit::ScenarioError>>(&result)) {
    ADD_FAILURE() << "line " << errors->front().line << ": " << errors->front().message;
    return {};
  }
  return std::get<kit::Scenario>(result);
}

}  // namespace kit_test
