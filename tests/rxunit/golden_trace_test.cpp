// The locator's boundary in a fixed run, against a digest taken before the virtual
// chip's host-side speed-ups: its pins, both buses (every byte to the panel with
// its time), the tone, the final screen and the clock must stay what the firmware
// made of them then. A change that moves any of them on purpose takes the new
// digest the failure prints.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "chip_trace.h"
#include "locator_fixture.h"

namespace test {
namespace {

// The firmware's blocks are charged as the host compiler made them, and the
// sanitizers' checks add blocks of their own: each build has its digest. Retaken
// when the cost per block was calibrated on the chip images at 9 cycles, and when the
// firmware itself changed: the display glue's check for a failed transfer adds blocks to every update,
// and the radio glue's check that the module is set up one block to every pass, its question for
// the module's revision one register read to the power-up (otherwise the same pins, bytes and
// screen in the same order, each within 20 us of before).
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kDigest = 0xfc37a9a364ffbd69U;
#else
constexpr std::uint64_t kDigest = 0xc07c84cef7705650U;
#endif

class GoldenTrace : public LocatorTest {
 protected:
  std::string trace() {
    std::ostringstream out;
    out << chipTrace(chip());
    for (const kit::ToneSpan& tone : board.piezo().history()) {
      out << tone.begin << " tone " << tone.frequencyHz << " to " << tone.end.value_or(-1) << '\n';
    }
    out << screen().textArt() << "now " << chip().now() << " tick " << chip().tick() << '\n';
    return out.str();
  }
};

TEST_F(GoldenTrace, LocatorThroughPacketsMenuAndAnalogModeAsBefore) {
  powerUp();
  for (int i = 0; i < 20; ++i) {
    sendPacket(kPowerUp + (i * milliseconds(61)), "GROUND", -70.0 - i);
  }
  board.runFor(milliseconds(700));
  knob(1);
  board.runFor(milliseconds(300));
  switchMode();
  board.analog().setLevel(1800);
  board.runFor(milliseconds(800));
  const std::string text = trace();
  EXPECT_EQ(traceDigest(text), kDigest) << "new digest 0x" << std::hex << traceDigest(text);
}

}  // namespace
}  // namespace test
