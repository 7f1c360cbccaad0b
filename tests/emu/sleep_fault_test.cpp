// WFI sleeps until the next event; a fault stops the core with a reason that
// names the instruction or the address.
#include <iomanip>
#include <sstream>
#include <string>

#include "program_fixture.h"

namespace vchip::emu {
namespace {

TEST_F(ProgramTest, WfiSleepsUntilEachTickAndNoLonger) {
  for (int ms = 1; ms <= 10; ++ms) {
    bus.raiseAt(milliseconds(ms), 15, 0);
  }
  boot("sleep");
  core().runUntil(microseconds(10500));
  ASSERT_FALSE(core().halted()) << core().haltReason();
  EXPECT_EQ(core().word(symbol("ticks")), 10U);
  EXPECT_EQ(core().reg(6), 10U);  // one wake-up per tick
  EXPECT_TRUE(core().sleeping());
  EXPECT_EQ(core().now(), microseconds(10500));
  const CoreStats& stats = core().stats();
  EXPECT_LT(stats.instructions, 200U);
  EXPECT_GT(stats.sleepCycles, 50U * stats.cycles);
}

TEST_F(ProgramTest, WfiWithNothingToComeSleepsToTheEndOfTheRun) {
  boot("sleep");
  core().runUntil(milliseconds(3));
  EXPECT_TRUE(core().sleeping());
  EXPECT_FALSE(core().halted());
  EXPECT_EQ(core().now(), milliseconds(3));
  bus.raiseAt(microseconds(3500), 15, 0);  // something from outside wakes it later
  core().runUntil(milliseconds(4));
  EXPECT_EQ(core().word(symbol("ticks")), 1U);
}

// An event set for the very moment the core sleeps, which the bus takes only once
// time moves on (as the virtual chip does with one scheduled from outside between
// two runs): the sleep still moves time on, a cycle at least, and the event wakes it.
TEST_F(ProgramTest, WfiWakesForAnEventDueTheMomentItSleeps) {
  bus.catchesUpOnlyForward = true;
  boot("sleep");
  core().runUntil(milliseconds(1));
  ASSERT_TRUE(core().sleeping());
  bus.advanceTo(core().now());  // the chip catches up after each run, as the emulated chip's does
  bus.raiseAt(core().now(), 15, 0);
  core().runUntil(milliseconds(2));
  EXPECT_FALSE(core().halted()) << core().haltReason();
  EXPECT_EQ(core().word(symbol("ticks")), 1U);
  EXPECT_EQ(core().reg(6), 1U) << "woken once";
  EXPECT_EQ(core().now(), milliseconds(2));
}

struct FaultCase {
  const char* name;
  std::uint32_t selector;  // which faulting instruction the program runs
  const char* reason;
};

// GoogleTest shows the case in the test's listed name: by its name, the same in every build.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }  // NOLINT(readability-identifier-naming)

class FaultTest : public ProgramTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, StopsTheCoreWithAReasonNamingWhere) {
  bus.registers[0x40000000U] = GetParam().selector;
  bus.missing.insert(0x40007C00U);
  bus.raiseAt(microseconds(10), 16, 0);  // only the last case waits for it
  boot("faults");
  core().runUntil(milliseconds(1));
  ASSERT_TRUE(core().halted());
  std::string reason = GetParam().reason;
  const std::size_t mark = reason.find('@');
  if (mark != std::string::npos) {  // '@' stands for the address of the case's code
    std::ostringstream address;
    address << "0x" << std::hex << std::setw(8) << std::setfill('0') << symbol(GetParam().name);
    reason.replace(mark, 1, address.str());
  }
  EXPECT_NE(core().haltReason().find(reason), std::string::npos) << core().haltReason();
  const Nanos stoppedAt = core().now();
  core().runUntil(milliseconds(2));
  EXPECT_EQ(core().now(), stoppedAt);  // a halted core runs no more
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(FaultCase{"undefined", 0, "undefined instruction at @"},
                      FaultCase{"unmapped_read", 1, "read of 0x30000000 at "},
                      FaultCase{"flash_write", 2, "write to flash at 0x08000100"},
                      FaultCase{"bus_error", 3, "bus error: read of 0x40007c00"},
                      FaultCase{"thread_return", 4, "branch to EXC_RETURN value 0xfffffff9 in thread mode"},
                      FaultCase{"wait_for_irq", 5, "vector 16 holds 0x08000000, not a Thumb address"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vchip::emu
