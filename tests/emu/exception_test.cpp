// Exception entry and return on the emulated core: the frame, EXC_RETURN, IPSR,
// nesting by priority, tail-chaining and PRIMASK, seen from registers and SRAM.
#include <array>
#include <vector>

#include "program_fixture.h"

namespace vchip::emu {
namespace {

constexpr std::uint32_t kThreadSp = 0x20005000U;
// EXC_RETURN values found in LR on entry: this one returns to thread mode on the main stack, the
// next one to an interrupted handler.
constexpr std::uint32_t kToThread = 0xFFFFFFF9U;
constexpr std::uint32_t kToHandler = 0xFFFFFFF1U;
// Exception numbers below 16 belong to the core itself, so external interrupt 0 is exception 16.
constexpr int kIrq0 = 16;
constexpr int kIrq1 = 17;
constexpr std::uint32_t kStackOffset = 0x40000000U;  // the program's thread SP lies this far below the top

// One record of the program's log. Exit records carry no LR or SP, so both stay 0 and compare
// equal to expected entries that leave them out.
struct LogEntry {
  std::uint32_t what;  // IPSR | 0x100 on entry, | 0x200 on exit
  std::uint32_t lr = 0;
  std::uint32_t sp = 0;

  bool operator==(const LogEntry&) const = default;
};

void PrintTo(const LogEntry& e, std::ostream* os) {  // NOLINT(readability-identifier-naming): GoogleTest's name
  *os << std::hex << "{" << e.what << " " << e.lr << " " << e.sp << "}";
}

class ExceptionTest : public ProgramTest {
 protected:
  // Puts the thread's SP four bytes below the top, at 0x20004FFC, unless a test sets another
  // offset before the program reads it.
  ExceptionTest() { bus.registers[kStackOffset] = 4; }

  std::vector<LogEntry> handlerLog() {
    std::vector<LogEntry> entries;
    const std::uint32_t count = core().word(symbol("log_count"));
    const std::uint32_t log = symbol("log");
    // log_count counts words, not records. An entry takes three words and an exit one, so i
    // advances inside the body by the size of each record.
    for (std::uint32_t i = 0; i < count;) {
      LogEntry e{core().word(log + (4 * i++))};
      if ((e.what & 0x100U) != 0U) {
        e.lr = core().word(log + (4 * i++));
        e.sp = core().word(log + (4 * i++));
      }
      entries.push_back(e);
    }
    return entries;
  }
};

struct FrameCase {
  const char* name;
  bool stackAlign;
  std::uint32_t threadSp;  // at the interrupt
  std::uint32_t frame;
  bool padded;
};

// GoogleTest shows the case in the test's listed name: by its name, the same in every build.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }  // NOLINT(readability-identifier-naming)

class FrameTest : public ExceptionTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTest, EntryStacksTheFrameAndReturnRestoresTheThread) {
  const FrameCase& c = GetParam();
  bus.stackAlign = c.stackAlign;
  // The program subtracts this register's value from its initial SP, so the difference yields the
  // SP that the case asks for.
  bus.registers[kStackOffset] = kThreadSp - c.threadSp;
  bus.raiseAt(microseconds(100), kIrq0, 0);
  boot("exceptions");
  // Lets the program set its stack pointer before the handler is awaited.
  ASSERT_TRUE(core().runTo(symbol("thread_loop"), milliseconds(1)));
  ASSERT_EQ(core().sp(), c.threadSp);

  ASSERT_TRUE(core().runTo(symbol("handler"), milliseconds(1))) << core().haltReason();
  EXPECT_GE(core().now(), microseconds(100));
  EXPECT_LT(core().now(), microseconds(110));
  EXPECT_EQ(core().activeException(), kIrq0);
  EXPECT_EQ(core().xpsr() & 0x1FFU, static_cast<std::uint32_t>(kIrq0));
  EXPECT_EQ(core().reg(14), kToThread);
  EXPECT_EQ(core().sp(), c.frame);
  // The frame holds r0 to r3, r12, LR, return address and xPSR from its lowest address up; these
  // are the first five words.
  const std::array<std::uint32_t, 5> saved = {0x10000000U, 0x11111111U, 0x22222222U, 0x33333333U, 0x0CCCCCCCU};
  for (std::uint32_t i = 0; i < saved.size(); ++i) {
    EXPECT_EQ(core().word(c.frame + (4 * i)), saved.at(i)) << "stacked word " << i;
  }
  EXPECT_EQ(core().word(c.frame + 20), 0xFFFFFFFFU);  // LR as the core leaves reset
  const std::uint32_t returnAddress = core().word(c.frame + 24);
  EXPECT_TRUE(returnAddress >= symbol("thread_loop") && returnAddress < symbol("handler")) << std::hex << returnAddress;
  const std::uint32_t stackedXpsr = core().word(c.frame + 28);
  EXPECT_EQ(stackedXpsr & 0x1FFU, 0U);       // taken from thread mode
  EXPECT_NE(stackedXpsr & (1U << 24U), 0U);  // Thumb
  // Bit 9 of the stacked xPSR records that a padding word was added, which the return needs to
  // restore the exact SP.
  EXPECT_EQ((stackedXpsr & (1U << 9U)) != 0U, c.padded);
  EXPECT_EQ(bus.entered, std::vector<int>{kIrq0});

