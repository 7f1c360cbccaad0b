// The firmware's ways into the chip read and write the host core's records
// (firmware_frame.h, direct_reads.h) in place: the accelerator's assembly at the
// offsets its generated include gives, the portable entries as C++. A wrong or stale
// offset would charge the firmware's time to the wrong member, or read a register
// the chip never allowed, without a word. These run the entries' quick paths on
// records set by hand, with no chip in place.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include "platform_register.h"
#include "stm32f1xx_hal.h"
#include "vchip/cost_model.h"
#include "vchip/direct_reads.h"
#include "vchip/firmware_frame.h"
#include "vchip/register_file.h"

namespace test {
namespace {

constexpr std::uint64_t kNoStop = std::numeric_limits<std::uint64_t>::max();

class HostCoreEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    kitBlockClock = vchip::BlockClock{100, kNoStop, 0, 0};
    kitDirectReads.file = &file_;
    kitDirectReads.bytes = sizeof(file_);
    kitDirectReads.interruptWaits = 0;
    kitDirectReads.allowed.fill(0);
  }
  void TearDown() override {
    kitBlockClock = vchip::BlockClock{0, kNoStop, 0, 0};
    kitDirectReads = vchip::DirectReads{nullptr, 0, 0, {}};
  }
  // The word of `reg` in the register file, as the chip publishes it.
  [[nodiscard]] std::size_t wordOf(const PlatformRegister& reg) const {
    return static_cast<std::size_t>(reinterpret_cast<const char*>(&reg) -     // NOLINT
                                    reinterpret_cast<const char*>(&file_)) /  // NOLINT
           sizeof(PlatformRegister);
  }
  vchip::RegisterFile file_{};
};

TEST_F(HostCoreEntries, BlockHookCountsItsCyclesBeforeTheStop) {
  __sanitizer_cov_trace_pc();
  kitLoopHook();
  EXPECT_EQ(kitBlockClock.count, 100 + (2 * vchip::cost::kCyclesPerBasicBlock));
  EXPECT_EQ(kitBlockClock.limit, kNoStop);
  EXPECT_EQ(kitBlockClock.direct, 0U);
  EXPECT_EQ(kitBlockClock.skipped, 0U);
}

TEST_F(HostCoreEntries, TickReadNearTheStopTakesTheTickInPlace) {
  kitTickCount = 0x12345678U;
  kitBlockClock.limit = kitBlockClock.count + vchip::kDirectTickWindowCycles;
  EXPECT_EQ(HAL_GetTick(), 0x12345678U);
  EXPECT_EQ(kitBlockClock.count, 100U);
  EXPECT_EQ(kitBlockClock.direct, vchip::cost::kGetTickCycles);
  EXPECT_EQ(kitBlockClock.skipped, 0U);
}

TEST_F(HostCoreEntries, AllowedRegisterIsReadInPlaceOthersEnterTheChip) {
  PlatformRegister& status = file_.spi[1].SR;
  status.setRaw(0x83U);
  kitDirectReads.allowed.at(wordOf(status)) = 1;
  EXPECT_EQ(vchip::readRegister(status), 0x83U);
  EXPECT_EQ(kitBlockClock.count, 100U);
  EXPECT_EQ(kitBlockClock.direct, vchip::cost::kRegisterAccessCycles);

  // With no chip in place a read that enters it returns the stored word, uncharged.
  PlatformRegister& data = file_.spi[1].DR;
  data.setRaw(0x5AU);
  EXPECT_EQ(vchip::readRegister(data), 0x5AU);
  kitDirectReads.interruptWaits = 1;  // an interrupt waits: no read is direct
  EXPECT_EQ(vchip::readRegister(status), 0x83U);
  EXPECT_EQ(kitBlockClock.ran(), 100 + vchip::cost::kRegisterAccessCycles);
}

std::string fileText(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The constants' names in `text`: KIT_ and capitals, digits and underscores.
std::set<std::string> constantNames(const std::string& text) {
  std::set<std::string> names;
  for (std::size_t at = text.find("KIT_"); at != std::string::npos; at = text.find("KIT_", at + 1)) {
    std::size_t end = at;
    while (end < text.size() && (std::isupper(text[end]) != 0 || std::isdigit(text[end]) != 0 || text[end] == '_')) {
      ++end;
    }
    names.insert(text.substr(at, end - at));
    at = end;
  }
  return names;
}

// The accelerator's assembly and scripts name only constants the generator defines.
TEST(HostCoreConstants, NamedInTheAssemblyAreGenerated) {
  if (!vchip::kStoresMarked) {
    GTEST_SKIP() << "the accelerator is off in this build: no assembly uses the constants";
  }
  std::set<std::string> defined;
  std::istringstream generated(fileText(KIT_HOST_CORE_CONSTANTS));
  for (std::string directive, name; generated >> directive;) {
    if (directive == ".set" && generated >> name && name.ends_with(',')) {
      defined.insert(name.substr(0, name.size() - 1));
    }
  }
  ASSERT_FALSE(defined.empty()) << KIT_HOST_CORE_CONSTANTS;
  for (const char* source : {KIT_HOST_CORE_ENTRIES, KIT_HOST_CORE_MARKS, KIT_HOST_CORE_INLINE_HOOK}) {
    for (const std::string& name : constantNames(fileText(source))) {
      EXPECT_TRUE(defined.contains(name)) << name << " in " << source;
    }
  }
}

}  // namespace
}  // namespace test
