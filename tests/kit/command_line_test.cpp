// What the kit's command line says about a chip image that was never built: the
// program cannot be shown without one, so the check is asked directly.
#include <gtest/gtest.h>

#include "command_line.h"

namespace {

TEST(KitCommandLine, AMissingChipImageSaysHowToBuildIt) {
  const std::optional<std::string> missing = kit::missingChipImage("/no/such/build/txunit.elf", "beacon");
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("beacon's chip image /no/such/build/txunit.elf"), std::string::npos) << *missing;
  EXPECT_NE(missing->find("make stm32"), std::string::npos) << *missing;
  EXPECT_FALSE(kit::missingChipImage(KIT_SOURCE_FILE, "beacon"));
}

}  // namespace
