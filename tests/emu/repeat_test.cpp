// Loop passes that repeat exactly are counted, not run: the run is the same cycle
// for cycle with skipping on and off, and a pass that changes SRAM is never skipped.
#include <array>
#include <vector>

#include "program_fixture.h"

namespace vchip::emu {
namespace {

constexpr std::uint32_t kStatusBase = 0x40013000U;
constexpr std::array<const char*, 4> kLoops = {"bare_done", "calling_done", "counting_done", "toggling_done"};
constexpr std::array<Nanos, 4> kStatusSetAt = {milliseconds(2), milliseconds(5), milliseconds(7), microseconds(7'333)};

struct LoopEnd {
  std::uint64_t cycles;
  std::uint64_t instructions;
  Nanos time;
  std::uint64_t skippedCycles;
  std::array<std::uint32_t, 16> registers;
  bool primask;

  bool operator==(const LoopEnd& other) const {
    return cycles == other.cycles && instructions == other.instructions && time == other.time &&
           registers == other.registers && primask == other.primask;
  }
};

struct LoopRun {
  std::vector<LoopEnd> ends;
  std::uint32_t passes;  // of the counting loop, from SRAM
};

LoopRun runLoops(bool skipping) {
  FakeBus bus;
  bus.reportsVersion = true;
  for (std::size_t i = 0; i < kLoops.size(); ++i) {
    const std::uint32_t status = kStatusBase + (4U * static_cast<std::uint32_t>(i));
    bus.quiet.insert(status);
    bus.at(kStatusSetAt.at(i), [&bus, status] { bus.registers[status] = 1; });
  }
  const ElfImage image = ElfImage::load(programPath("repeats"));
  Core core(bus, image);
  core.setRepeatSkipping(skipping);
  LoopRun run{};
  for (const char* label : kLoops) {
    EXPECT_TRUE(core.runTo(image.address(label), milliseconds(20))) << label << ": " << core.haltReason();
    LoopEnd end{core.stats().cycles, core.stats().instructions, core.now(), core.stats().skippedCycles, {},
                core.primask()};
    for (int r = 0; r < 16; ++r) {
      end.registers.at(static_cast<std::size_t>(r)) = core.reg(r);
    }
    run.ends.push_back(end);
  }
  run.passes = core.word(image.address("passes"));
  return run;
}

TEST(RepeatSkipping, GivesTheSameRunCycleForCycleAsRunningEveryPass) {
  const LoopRun skipped = runLoops(true);
  const LoopRun ran = runLoops(false);
  ASSERT_EQ(skipped.ends.size(), kLoops.size());
  for (std::size_t i = 0; i < kLoops.size(); ++i) {
    EXPECT_EQ(skipped.ends[i], ran.ends[i]) << kLoops.at(i);
    EXPECT_GE(skipped.ends[i].time, kStatusSetAt.at(i)) << kLoops.at(i);
    EXPECT_EQ(ran.ends[i].skippedCycles, 0U);
  }
  EXPECT_EQ(skipped.passes, ran.passes);
  EXPECT_GT(ran.passes, 1000U);  // the counting loop ran for 2 ms
}

TEST(RepeatSkipping, SkipsPollsWithOrWithoutACallButNeverAPassThatChangesSramOrTheMasks) {
  const LoopRun run = runLoops(true);
  ASSERT_EQ(run.ends.size(), kLoops.size());
  const std::uint64_t bare = run.ends[0].skippedCycles;
  const std::uint64_t calling = run.ends[1].skippedCycles - bare;
  const std::uint64_t counting = run.ends[2].skippedCycles - run.ends[1].skippedCycles;
  const std::uint64_t toggling = run.ends[3].skippedCycles - run.ends[2].skippedCycles;
  // Nearly all of each wait is skipped: 2 ms and 3 ms at the 8 MHz clock.
  EXPECT_GT(bare, 15'000U);
  EXPECT_GT(calling, 22'000U);
  EXPECT_EQ(counting, 0U);
  EXPECT_EQ(toggling, 0U);
}

// The bare poll, its status never set, run until `deadline`.
LoopEnd pollUntil(Nanos deadline, bool skipping) {
  FakeBus bus;
  bus.reportsVersion = true;
  bus.quiet.insert(kStatusBase);
  const ElfImage image = ElfImage::load(programPath("repeats"));
  Core core(bus, image);
  core.setRepeatSkipping(skipping);
  core.runUntil(deadline);
  LoopEnd end{core.stats().cycles, core.stats().instructions, core.now(), core.stats().skippedCycles, {},
              core.primask()};
  for (int r = 0; r < 16; ++r) {
    end.registers.at(static_cast<std::size_t>(r)) = core.reg(r);
  }
  return end;
}

// Wherever the run's end falls in a pass, at its very end included, the skipped
// run stops with the same pass as the one that runs them all: deadlines one
// cycle (125 ns at 8 MHz) apart, over more than a pass.
TEST(RepeatSkipping, StopsWithTheSamePassWhereverTheDeadlineFalls) {
  for (Nanos deadline = microseconds(500); deadline < microseconds(504); deadline += 125) {
    const LoopEnd skipped = pollUntil(deadline, true);
    EXPECT_EQ(skipped, pollUntil(deadline, false)) << "deadline " << deadline << " ns";
    EXPECT_GT(skipped.skippedCycles, 3000U);
  }
}

TEST(RepeatSkipping, NeedsABusThatReportsItsChanges) {
  FakeBus bus;  // reports no state version: nothing can be proven
  bus.quiet.insert(kStatusBase);
  bus.at(milliseconds(2), [&bus] { bus.registers[kStatusBase] = 1; });
  const ElfImage image = ElfImage::load(programPath("repeats"));
  Core core(bus, image);
  ASSERT_TRUE(core.runTo(image.address("bare_done"), milliseconds(20)));
  EXPECT_EQ(core.stats().skippedCycles, 0U);
}

}  // namespace
}  // namespace vchip::emu
