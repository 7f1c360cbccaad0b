// Chip images: reading them, and the beacon's own image booting through its
// start-up code to main on a fake bus.
#include <fstream>

#include "program_fixture.h"

namespace vchip::emu {
namespace {

ElfImage beaconImage() {
  const std::string path = KIT_TXUNIT_IMAGE;
  if (!std::ifstream(path)) {
    throw std::runtime_error("no chip image at " + path + ": build the chip images first (make stm32)");
  }
  return ElfImage::load(path);
}

TEST(ElfImage, HoldsWhatIsProgrammedIntoFlashAndTheSymbols) {
  const ElfImage image = beaconImage();
  ASSERT_FALSE(image.segments().empty());
  for (const Segment& segment : image.segments()) {
    EXPECT_GE(segment.address, kFlashBase);  // .data's initial values too, at their load address
    EXPECT_LE(segment.address + segment.bytes.size(), kFlashBase + kFlashBytes);
  }
  EXPECT_EQ(image.segments().front().address, kFlashBase);
  EXPECT_TRUE(image.symbol("main").has_value());
  EXPECT_FALSE(image.symbol("no_such_symbol").has_value());
  EXPECT_THROW((void)image.address("no_such_symbol"), std::runtime_error);
}

struct BadFileCase {
  const char* name;
  std::string path;
  const char* reason;
};

// GoogleTest shows the case in the test's listed name: by its name, the same in every build.
void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }  // NOLINT(readability-identifier-naming)

class BadImageTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadImageTest, IsRefusedWithTheFileAndTheReason) {
  try {
    (void)ElfImage::load(GetParam().path);
    FAIL() << "loaded " << GetParam().path;
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(GetParam().path), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadImageTest,
    ::testing::Values(BadFileCase{"Missing", std::string(KIT_EMU_PROGRAMS) + "/none.elf", "cannot be opened"},
                      BadFileCase{"NotElf", KIT_EMU_LINKER_SCRIPT, "is not an ELF file"},
                      BadFileCase{"HostProgram", "/proc/self/exe", "is not a 32-bit little-endian ARM executable"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(BeaconImage, BootsThroughItsStartUpCodeToMain) {
  const ElfImage image = beaconImage();
  FakeBus bus;
  Core core(bus, image);
  const std::uint32_t dataStart = image.address("_sdata");
  const std::uint32_t dataEnd = image.address("_edata");
  const std::uint32_t bssStart = image.address("_sbss");
  const std::uint32_t bssEnd = image.address("_ebss");
  ASSERT_LT(dataStart, dataEnd);  // the beacon has initialised data to copy
  ASSERT_LT(bssStart, bssEnd);
  for (std::uint32_t a = dataStart; a < bssEnd; a += 4) {
    ASSERT_EQ(core.word(a), kPowerOnFill) << "SRAM before the start-up code";
  }
  EXPECT_EQ(core.sp(), image.address("_estack"));
  EXPECT_EQ(core.pc(), image.address("Reset_Handler") & ~1U);

  ASSERT_TRUE(core.runTo(image.address("main"), milliseconds(10))) << core.haltReason();
  const std::uint32_t initialValues = image.address("_sidata");
  for (std::uint32_t a = dataStart; a < dataEnd; a += 4) {
    EXPECT_EQ(core.word(a), core.word(initialValues + (a - dataStart))) << std::hex << ".data at " << a;
  }
  for (std::uint32_t a = bssStart; a < bssEnd; a += 4) {
    EXPECT_EQ(core.word(a), 0U) << std::hex << ".bss at " << a;
  }
  EXPECT_TRUE(bus.accesses.empty());  // the start-up code touches no peripheral
  EXPECT_EQ(core.activeException(), 0);
  EXPECT_LT(core.lowWater(bssEnd), image.address("_estack"));       // the reset handler's own frame
  EXPECT_GT(core.stats().instructions, (bssEnd - dataStart) / 4U);  // a loop pass per word at least
}

}  // namespace
}  // namespace vchip::emu
