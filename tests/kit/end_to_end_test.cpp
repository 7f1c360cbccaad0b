// Both firmwares in one world, each on its own virtual chip, observed from outside
// as a person would: the locator's screen, tone and LED, the beacon's buzzer and
// the packets on the air.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "radio/path_loss.h"
#include "world/board_images.h"
#include "world/screen_reading.h"
#include "world/world.h"

namespace {

using kit::dbmShown;
using kit::showsText;
using kit::World;
using kit::WorldSetup;
using vchip::milliseconds;
using vchip::Nanos;
using vchip::seconds;

constexpr double kCarrierHz = 434e6;
// The beacon sends in its digital phases, five seconds out of every ten.
constexpr Nanos kDigitalPhase = seconds(10);

class KitWorld : public testing::Test {
 protected:
  explicit KitWorld(double distanceM = 30.0) : world_(images_, WorldSetup{.distanceM = distanceM}) {
    world_.medium().setFadingSpreadDb(0.0);  // readings exactly as the path loss says
  }

  kit::Locator& locator() { return *world_.locator(); }
  kit::PanelPicture screen() { return locator().screen(); }

  // Runs on until `holds` is true, in small steps, for at most `limit`.
  template <typename Condition>
  bool runUntilTrue(Condition holds, Nanos limit, Nanos step = milliseconds(5)) {
    const Nanos until = world_.now() + limit;
    while (!holds()) {
      if (world_.now() >= until) {
        return false;
      }
      world_.runFor(step);
    }
    return true;
  }

  void expectNoFaults() {
    EXPECT_TRUE(world_.beacon().faults().empty());
    EXPECT_TRUE(locator().faults().empty());
    EXPECT_FALSE(world_.beacon().stopped());
    EXPECT_FALSE(locator().stopped());
  }

