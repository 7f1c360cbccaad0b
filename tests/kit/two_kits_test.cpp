// The two kits' scenario end to end: a flyer walking to their rocket past another
// kit's beacon sees both, as the scenario's expectations say, and no board faults.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "world/board_images.h"
#include "world/scenario.h"
#include "world/scenario_run.h"

namespace {

using namespace kit;

TEST(TwoKitsScenario, TheFlyerSeesBothBeaconsAsTheScenarioSays) {
  std::ifstream in(std::string(KIT_SOURCE_DIR) + "/scenarios/two_kits.txt");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const auto parsed = parseScenario(text.str());
  ASSERT_TRUE(std::holds_alternative<Scenario>(parsed)) << std::get<std::vector<ScenarioError>>(parsed).front().message;
  HostImages images;
  const ScenarioResult result = runScenario(images, std::get<Scenario>(parsed), ScenarioSettings{});
  for (const ExpectationFailure& failure : result.failures) {
    ADD_FAILURE() << "two_kits.txt:" << failure.line << ": " << failure.step << ": " << failure.message << "\n"
                  << failure.screen;
  }
  EXPECT_EQ(result.expectationsMet, 11);
  EXPECT_TRUE(result.stopped.empty());
  EXPECT_TRUE(result.faults.empty()) << result.faults.front();
}

}  // namespace
