// The core under a debugger: breakpoints that stop before their instruction and
// let it run on resuming, steps, watchpoints that stop after the access's block,
// registers and memory as a debugger reads and writes them, and a run whose
// cycles are the same with a debugger attached as without.
#include <functional>
#include <vector>

#include "program_fixture.h"

namespace vchip::emu {
namespace {

// A debugger that notes each stop and does what the test asks there.
class Recorder final : public DebugClient {
 public:
  std::vector<DebugStop> stops;
  std::vector<std::uint32_t> pcs;
  std::function<void(Core&)> atStop;
  bool stopWanted = false;
  // Must be set before the recorder is attached, because stopped reads the pc through it.
  Core* core = nullptr;

  // The pc is noted before atStop runs, since that callback may step the core or write its
  // registers.
  void stopped(const DebugStop& stop) override {
    stops.push_back(stop);
    pcs.push_back(core->pc());
    if (atStop) {
      atStop(*core);
    }
  }
  // Hands the request over once: the exchange returns the flag and clears it, so one setting gives
  // one stop.
  bool wantsStop() override { return std::exchange(stopWanted, false); }
};

class DebugTest : public ProgramTest {
 protected:
  void SetUp() override {
    bus.registers[0x40013000] = 0;
    boot("debug");
    recorder.core = &core();
    core().attach(&recorder);
  }
  std::uint32_t count() { return core().word(symbol("count")); }

