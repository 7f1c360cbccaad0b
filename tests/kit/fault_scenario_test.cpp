// Each fault scenario under scenarios/ run end to end on both firmwares: every
// expectation in it is judged and holds, neither firmware stops, and neither chip notes a fault,
// but for what the stalled display bus does to the panel (a late byte taken as
// a command), which the scenario injects on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "world/board_images.h"
#include "world/scenario.h"
#include "world/scenario_run.h"

namespace {

using namespace kit;

struct FaultScenario {
  const char* name;
  const char* file;
  bool panelFaultsExpected;
};

class FaultScenarios : public testing::TestWithParam<FaultScenario> {};

TEST_P(FaultScenarios, RunsEndToEndWithEveryExpectationMet) {
  std::ifstream in(std::string(KIT_SOURCE_DIR) + "/scenarios/" + GetParam().file);
  ASSERT_TRUE(in) << GetParam().file;
  std::stringstream text;
  text << in.rdbuf();
  const auto parsed = parseScenario(text.str());
  ASSERT_TRUE(std::holds_alternative<Scenario>(parsed)) << std::get<std::vector<ScenarioError>>(parsed).front().message;
  const auto& scenario = std::get<Scenario>(parsed);
  const auto expectations = std::count_if(scenario.steps.begin(), scenario.steps.end(), [](const Step& step) {
    return std::holds_alternative<Expectation>(step.what);
  });
  HostImages images;
  const ScenarioResult result = runScenario(images, scenario, ScenarioSettings{});
  for (const ExpectationFailure& failure : result.failures) {
    ADD_FAILURE() << GetParam().file << ":" << failure.line << ": " << failure.step << ": " << failure.message << "\n"
                  << failure.screen;
  }
  EXPECT_TRUE(result.stopped.empty()) << result.stopped.front();
  EXPECT_EQ(result.expectationsMet, expectations) << "every expectation is judged, and met";
  for (const std::string& fault : result.faults) {
    EXPECT_TRUE(GetParam().panelFaultsExpected && fault.find("OLED panel") != std::string::npos) << fault;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultScenarios,
                         testing::Values(FaultScenario{"DeadRadio", "fault_dead_radio.txt", false},
                                         FaultScenario{"RadioNeverReady", "fault_radio_never_ready.txt", false},
                                         FaultScenario{"DisplayStall", "fault_display_stall.txt", true},
                                         FaultScenario{"StuckButton", "fault_stuck_button.txt", false},
                                         FaultScenario{"JammedChannel", "fault_jammed_channel.txt", false},
                                         FaultScenario{"Reset", "fault_reset.txt", false},
                                         FaultScenario{"StrayFrames", "fault_stray_frames.txt", false},
                                         FaultScenario{"AnotherKitsBeacon", "two_kits.txt", false}),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
