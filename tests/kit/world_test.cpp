// The world around the boards: the lockstep, positions that move, the jammer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <vector>

#include "world/board_images.h"
#include "world/lockstep.h"
#include "world/track.h"
#include "world/world.h"

namespace {

using kit::World;
using kit::WorldSetup;
using vchip::milliseconds;
using vchip::Nanos;
using vchip::seconds;

// A board that only counts the times it was run to. It stops `overshoot` past its
// target, or at most `step` past where it was resumed (0: no such limit); its clock
// may stop for good at `stopsAt`.
class ClockBoard final : public kit::Board {
 public:
  ClockBoard(std::vector<std::pair<int, Nanos>>& log, int id, Nanos overshoot, Nanos step = 0, Nanos stopsAt = kNever)
      : log_(log), id_(id), overshoot_(overshoot), step_(step), stopsAt_(stopsAt) {}
  [[nodiscard]] Nanos now() const override { return now_; }
  void runUntil(Nanos time) override {
    log_.emplace_back(id_, now_);
    if (now_ >= stopsAt_) {
      // Asked again and again: whoever runs it has not noticed that it stopped.
      if (++stalls_ > kStallsNoticed) {
        throw std::logic_error("a stopped board was run over and over");
      }
      return;
    }
    const Nanos reached = step_ != 0 ? std::min(time + overshoot_, now_ + step_) : time + overshoot_;
    now_ = std::min(reached, stopsAt_);
  }
  [[nodiscard]] std::optional<std::string> stopped() const override { return std::nullopt; }
  [[nodiscard]] kit::RadioId radio() const override { return 0; }
  [[nodiscard]] vchip::Chip& chip() override { throw std::logic_error("no chip"); }
  [[nodiscard]] std::vector<std::string> faults() override { return {}; }
  void setRadioFaults(const kit::Rfm69Faults& /*faults*/) override {}
  [[nodiscard]] vchip::emu::DebugPort* debugPort() override { return nullptr; }
  void recordSignals(kit::SignalSink* /*sink*/) override {}
  void stallRadio(Nanos /*duration*/) override {}

 private:
  static constexpr Nanos kNever = std::numeric_limits<Nanos>::max();
  static constexpr int kStallsNoticed = 100;

