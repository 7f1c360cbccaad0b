// The accelerator's assembly takes its offsets and constants from an include
// generated at build time (host_core_constants.s). A stale or wrong value there
// would make the assembly read the wrong member and the firmware's time or its
// repeats go wrong without a word.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "vchip/cost_model.h"
#include "vchip/direct_reads.h"
#include "vchip/firmware_frame.h"

namespace test {
namespace {

// Reads the generated include back as text and holds it against values the compiler works out from
// the C++ headers. The comparison runs in two directions: each expected name must be in the
// include with the same number, and each KIT_ name found in the assembly sources must be defined
// there. The first catches a stale offset after a member moves, the second a constant used without
// being generated. File paths come from macros set by the build.
std::map<std::string, std::uint64_t> generatedConstants() {
  std::ifstream file(KIT_HOST_CORE_CONSTANTS);
  std::map<std::string, std::uint64_t> constants;
  // Accepts a line such as ".set NAME, 16", giving the name and the number; only unsigned decimal
  // values match, and lines of other forms are passed over.
  const std::regex line(R"(^\s*\.set\s+(\w+),\s*(\d+)\s*$)");
  for (std::string text; std::getline(file, text);) {
    std::smatch match;
    if (std::regex_match(text, match, line)) {
      constants[match[1]] = std::stoull(match[2]);
    }
  }
  return constants;
}

std::string fileText(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(HostCoreConstants, AreTheCppLayoutAndCosts) {
  if (!vchip::kStoresMarked) {
    GTEST_SKIP() << "the accelerator is off in this build: no assembly uses the constants";
  }
  const std::map<std::string, std::uint64_t> generated = generatedConstants();
  // offsetof and the cost constants are evaluated when this test is compiled, so a reordered
  // struct changes the expected value here while an old include keeps the former one.
  const std::map<std::string, std::uint64_t> expected{
      {"KIT_CYCLES_PER_BASIC_BLOCK", vchip::cost::kCyclesPerBasicBlock},
      {"KIT_REGISTER_ACCESS_CYCLES", vchip::cost::kRegisterAccessCycles},
      {"KIT_GET_TICK_CYCLES", vchip::cost::kGetTickCycles},
      {"KIT_DIRECT_TICK_WINDOW_CYCLES", vchip::kDirectTickWindowCycles},
      {"KIT_PEAK_RISE_AT_EXIT", vchip::kPeakRiseAtExit},
      {"KIT_PEAK_RISE_AT_INDIRECT", vchip::kPeakRiseAtIndirect},
      {"KIT_BLOCK_CLOCK_LIMIT", offsetof(vchip::BlockClock, limit)},
      {"KIT_BLOCK_CLOCK_DIRECT", offsetof(vchip::BlockClock, direct)},
      {"KIT_BLOCK_CLOCK_SKIPPED", offsetof(vchip::BlockClock, skipped)},
      {"KIT_FRAME_RETURN_ADDRESS", offsetof(vchip::FirmwareFrame, returnAddress)},
      {"KIT_TICK_PLACE_FRAME", offsetof(vchip::TickPlace, frame)},
      {"KIT_TICK_PLACE_COUNT", offsetof(vchip::TickPlace, count)},
      {"KIT_TICK_PLACE_MAY_NOTE", offsetof(vchip::TickPlace, mayNote)},
      {"KIT_STACK_PEAK_PLUS16", offsetof(vchip::StackPeak, plus16)},
      {"KIT_HELD_MARKS_STACK", offsetof(vchip::HeldMarks, stack)},
      {"KIT_HELD_MARKS_PEAK", offsetof(vchip::HeldMarks, peak)},
      {"KIT_DIRECT_READS_BYTES", offsetof(vchip::DirectReads, bytes)},
      {"KIT_DIRECT_READS_INTERRUPT_WAITS", offsetof(vchip::DirectReads, interruptWaits)},
      {"KIT_DIRECT_READS_ALLOWED", offsetof(vchip::DirectReads, allowed)},
  };
  for (const auto& [name, value] : expected) {
    // A missing name ends the test here, because at() on the next line would throw for it.
    ASSERT_TRUE(generated.contains(name)) << name;
    EXPECT_EQ(generated.at(name), value) << name;
  }
  // Every constant the assembly and its scripts name is one the generator defines.
  const std::regex named(R"(KIT_[A-Z0-9_]+)");
  for (const char* source : {KIT_HOST_CORE_ENTRIES, KIT_HOST_CORE_MARKS, KIT_HOST_CORE_INLINE_HOOK}) {
    const std::string text = fileText(source);
    // The default-constructed iterator marks the end of the matches. The iterators refer to both
    // the text and the pattern, so the two are named variables that outlive the loop.
    for (std::sregex_iterator at(text.begin(), text.end(), named), end; at != end; ++at) {
      EXPECT_TRUE(generated.contains(at->str())) << at->str() << " in " << source;
    }
  }
}

}  // namespace
}  // namespace test
