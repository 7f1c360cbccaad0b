// Faults of either board's radio that the firmware must come back from, on the
// host builds and on the chip images: its SPI bus stalling for two seconds, and a
// module that does not answer at power-up. Once the bus or the module works again,
// the locator shows the beacon's packets as before.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "world/board_images.h"
#include "world/screen_reading.h"
#include "world/world.h"

namespace {

using kit::dbmShown;
using kit::showsText;
using vchip::milliseconds;
using vchip::Nanos;
using vchip::seconds;

struct Case {
  const char* name;
  bool beaconsRadio;  // whose radio fails: the beacon's or the locator's
  bool chipImages;    // both boards on their chip images, else the host builds
};

class RadioRecovery : public testing::TestWithParam<Case> {
 protected:
  RadioRecovery() {
    if (GetParam().chipImages) {
      images_.useChipImages(kit::beaconChipImage(), kit::locatorChipImage());
    }
  }

  kit::World& world() { return *world_; }
  kit::PanelPicture screen() { return world().locator()->screen(); }
  [[nodiscard]] bool packetShown() { return showsText(screen(), "GROUND") && dbmShown(screen()).has_value(); }

  // The first moment from now, in 5 ms steps up to `limit`, at which the screen
  // shows a packet, or none.
  std::optional<Nanos> firstPacketShownWithin(Nanos limit) {
    const Nanos until = world().now() + limit;
    while (world().now() <= until) {
      if (packetShown()) {
        return world().now();
      }
      world().runFor(milliseconds(5));
    }
    return std::nullopt;
  }

  // What the chips noted: a stalled bus leaves frames cut by the select line, and nothing else.
  void expectOnlyCutFrames() {
    for (kit::Board* board :
         {static_cast<kit::Board*>(&world().beacon()), static_cast<kit::Board*>(world().locator())}) {
      for (const std::string& fault : board->faults()) {
        EXPECT_NE(fault.find("SPI1: chip select PA4 raised after"), std::string::npos) << fault;
      }
      EXPECT_FALSE(board->stopped());
    }
  }

  kit::HostImages images_;
  std::optional<kit::World> world_;
};

TEST_P(RadioRecovery, PacketsReachTheScreenWithinASecondOfATwoSecondBusStall) {
  world_.emplace(images_, kit::WorldSetup{.distanceM = 30.0});
  // The second digital phase, from about 10 s: the beacon's packets on the screen.
  world().runUntil(seconds(11));
  ASSERT_TRUE(packetShown()) << screen();
  world().stallRadio(GetParam().beaconsRadio, seconds(2));
  world().runUntil(seconds(13));
  EXPECT_FALSE(packetShown()) << "no packet gets through the stall:\n" << screen();
  const std::optional<Nanos> shown = firstPacketShownWithin(seconds(1));
  ASSERT_TRUE(shown.has_value()) << "still nothing a second after the stall:\n" << screen();
  // A look may fall on a frame half sent to the panel: the next whole one shows it.
  world().runFor(seconds(1));
  EXPECT_TRUE(firstPacketShownWithin(milliseconds(100)).has_value()) << "the packets keep coming:\n" << screen();
  expectOnlyCutFrames();
}

TEST_P(RadioRecovery, ModuleThatDidNotAnswerAtPowerUpIsSetUpOnceItAnswers) {
  world_.emplace(images_, kit::WorldSetup{.distanceM = 30.0});
  world().setRadioFaults(GetParam().beaconsRadio, kit::Rfm69Faults{.dead = true});
  world().runUntil(seconds(3));
  world().setRadioFaults(GetParam().beaconsRadio, kit::Rfm69Faults{});
  // The beacon's first digital phase lasts until about 5 s: its packets reach the
  // screen within it, set up at its next send or the locator's next pass.
  EXPECT_TRUE(firstPacketShownWithin(seconds(1)).has_value()) << screen();
  world().runUntil(seconds(12));
  EXPECT_TRUE(firstPacketShownWithin(milliseconds(100)).has_value()) << "in the next digital phase too:\n" << screen();
  expectOnlyCutFrames();
}

INSTANTIATE_TEST_SUITE_P(Boards, RadioRecovery,
                         testing::Values(Case{"BeaconHostBuild", true, false}, Case{"LocatorHostBuild", false, false},
                                         Case{"BeaconChipImage", true, true}, Case{"LocatorChipImage", false, true}),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