  std::vector<std::pair<int, Nanos>>& log_;
  int id_;
  Nanos overshoot_;
  Nanos step_;
  Nanos stopsAt_;
  Nanos now_ = 0;
  int stalls_ = 0;
};

TEST(Lockstep, ResumesTheBoardThatIsBehindOneQuantumAtATime) {
  std::vector<std::pair<int, Nanos>> runs;  // board, its clock when resumed
  ClockBoard late{runs, 0, 0};
  ClockBoard overshooting{runs, 1, 300'000};  // stops 0.3 ms past each target
  kit::Lockstep lockstep{milliseconds(1)};
  lockstep.add(late);
  lockstep.add(overshooting);
  std::vector<Nanos> quanta;
  lockstep.runUntil(milliseconds(3), [&quanta](Nanos t) { quanta.push_back(t); });
  EXPECT_EQ(quanta, (std::vector<Nanos>{milliseconds(1), milliseconds(2), milliseconds(3)}));
  // Each quantum resumes whoever is behind; a board already past the target waits.
  const std::vector<std::pair<int, Nanos>> expected{
      {0, 0}, {1, 0}, {0, milliseconds(1)}, {1, 1'300'000}, {0, milliseconds(2)}, {1, 2'300'000}};
  EXPECT_EQ(runs, expected);
}

// Boards that stop short go back among the others by their clocks: each resume
// takes the one furthest behind, the one added first on a tie.
TEST(Lockstep, ResumesBoardsThatStopShortByTheirClocks) {
  std::vector<std::pair<int, Nanos>> runs;
  ClockBoard half{runs, 0, 0, 500'000};
  ClockBoard third{runs, 1, 0, 400'000};
  ClockBoard whole{runs, 2, 0, milliseconds(1)};
  kit::Lockstep lockstep{milliseconds(1)};
  for (kit::Board* board : std::initializer_list<kit::Board*>{&half, &third, &whole}) {
    lockstep.add(*board);
  }
  lockstep.runUntil(milliseconds(1));
  const std::vector<std::pair<int, Nanos>> expected{{0, 0}, {1, 0}, {2, 0}, {1, 400'000}, {0, 500'000}, {1, 800'000}};
  EXPECT_EQ(runs, expected);
}

// Where a run pauses changes nothing: the quanta after a pause off the grid end on it again.
TEST(Lockstep, QuantaKeepToTheirGridWhereverARunPauses) {
  std::vector<std::pair<int, Nanos>> runs;
  ClockBoard board{runs, 0, 0};
  kit::Lockstep lockstep{milliseconds(1)};
  lockstep.add(board);
  std::vector<Nanos> quanta;
  const auto note = [&quanta](Nanos t) { quanta.push_back(t); };
  lockstep.runUntil(vchip::microseconds(1500), note);
  lockstep.runUntil(vchip::microseconds(3200), note);
  EXPECT_EQ(quanta, (std::vector<Nanos>{milliseconds(1), vchip::microseconds(1500), milliseconds(2), milliseconds(3),
                                        vchip::microseconds(3200)}));
}

TEST(Lockstep, RefusesToGoOnWhenABoardsClockStandsStill) {
  std::vector<std::pair<int, Nanos>> runs;
  ClockBoard running{runs, 0, 0};
  ClockBoard stopping{runs, 1, 0, 0, vchip::microseconds(2500)};
  kit::Lockstep lockstep{milliseconds(1)};
  lockstep.add(running);
  lockstep.add(stopping);
  lockstep.runUntil(milliseconds(2));
  EXPECT_THAT([&lockstep] { lockstep.runUntil(milliseconds(4)); },
              testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("a board's clock stands still")));
  EXPECT_EQ(stopping.now(), vchip::microseconds(2500));
}

TEST(Lockstep, RefusesAQuantumOfAFrameOrMore) {
  EXPECT_THROW(kit::Lockstep{0}, std::invalid_argument);
  EXPECT_THROW(kit::Lockstep{vchip::microseconds(11'200)}, std::invalid_argument);
  EXPECT_NO_THROW(kit::Lockstep{vchip::microseconds(11'199)});
}

TEST(Track, MovesEvenlyAndStaysWhereItArrived) {
  kit::Track distance{100.0};
  distance.moveTo(300.0, seconds(2), seconds(10));
  EXPECT_DOUBLE_EQ(distance.at(seconds(1)), 100.0);
  EXPECT_DOUBLE_EQ(distance.at(seconds(7)), 200.0);
  EXPECT_DOUBLE_EQ(distance.at(seconds(20)), 300.0);
  distance.moveTo(0.0, seconds(7), 0);  // a new move starts from where it is
  EXPECT_DOUBLE_EQ(distance.at(seconds(7)), 0.0);
}

std::vector<Nanos> packetStarts(const kit::RadioMedium& medium, Nanos from, Nanos until) {
  std::vector<Nanos> starts;
  for (const kit::AirLogEntry& entry : medium.airLog()) {
    if (entry.time >= from && entry.time < until) {
      starts.push_back(entry.time);
    }
  }
  return starts;
}

// The beacon listens before it talks: while a jammer fills the channel it waits
// its 500 ms out before each packet, on top of the 50 ms between packets.
TEST(World, AJammedChannelDelaysTheBeaconsPacketsByAboutHalfASecond) {
  kit::HostImages images;
  World world{images, WorldSetup{.withLocator = false}};
  world.runUntil(seconds(1));
  world.startJamming();
  world.runUntil(seconds(4));
  world.stopJamming();
  world.runUntil(seconds(5));

  const std::vector<Nanos> clear = packetStarts(world.medium(), 0, seconds(1));
  const std::vector<Nanos> jammed = packetStarts(world.medium(), milliseconds(1600), seconds(4));
  ASSERT_GE(clear.size(), 10U);
  ASSERT_GE(jammed.size(), 3U);
  const auto meanGap = [](const std::vector<Nanos>& starts) {
    return static_cast<double>(starts.back() - starts.front()) / static_cast<double>(starts.size() - 1) / 1e6;
  };
  EXPECT_NEAR(meanGap(jammed) - meanGap(clear), 500.0, 20.0);
  EXPECT_GE(packetStarts(world.medium(), milliseconds(4100), seconds(5)).size(), 10U);  // and back to normal
}

TEST(World, TheBeaconMovesAlongItsTrack) {
  kit::HostImages images;
  World world{images, WorldSetup{.withLocator = false, .distanceM = 50.0}};
  world.moveTo(250.0, seconds(2));
  world.climbTo(100.0, seconds(1));
  world.runUntil(seconds(1));
  EXPECT_NEAR(world.medium().positionOf(world.beacon().radio()).xM, 150.0, 0.1);
  EXPECT_NEAR(world.medium().positionOf(world.beacon().radio()).zM, 100.0, 0.1);
  world.runUntil(seconds(3));
  EXPECT_DOUBLE_EQ(world.distanceM(), 250.0);
}

TEST(World, ActionsRunInTimeOrderAndInTheOrderGiven) {
  kit::HostImages images;
  World world{images, WorldSetup{.withLocator = false}};
  std::vector<std::pair<int, Nanos>> taken;
  world.at(milliseconds(20), [&] { taken.emplace_back(2, world.now()); });
  world.at(milliseconds(10), [&] { taken.emplace_back(1, world.now()); });
  world.at(milliseconds(20), [&] { taken.emplace_back(3, world.now()); });
  world.runUntil(milliseconds(30));
  EXPECT_EQ(taken,
            (std::vector<std::pair<int, Nanos>>{{1, milliseconds(10)}, {2, milliseconds(20)}, {3, milliseconds(20)}}));
  EXPECT_GE(world.beacon().now(), milliseconds(30));

  // Due now or already past: taken at once, by the next run, and one given by
  // another action at its own time before the clock moves on.
  taken.clear();
  world.at(world.now(), [&] {
    taken.emplace_back(4, world.now());
    world.at(world.now(), [&] { taken.emplace_back(6, world.now()); });
  });
  world.at(milliseconds(5), [&] { taken.emplace_back(5, world.now()); });
  world.runUntil(milliseconds(31));
  EXPECT_EQ(taken,
            (std::vector<std::pair<int, Nanos>>{{4, milliseconds(30)}, {5, milliseconds(30)}, {6, milliseconds(30)}}));
}

}  // namespace