  kit::HostImages images_;
  World world_;
};

// The road of one packet: the beacon's timer sends it, it crosses the air, and the
// locator's next pass takes it from its radio and shows it, with its strength.
TEST_F(KitWorld, APacketReachesTheScreenWithinOneLocatorPassAfterItsAirTime) {
  world_.runUntil(seconds(3));  // past the power-up sequence, in the beacon's digital phase
  const std::size_t seen = world_.medium().airLog().size();
  ASSERT_TRUE(runUntilTrue([&] { return world_.medium().airLog().size() > seen; }, milliseconds(200)));
  const kit::AirLogEntry frame = world_.medium().airLog().back();
  EXPECT_EQ(std::string(frame.payload.begin(), frame.payload.end()), "GROUND");
  EXPECT_NEAR(static_cast<double>(frame.end - frame.time), 11.2e6, 0.1e6);  // 14 bytes at 10 kbit/s

  // A pass may have polled the radio just before the frame ended; the one after it
  // takes the packet and sends the new screen.
  world_.runUntil(frame.end);
  const std::uint64_t passes = locator().framesShown();
  ASSERT_TRUE(runUntilTrue([&] { return locator().framesShown() >= passes + 2; }, milliseconds(100), 50'000));
  const kit::PanelPicture shown = screen();
  EXPECT_TRUE(showsText(shown, "DIGITAL")) << shown;
  EXPECT_TRUE(showsText(shown, "GROUND")) << shown;
  const double level = world_.medium().meanLevelDbm(world_.beacon().radio(), locator().radio(), 13.0, kCarrierHz);
  ASSERT_TRUE(dbmShown(shown)) << shown;
  EXPECT_NEAR(*dbmShown(shown), level, 1.0);
  EXPECT_TRUE(locator().outputs().led);
  ASSERT_TRUE(locator().outputs().toneHz);
  EXPECT_NEAR(*locator().outputs().toneHz, (8.0 * *dbmShown(shown)) + 1540.0, 2.0);
  expectNoFaults();
}

TEST_F(KitWorld, LiftOffTurnsThePayloadToLiftOffAndStartsTheBuzzer) {
  bool buzzedOnPad = false;
  world_.onQuantum([&](Nanos) { buzzedOnPad = buzzedOnPad || world_.beacon().outputs().buzzer; });
  world_.runUntil(seconds(3));
  EXPECT_TRUE(showsText(screen(), "GROUND")) << screen();
  world_.beacon().setOnGround(false);
  world_.onQuantum({});
  EXPECT_FALSE(buzzedOnPad);
  EXPECT_TRUE(runUntilTrue([&] { return showsText(screen(), "LIFT-OFF"); }, milliseconds(300))) << screen();
  EXPECT_FALSE(showsText(screen(), "GROUND"));
  EXPECT_TRUE(runUntilTrue([&] { return world_.beacon().outputs().buzzer; }, milliseconds(600)));
  expectNoFaults();
}

// Walking away: each reading falls by what the path loss adds over the distance;
// out of range the locator says "NO SIG" once its timeout has passed.
TEST_F(KitWorld, WalkingAwayLowersTheFigureAsThePathLossPredictsThenNoSignal) {
  struct Stop {
    double distanceM;
    Nanos time;  // inside a digital phase, a second after getting there
  };
  const std::vector<Stop> stops{{30.0, seconds(3)}, {100.0, seconds(12)}, {400.0, seconds(22)}, {1500.0, seconds(32)}};
  std::optional<int> first;
  for (const Stop& stop : stops) {
    world_.moveTo(stop.distanceM);
    world_.runUntil(stop.time);
    const std::optional<int> dbm = dbmShown(screen());
    ASSERT_TRUE(dbm) << stop.distanceM << " m\n" << screen();
    if (!first) {
      first = dbm;
      continue;
    }
    const double predictedDrop = kit::pathLossDb(stop.distanceM, kCarrierHz, kit::kNearGroundExponent) -
                                 kit::pathLossDb(stops.front().distanceM, kCarrierHz, kit::kNearGroundExponent);
    EXPECT_NEAR(*first - *dbm, predictedDrop, 1.0) << stop.distanceM << " m";
  }
  world_.moveTo(6000.0);
  const Nanos away = world_.now();
  ASSERT_TRUE(runUntilTrue([&] { return !dbmShown(screen()); }, seconds(1)));
  EXPECT_GE(world_.now() - away, milliseconds(450));  // the default timeout of 500 ms, from the last packet
  EXPECT_FALSE(locator().outputs().toneHz);
  EXPECT_TRUE(runUntilTrue([&] { return showsText(screen(), "NO SIG"); }, milliseconds(300)));  // it blinks
  world_.runFor(kDigitalPhase);
  EXPECT_FALSE(dbmShown(screen()));
  expectNoFaults();
}

TEST_F(KitWorld, TheMenuSwitchesToTheAnalogModeAndBack) {
  const auto press = [this] {
    locator().setButton(true);
    world_.runFor(milliseconds(150));
    locator().setButton(false);
  };
  world_.runUntil(seconds(3));
  press();
  // A screen takes 7 ms on the wire: wait for the whole of it.
  ASSERT_TRUE(runUntilTrue([&] { return showsText(screen(), "Digital menu") && showsText(screen(), "Receive analog"); },
                           milliseconds(500)))
      << screen();
  press();  // the first item is highlighted: "Receive analog"
  ASSERT_TRUE(runUntilTrue([&] { return showsText(screen(), "ANALOG"); }, milliseconds(500))) << screen();
  locator().setAnalogLevel(0.5);  // 2048 of 4095
  EXPECT_TRUE(runUntilTrue([&] { return showsText(screen(), "2048"); }, milliseconds(500))) << screen();
  EXPECT_FALSE(showsText(screen(), "DIGITAL"));

  press();
  ASSERT_TRUE(runUntilTrue([&] { return showsText(screen(), "Analog menu") && showsText(screen(), "Receive digital"); },
                           milliseconds(500)))
      << screen();
  press();  // its first item: "Receive digital"
  ASSERT_TRUE(runUntilTrue([&] { return showsText(screen(), "DIGITAL"); }, milliseconds(500))) << screen();
  world_.runUntil(seconds(11));  // the beacon's next digital phase
  EXPECT_TRUE(runUntilTrue([&] { return showsText(screen(), "GROUND"); }, seconds(1))) << screen();
  expectNoFaults();
}

// In its analog phase the beacon keys its analog transmitter, and the locator's
// analog receiver hears it; in the beacon's digital phase it hears only noise.
TEST_F(KitWorld, TheAnalogModeHearsTheBeaconsAnalogTransmitterWhileItIsKeyed) {
  constexpr const char* kNoiseFloor = "310";  // the receiver's 250 mV with nothing on the air
  world_.runUntil(seconds(3));
  for (int press = 0; press < 2; ++press) {  // the menu, then its first item: "Receive analog"
    locator().setButton(true);
    world_.runFor(milliseconds(150));
    locator().setButton(false);
    world_.runFor(milliseconds(300));
  }
  ASSERT_TRUE(runUntilTrue([&] { return showsText(screen(), "ANALOG"); }, milliseconds(500))) << screen();
  world_.runUntil(seconds(7));  // keyed
  EXPECT_TRUE(world_.beacon().outputs().analogData);
  EXPECT_FALSE(showsText(screen(), kNoiseFloor)) << screen();
  ASSERT_TRUE(locator().outputs().toneHz);
  const double keyedTone = *locator().outputs().toneHz;
  world_.runUntil(seconds(12));  // not keyed
  EXPECT_FALSE(world_.beacon().outputs().analogData);
  EXPECT_TRUE(showsText(screen(), kNoiseFloor)) << screen();
  ASSERT_TRUE(locator().outputs().toneHz);
  EXPECT_GT(keyedTone, *locator().outputs().toneHz);
  expectNoFaults();
}

}  // namespace