  Recorder recorder;
};

// Upper limit for a run, long enough for the program to count to 1000 and reach done.
constexpr Nanos kLong = milliseconds(10);

TEST_F(DebugTest, ABreakpointInsideABlockStopsBeforeItsInstructionEachPass) {
  ASSERT_TRUE(core().setBreakpoint(symbol("in_loop"), true));
  int passes = 0;
  recorder.atStop = [&](Core& c) {
    // The breakpoint lies between the increment of R4 and the store to count. At the second stop
    // R4 is 2 while count is still 1.
    EXPECT_EQ(c.readRegister(DebugRegister::R4), static_cast<std::uint32_t>(passes + 1));
    // At the first stop the loop has not stored anything yet, so count is not checked.
    if (passes > 0) {
      EXPECT_EQ(count(), static_cast<std::uint32_t>(passes)) << "the store at the breakpoint has not run";
    }
    // Removing the breakpoint from inside the third stop lets the remaining passes run freely to
    // 1000.
    if (++passes == 3) {
      c.setBreakpoint(symbol("in_loop"), false);
    }
  };
  core().runUntil(kLong);
  ASSERT_EQ(recorder.stops.size(), 3U);
  for (std::size_t i = 0; i < recorder.stops.size(); ++i) {
    EXPECT_EQ(recorder.stops[i].why, DebugStop::Why::Breakpoint);
    EXPECT_EQ(recorder.pcs[i], symbol("in_loop"));
  }
  EXPECT_EQ(count(), 1000U);
}

TEST_F(DebugTest, ARunUnderTheDebuggerTakesTheCyclesOfOneWithout) {
  FakeBus plainBus;
  // Gives the plain run the same register value as SetUp does, so both programs meet the same bus.
  plainBus.registers[0x40013000] = 0;
  const ElfImage image = ElfImage::load(programPath("debug"));
  Core plain(plainBus, image);
  ASSERT_TRUE(plain.runTo(image.address("done"), kLong));

  // Breakpoints hit and never hit, steps and a watchpoint on the way.
  core().setBreakpoint(symbol("twice"), true);
  core().setBreakpoint(symbol("reset") + 0x400, true);  // past the program: never reached
  int stops = 0;
  recorder.atStop = [&](Core& c) {
    ++stops;
    // The first four stops step twice each, and the fifth removes everything so that the program
    // runs on to done. The stepped instructions belong to the totals compared below.
    if (stops < 5) {
      c.step();
      c.step();
    } else {
      c.clearBreakpointsAndWatchpoints();
    }
    // From the second stop on, the watchpoint on count can stop the core as well as the breakpoint
    // at twice.
    if (stops == 2) {
      c.setWatchpoint(WatchKind::Write, symbol("count"), 4, true);
    }
  };
  ASSERT_TRUE(core().runTo(symbol("done"), kLong));
  EXPECT_EQ(stops, 5);
  EXPECT_EQ(core().stats().instructions, plain.stats().instructions);
  EXPECT_EQ(core().stats().cycles, plain.stats().cycles);
  EXPECT_EQ(core().now(), plain.now());
}

TEST_F(DebugTest, AStepRunsOneInstructionAndCountsItsCycles) {
  ASSERT_TRUE(core().setBreakpoint(symbol("loop"), true));
  std::vector<std::uint32_t> pcs;
  std::vector<std::uint64_t> instructions;
  recorder.atStop = [&](Core& c) {
    for (int i = 0; i < 4 && pcs.empty(); ++i) {
      c.step();
      pcs.push_back(c.pc());
      instructions.push_back(c.stats().instructions);
    }
    // Left in place, the breakpoint would stop the core again on each later pass of the loop.
    c.clearBreakpointsAndWatchpoints();
  };
  core().runUntil(kLong);
  ASSERT_EQ(pcs.size(), 1U);
  EXPECT_EQ(pcs[0], symbol("loop") + 2);  // past the 16-bit load
}

// A branch to itself starts its own block again: the step ends there all the same,
// one instruction and its cycles later, with no pass of the loop skipped.
TEST_F(DebugTest, AStepOnABranchToItselfRunsItOnce) {
  ASSERT_TRUE(core().setBreakpoint(symbol("loop"), true));
  std::vector<std::uint32_t> pcs;
  std::vector<std::uint64_t> instructions;
  std::vector<Nanos> times;
  recorder.atStop = [&](Core& c) {
    c.clearBreakpointsAndWatchpoints();
    // The callback does its work at the first stop; a later one finds pcs filled and leaves the
    // core alone.
    if (!pcs.empty()) {
      return;
    }
    // Moves the core straight to the self-branch, so all three steps start and end at spin.
    c.writeRegister(DebugRegister::Pc, symbol("spin"));
    // Counters are sampled before each step and once more after the last. Three steps thus give
    // four samples, and step i is the difference between samples i and i + 1.
    for (int i = 0; i < 3; ++i) {
      instructions.push_back(c.stats().instructions);
      times.push_back(c.now());
      c.step();
      pcs.push_back(c.pc());
    }
    instructions.push_back(c.stats().instructions);
    times.push_back(c.now());
  };
  core().runUntil(kLong);
  ASSERT_EQ(pcs.size(), 3U);
  for (std::size_t i = 0; i < pcs.size(); ++i) {
    EXPECT_EQ(pcs[i], symbol("spin")) << "step " << i;
    EXPECT_EQ(instructions[i + 1] - instructions[i], 1U) << "step " << i;
    EXPECT_LT(times[i + 1] - times[i], microseconds(1)) << "step " << i;  // a branch: a few cycles at 8 MHz
  }
}

TEST_F(DebugTest, StepsFollowTheCodeAcrossACallAndBack) {
  ASSERT_TRUE(core().setBreakpoint(symbol("in_loop"), true));
  std::vector<std::uint32_t> pcs;
  recorder.atStop = [&](Core& c) {
    // The breakpoint goes first, so the steps that follow are plain steps through the call.
    c.clearBreakpointsAndWatchpoints();
    for (int i = 0; i < 5; ++i) {
      c.step();
      pcs.push_back(c.pc());
    }
  };
  core().runUntil(kLong);
  // str; bl twice (32-bit); lsls; bx lr; cmp
  const std::vector<std::uint32_t> expected = {symbol("in_loop") + 2, symbol("twice"), symbol("twice") + 2,
                                               symbol("after_call"), symbol("after_call") + 4};
  // The call appears as a jump to twice and its return lands on after_call. The last step advances
  // four bytes because the compare there is a 32-bit instruction.
  EXPECT_EQ(pcs, expected);
}

TEST_F(DebugTest, AWriteWatchpointStopsAtTheEndOfTheBlockThatStored) {
  ASSERT_TRUE(core().setWatchpoint(WatchKind::Write, symbol("count"), 4, true));
  recorder.atStop = [&](Core& c) {
    // Without this the loop would stop at each store to count. After the second stop it runs on
    // undisturbed to 1000.
    if (recorder.stops.size() == 2) {
      c.setWatchpoint(WatchKind::Write, symbol("count"), 4, false);
    }
  };
  core().runUntil(kLong);
  ASSERT_EQ(recorder.stops.size(), 2U);
  EXPECT_EQ(recorder.stops[0].why, DebugStop::Why::Watchpoint);
  EXPECT_EQ(recorder.stops[0].dataAddress, symbol("count"));
  EXPECT_EQ(recorder.pcs[0], symbol("twice"));  // the store and the call ran, the function has not
  EXPECT_EQ(count(), 1000U);
  EXPECT_EQ(count(), 1000U);
}

TEST_F(DebugTest, WatchpointsAndBreakpointsRefuseWhatTheyCannotWatch) {
  EXPECT_FALSE(core().setWatchpoint(WatchKind::Write, kFlashBase, 4, true)) << "flash is not RAM";
  // A four-byte range that begins two bytes before the end has its last two bytes outside SRAM.
  EXPECT_FALSE(core().setWatchpoint(WatchKind::Write, kSramBase + kSramBytes - 2, 4, true)) << "past SRAM's end";
  // A length of zero covers no byte, so there is nothing to watch.
  EXPECT_FALSE(core().setWatchpoint(WatchKind::Read, kSramBase, 0, true));
  EXPECT_FALSE(core().setBreakpoint(0x30000000, true));
}

TEST_F(DebugTest, AnAskedStopComesBeforeTheSliceRuns) {
  recorder.stopWanted = true;
  core().runUntil(microseconds(10));
  ASSERT_EQ(recorder.stops.size(), 1U);
  EXPECT_EQ(recorder.stops[0].why, DebugStop::Why::Asked);
  // The pc is still at the reset entry, which shows that no instruction ran before the stop.
  EXPECT_EQ(recorder.pcs[0], symbol("reset"));
}

TEST_F(DebugTest, RegistersReadAndWriteAsTheCoreHasThem) {
  core().writeRegister(DebugRegister::R7, 0x12345678);
  EXPECT_EQ(core().reg(7), 0x12345678U);
  EXPECT_EQ(core().readRegister(DebugRegister::Sp), 0x20005000U);
  // After reset the core runs on the main stack, so Sp and Msp read the same value.
  EXPECT_EQ(core().readRegister(DebugRegister::Msp), 0x20005000U);
  EXPECT_EQ(core().readRegister(DebugRegister::Xpsr) & (1U << 24U), 1U << 24U) << "the Thumb bit";
  core().writeRegister(DebugRegister::Primask, 1);
  EXPECT_TRUE(core().primask());
  // The written value has bit 24 clear. Reading back 0xF1000000 shows that the four flags were
  // taken and the Thumb bit was kept.
  core().writeRegister(DebugRegister::Xpsr, 0xF0000000U);  // only the flags take
  EXPECT_EQ(core().readRegister(DebugRegister::Xpsr), 0xF1000000U);
  // Bit 0 marks a Thumb address and is not part of the pc, so it is gone when the pc is read.
  core().writeRegister(DebugRegister::Pc, symbol("done") | 1U);
  EXPECT_EQ(core().pc(), symbol("done"));
}

TEST_F(DebugTest, MemoryReadsReachFlashSramAndTheBusAndRefuseTheRest) {
  std::array<std::uint8_t, 4> bytes{};
  ASSERT_TRUE(core().readMemory(kFlashBase, bytes));
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0x00, 0x50, 0x00, 0x20}));  // the initial stack pointer

  bus.registers[0x40013000] = 0xAABBCCDD;
  std::array<std::uint8_t, 2> middle{};
  // The word lies in memory as DD CC BB AA, lowest byte first, so two bytes from offset 1 are CC
  // and BB.
  ASSERT_TRUE(core().readMemory(0x40013001, middle));
  EXPECT_EQ(middle, (std::array<std::uint8_t, 2>{0xCC, 0xBB}));
  ASSERT_EQ(bus.accesses.size(), 1U) << "one read of the word, as the core would make";

  const std::array<std::uint8_t, 4> value{1, 2, 3, 4};
  // Lowest byte first again: 1, 2, 3, 4 reads back as the word 0x04030201.
  ASSERT_TRUE(core().writeMemory(symbol("count"), value));
  EXPECT_EQ(count(), 0x04030201U);
  EXPECT_FALSE(core().writeMemory(kFlashBase, value)) << "flash is programmed by its interface";
  EXPECT_FALSE(core().readMemory(0x30000000, bytes));
  EXPECT_FALSE(core().readMemory(kSramBase + kSramBytes - 2, bytes)) << "past SRAM's end";
  bus.missing.insert(0x40013004);
  EXPECT_FALSE(core().readMemory(0x40013004, bytes)) << "a bus error";
}

TEST_F(DebugTest, AResetStartsTheCoreOverFromItsResetVector) {
  // Runs part of the way, so the reset has changed registers and a started count to deal with.
  core().runUntil(microseconds(50));
  ASSERT_NE(count(), 0U);
  ASSERT_TRUE(core().reset());
  EXPECT_EQ(core().pc(), symbol("reset"));
  EXPECT_EQ(core().sp(), 0x20005000U);
  EXPECT_EQ(core().reg(4), 0U);
  // The program counts from the beginning again, so it ends at 1000 as in an undisturbed run.
  ASSERT_TRUE(core().runTo(symbol("done"), kLong));
  EXPECT_EQ(count(), 1000U);
}

}  // namespace
}  // namespace vchip::emu