  ASSERT_TRUE(core().runTo(symbol("thread_loop"), milliseconds(3))) << core().haltReason();
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(core().reg(static_cast<int>(i)), saved.at(i)) << "r" << i;
  }
  EXPECT_EQ(core().reg(12), saved.at(4));
  EXPECT_EQ(core().sp(), c.threadSp);
  EXPECT_EQ(core().activeException(), 0);
  EXPECT_EQ(core().xpsr() & 0x1FFU, 0U);
  EXPECT_EQ(bus.returned, std::vector<int>{kIrq0});
}

// A frame is 32 bytes. From 0x20004FFC it starts at 0x20004FDC without alignment. With alignment a
// four-byte pad comes first, which gives 0x20004FD8. An SP of 0x20004FF8 is already a multiple of
// eight and reaches the same address without a pad.
INSTANTIATE_TEST_SUITE_P(
    Alignment, FrameTest,
    ::testing::Values(FrameCase{"FourByteFrames", false, kThreadSp - 4, kThreadSp - 36, false},
                      FrameCase{"EightByteAlignedSpNeedsNoPad", true, kThreadSp - 8, kThreadSp - 40, false},
                      FrameCase{"EightByteFramesPadAnOddWordSp", true, kThreadSp - 4, kThreadSp - 40, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ExceptionTest, HigherPriorityPreemptsAHandlerAndReturnsIntoIt) {
  bus.raiseAt(microseconds(100), kIrq0, 2);
  // A lower number is the more urgent priority, so 1 interrupts the handler running at 2.
  bus.raiseAt(microseconds(150), kIrq1, 1);
  boot("exceptions");
  core().runUntil(milliseconds(5));
  ASSERT_FALSE(core().halted()) << core().haltReason();
  const std::uint32_t sp = kThreadSp - 4;
  // The second frame lies 32 bytes below the first, and its LR holds kToHandler because a handler
  // was interrupted. The exits come in reverse order of the entries.
  const std::vector<LogEntry> expected = {
      {0x100U | kIrq0, kToThread, sp - 32}, {0x100U | kIrq1, kToHandler, sp - 64}, {0x200U | kIrq1}, {0x200U | kIrq0}};
  EXPECT_EQ(handlerLog(), expected);
  EXPECT_EQ(core().sp(), sp);
  EXPECT_EQ(core().activeException(), 0);
}

TEST_F(ExceptionTest, LowerPriorityWaitsAndIsTailChainedOnTheSameFrame) {
  bus.raiseAt(microseconds(100), kIrq1, 1);
  bus.raiseAt(microseconds(150), kIrq0, 2);
  boot("exceptions");
  core().runUntil(milliseconds(5));
  ASSERT_FALSE(core().halted()) << core().haltReason();
  const std::uint32_t frame = kThreadSp - 4 - 32;
  // The second handler starts with the same SP and the same LR as the first: the frame stays on
  // the stack between them and is not popped and pushed again.
  const std::vector<LogEntry> expected = {
      {0x100U | kIrq1, kToThread, frame}, {0x200U | kIrq1}, {0x100U | kIrq0, kToThread, frame}, {0x200U | kIrq0}};
  EXPECT_EQ(handlerLog(), expected);
  // Tail-chaining saves the stacking, yet both handlers count as exceptions.
  EXPECT_EQ(core().stats().exceptions, 2U);
  EXPECT_EQ(core().reg(1), 0x11111111U);  // unstacked once, after both
  EXPECT_EQ(core().sp(), kThreadSp - 4);
}

TEST_F(ExceptionTest, TheHandlerComesFromTheTableVtorPointsAt) {
  boot("exceptions");
  // Changed after boot, so the reset vector came from the original table and the interrupt is
  // looked up in the new one.
  bus.vtor = symbol("alt_vectors");
  bus.raiseAt(microseconds(100), kIrq0, 0);
  ASSERT_TRUE(core().runTo(symbol("alt_handler"), milliseconds(1))) << core().haltReason();
  EXPECT_EQ(core().activeException(), kIrq0);
  ASSERT_TRUE(core().runTo(symbol("thread_loop"), milliseconds(2)));
  EXPECT_EQ(bus.returned, std::vector<int>{kIrq0});
}

TEST_F(ProgramTest, PrimaskHoldsInterruptsBackUntilCpsie) {
  bus.raiseAt(microseconds(50), kIrq0, 0);
  boot("primask");
  // The request made at 50 us is still waiting here, because PRIMASK is set until the cpsie that
  // follows.
  ASSERT_TRUE(core().runTo(symbol("unmasking"), milliseconds(10)));
  EXPECT_GT(core().now(), microseconds(500));  // long after the request
  EXPECT_TRUE(core().primask());
  EXPECT_TRUE(bus.entered.empty());
  // Gives the program time to clear the mask and the waiting interrupt time to be taken.
  core().runUntil(core().now() + milliseconds(1));
  ASSERT_EQ(bus.entered, std::vector<int>{kIrq0});
  EXPECT_LE(core().word(symbol("taken_at")), 1U);  // taken at once after cpsie
}

}  // namespace
}  // namespace vchip::emu
