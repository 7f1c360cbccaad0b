// The core's time: instructions counted exactly, cycles turned into time at the
// clock the bus reports, loads, bus accesses and flash wait states charged.
#include <vector>

#include "emu/cycle_model.h"
#include "program_fixture.h"

namespace vchip::emu {
namespace {

constexpr std::uint32_t kLoops = 1000;
constexpr std::uint32_t kHsiHz = 8'000'000;

struct Mark {
  std::uint64_t cycles;
  std::uint64_t instructions;
  Nanos time;
};

class TimingTest : public ProgramTest {
 protected:
  Mark runTo(const char* label) {
    EXPECT_TRUE(core().runTo(symbol(label), milliseconds(100))) << label << ": " << core().haltReason();
    return {core().stats().cycles, core().stats().instructions, core().now()};
  }
};

TEST_F(TimingTest, CountsEveryInstructionAndTimesCyclesAtTheCoreClock) {
  bus.clockNow = {kHsiHz, 0};
  boot("timing");
  const Mark done = runTo("alu_done");
  EXPECT_EQ(done.instructions, 2U + (3U * kLoops));  // two set-up instructions, then three per pass
  EXPECT_EQ(done.time, cyclesToNanos(done.cycles, kHsiHz));
  EXPECT_GE(done.cycles, done.instructions);
}

TEST_F(TimingTest, FlashWaitStatesSlowEveryJumpIntoFlash) {
  std::vector<std::uint64_t> cycles;
  for (const std::uint32_t waitStates : {0U, 2U}) {
    FakeBus fresh;
    fresh.clockNow = {kHsiHz, waitStates};
    const ElfImage image = ElfImage::load(programPath("timing"));
    Core core(fresh, image);
    ASSERT_TRUE(core.runTo(image.address("alu_done"), milliseconds(100)));
    cycles.push_back(core.stats().cycles);
  }
  EXPECT_GE(cycles[1] - cycles[0], 2U * kLoops);  // each pass refills the pipeline from flash
}

TEST_F(TimingTest, LoadsCostTheirDataCycleAndBusAccessesTheBridgesToo) {
  bus.peripheralCycles = 3;
  boot("timing");
  const Mark alu = runTo("alu_done");
  const Mark sram = runTo("sram_done");
  const Mark peripheral = runTo("bus_done");
  const std::uint64_t aluLoop = alu.cycles;
  const std::uint64_t sramLoop = sram.cycles - alu.cycles;
  const std::uint64_t busLoop = peripheral.cycles - sram.cycles;
  // The SRAM loop has one instruction more than the register loop, and its load's data phase.
  EXPECT_NEAR(static_cast<double>(sramLoop - aluLoop), 2.0 * kLoops, 4.0);
  EXPECT_NEAR(static_cast<double>(busLoop - sramLoop), 3.0 * kLoops, 2.0);
  ASSERT_EQ(bus.accesses.size(), kLoops);
  for (std::size_t i = 1; i < bus.accesses.size(); ++i) {
    EXPECT_GT(bus.accesses[i].time, bus.accesses[i - 1].time);  // each read at its own time
  }
}

TEST_F(TimingTest, AClockSwitchShortensEveryCycleAfterIt) {
  bus.onWrite = [this](std::uint32_t address, std::uint32_t value) {
    if (address == 0x40021004U && value == 1U) {
      bus.clockNow = {72'000'000, 2};
    }
  };
  boot("timing");
  const Mark before = runTo("bus_done");
  EXPECT_EQ(before.time, cyclesToNanos(before.cycles, kHsiHz));
  const Mark after = runTo("fast_done");
  const Nanos expected = cyclesToNanos(after.cycles - before.cycles, 72'000'000);
  // The store that switches the clock still pays its bus cycles at the old one.
  EXPECT_NEAR(static_cast<double>(after.time - before.time), static_cast<double>(expected),
              static_cast<double>(cyclesToNanos(bus.peripheralCycles, kHsiHz)));
}

TEST_F(TimingTest, RunsAreTheSameEveryTime) {
  std::vector<std::vector<BusAccess>> logs;
  std::vector<std::uint64_t> cycles;
  for (int run = 0; run < 2; ++run) {
    FakeBus fresh;
    fresh.registers[0x40000000U] = 4;
    for (int ms = 1; ms < 20; ms += 3) {
      fresh.raiseAt(milliseconds(static_cast<std::uint64_t>(ms)), 16 + (ms % 2), ms % 3);
    }
    const ElfImage image = ElfImage::load(programPath("exceptions"));
    Core core(fresh, image);
    core.runUntil(milliseconds(25));
    logs.push_back(fresh.accesses);
    cycles.push_back(core.stats().cycles);
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_EQ(cycles[0], cycles[1]);
}

struct ShapeCase {
  const char* name;
  std::vector<std::uint16_t> code;
  std::uint32_t instructions;
  std::uint32_t extraCycles;
  std::uint32_t literalLoads;
};

// GoogleTest shows the case in the test's listed name: by its name, the same in every build.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }  // NOLINT(readability-identifier-naming)

class ShapeTest : public ::testing::TestWithParam<ShapeCase> {};

// Encodings as the cross assembler writes them.
TEST_P(ShapeTest, DecodesWhatEachInstructionCosts) {
  const BlockShape shape = shapeOf(GetParam().code);
  EXPECT_EQ(shape.instructions, GetParam().instructions);
  EXPECT_EQ(shape.extraCycles, GetParam().extraCycles);
  EXPECT_EQ(shape.literalLoads, GetParam().literalLoads);
  EXPECT_EQ(shape.bytes, 2U * GetParam().code.size());
}

INSTANTIATE_TEST_SUITE_P(Thumb2, ShapeTest,
                         ::testing::Values(ShapeCase{"AddsIsOneCycle", {0x3301}, 1, 0, 0},
                                           ShapeCase{"LiteralLoad", {0x4a05}, 1, 1, 1},
                                           ShapeCase{"PushFiveRegisters", {0xb5f0}, 1, 5, 0},
                                           ShapeCase{"PopWithPc", {0xbdf0}, 1, 5, 0},
                                           ShapeCase{"WideLoad", {0xf8d0, 0x1004}, 1, 1, 0},
                                           ShapeCase{"WideLiteralLoad", {0xf8df, 0x1004}, 1, 1, 1},
                                           ShapeCase{"Udiv", {0xfbb0, 0xf0f1}, 1, cycles::kDivide, 0},
                                           ShapeCase{"Umull", {0xfba2, 0x0103}, 1, cycles::kLongMultiply, 0},
                                           ShapeCase{"BlIsOneInstruction", {0xf7ff, 0xfffe}, 1, 0, 0},
                                           ShapeCase{"WidePushSixRegisters", {0xe92d, 0x41f0}, 1, 6, 0},
                                           ShapeCase{"Ldrd", {0xe9d0, 0x2300}, 1, 2, 0},
                                           ShapeCase{"StoreByteRegisterOffset", {0x5481}, 1, 1, 0},
                                           ShapeCase{"LdmThreeRegisters", {0xc80e}, 1, 3, 0},
                                           ShapeCase{"StoreSpRelative", {0x9102}, 1, 1, 0},
                                           ShapeCase{"MixedRun", {0x3301, 0xf8d0, 0x1004, 0x4a05, 0xbdf0}, 4, 7, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

struct EffectCase {
  const char* name;
  std::vector<std::uint16_t> code;
  bool mayStore;
  bool movesStack;   // may lower SP: the stack's depth is read again after it
  bool writesMasks;  // may write PRIMASK, BASEPRI, FAULTMASK or CONTROL
};

void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }  // NOLINT(readability-identifier-naming)

class EffectTest : public ::testing::TestWithParam<EffectCase> {};

// What a block may do to SRAM, the stack pointer and the mask registers decides
// what the repeat check and the stack's depth look at again: an instruction taken
// for harmless that is not would let a changed pass be skipped.
TEST_P(EffectTest, TellsWhatABlockMayChange) {
  const BlockShape shape = shapeOf(GetParam().code);
  EXPECT_EQ(shape.mayStore, GetParam().mayStore);
  EXPECT_EQ(shape.movesStack, GetParam().movesStack);
  EXPECT_EQ(shape.writesMasks, GetParam().writesMasks);
}

INSTANTIATE_TEST_SUITE_P(Thumb2, EffectTest,
                         ::testing::Values(EffectCase{"Adds", {0x3001}, false, false, false},
                                           EffectCase{"Push", {0xb510}, true, true, false},
                                           EffectCase{"PopRaisesTheStackOnly", {0xbd10}, false, false, false},
                                           EffectCase{"SubSp", {0xb082}, false, true, false},
                                           EffectCase{"AddSpRaisesTheStackOnly", {0xb002}, false, false, false},
                                           EffectCase{"MovSpFromRegister", {0x4685}, false, true, false},
                                           EffectCase{"AddSpRegister", {0x448d}, false, true, false},
                                           EffectCase{"StmdbSpWithWriteBack", {0xe92d, 0x41f0}, true, true, false},
                                           EffectCase{"LdmiaSpWithWriteBack", {0xe8bd, 0x81f0}, false, false, false},
                                           EffectCase{"StrPreDecrementSp", {0xf84d, 0x0d04}, true, true, false},
                                           EffectCase{"LdrPostIncrementSp", {0xf85d, 0x0b04}, false, false, false},
                                           EffectCase{"LdrIntoSp", {0xf8d0, 0xd000}, false, true, false},
                                           EffectCase{"SubWideSp", {0xf5ad, 0x7d80}, false, true, false},
                                           EffectCase{"StrdPreDecrementSp", {0xe96d, 0x0102}, true, true, false},
                                           EffectCase{"MsrMsp", {0xf380, 0x8808}, false, true, true},
                                           EffectCase{"MsrPrimask", {0xf380, 0x8810}, false, true, true},
                                           EffectCase{"Cpsid", {0xb672}, false, false, true},
                                           EffectCase{"Cpsie", {0xb662}, false, false, true},
                                           EffectCase{"MrsOnlyReads", {0xf3ef, 0x8010}, false, false, false},
                                           EffectCase{
                                               "WideCutOffAtTheEndMayDoAnything", {0x3001, 0xf8d0}, true, true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(BlockCycles, WideCodeAtTwoWaitStatesWaitsForItsFlashLines) {
  const BlockShape wide = shapeOf(std::vector<std::uint16_t>{0xf8d0, 0x1004, 0xf8d0, 0x1004, 0xf8d0, 0x1004});
  // Three wide loads: six cycles of work; twelve bytes are two 64-bit lines of three cycles each.
  EXPECT_EQ(blockCycles(wide, 0, true, false), 6U);
  EXPECT_EQ(blockCycles(wide, 2, true, false), 6U);
  EXPECT_EQ(blockCycles(wide, 5, true, false), 12U);
  EXPECT_EQ(blockCycles(wide, 5, false, false), 6U);  // SRAM has no wait states
  EXPECT_EQ(blockCycles(wide, 2, true, true) - blockCycles(wide, 2, true, false), cycles::kBranchRefill + 2U);
}

}  // namespace
}  // namespace vchip::emu
