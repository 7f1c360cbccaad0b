// Each firmware runs as an image that keeps its symbols, its virtual chip and
// its RAM to itself, so that two of them can run side by side in one process.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "shell_command.h"
#include "world/board_entry.h"
#include "world/board_images.h"
#include "world/lockstep.h"

namespace {

using kit::BoardSetup;
using kit::HostImages;
using kit::SharedLibrary;

TEST(BoardImage, ExportsItsEntryPointAndNothingElse) {
  const SharedLibrary image{HostImages{}.beaconImage()};
  EXPECT_NE(image.symbol(kit::kBeaconEntryName), nullptr);
  // The firmware's, the HAL's and the virtual chip's globals stay inside the image.
  for (const char* inside : {"main", "txunitMain", "HAL_GetTick", "uwTick", "hspi1", "SysTick_Handler",
                             "_ZN5vchip9activeMcuEv", "_ZN5vchip5Fiber7currentEv", "__start_kit_fw_data"}) {
    EXPECT_EQ(image.symbol(inside), nullptr) << inside;
  }
}

TEST(BoardImage, AnImageHoldsOneBoardAtATime) {
  kit::RadioMedium medium;
  HostImages images;
  auto first = images.beacon(BoardSetup{&medium, {}, 0});
  EXPECT_THROW((void)images.beacon(BoardSetup{&medium, {}, 0}), std::runtime_error);
  first.reset();
  EXPECT_NO_THROW((void)images.beacon(BoardSetup{&medium, {}, 0}));  // a power-on after the first is gone
}

TEST(BoardImage, AMissingImageIsReportedWithItsPath) {
  kit::RadioMedium medium;
  HostImages images{"/nonexistent/beacon_image.so", "/nonexistent/locator_image.so"};
  try {
    (void)images.beacon(BoardSetup{&medium, {}, 0});
    FAIL() << "loaded a missing image";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/beacon_image.so"), std::string::npos) << error.what();
  }
}

// Two copies of the beacon image in one process, one lifted off and one on the
// pad: each firmware keeps its own state, chip and clock while they share the air.
TEST(BoardImage, TwoImagesOfOneFirmwareRunSideBySideWithTheirOwnState) {
  const std::filesystem::path copy = kit_test::scratchDirectory("second_beacon") / "kit_test_second_beacon.so";
  std::filesystem::copy_file(HostImages{}.beaconImage(), copy, std::filesystem::copy_options::overwrite_existing);
  kit::RadioMedium medium;
  HostImages firstImages;
  HostImages secondImages{copy, {}};
  auto flying = firstImages.beacon(BoardSetup{&medium, {}, 0});
  auto onPad = secondImages.beacon(BoardSetup{&medium, kit::Position{20.0, 0.0, 0.0}, 1000});
  flying->setOnGround(false);
  EXPECT_NE(&flying->chip(), &onPad->chip());

  kit::Lockstep lockstep;
  lockstep.add(*flying);
  lockstep.add(*onPad);
  lockstep.runUntil(vchip::seconds(3));
  std::filesystem::remove(copy);

  int liftOff = 0;
  int ground = 0;
  for (const kit::AirLogEntry& entry : medium.airLog()) {
    const std::string payload(entry.payload.begin(), entry.payload.end());
    liftOff += payload == "LIFT-OFF" ? 1 : 0;
    ground += payload == "GROUND" ? 1 : 0;
  }
  // About one packet per 62 ms from each, less what listen-before-talk costs them.
  EXPECT_GT(liftOff, 30);
  EXPECT_GT(ground, 30);
  EXPECT_EQ(liftOff + ground, static_cast<int>(medium.airLog().size()));
  EXPECT_GE(flying->now(), vchip::seconds(3));
  EXPECT_GE(onPad->now(), vchip::seconds(3));
  EXPECT_TRUE(flying->faults().empty());
  EXPECT_TRUE(onPad->faults().empty());
  EXPECT_FALSE(flying->stopped());
  EXPECT_FALSE(onPad->outputs().buzzer);  // it never left the pad
}

}  // namespace
