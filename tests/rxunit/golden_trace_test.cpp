// The locator's boundary in a fixed run against its golden trace,
// tests/golden/locator_run.<build>.txt: its pins, both buses (every byte to the
// panel with its time), the tone, the final screen and the clock must stay what the
// firmware made of them. A change that moves any of them on purpose rewrites the
// file (KIT_UPDATE_GOLDEN=1), and review sees the diff.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "chip_trace.h"
#include "golden_file.h"
#include "locator_fixture.h"

namespace test {
namespace {

class GoldenTrace : public LocatorTest {
 protected:
  std::string trace() {
    std::ostringstream out;
    out << "# The locator powered up, 20 packets from -70 dBm down, a knob step, the menu's mode switch, then\n"
           "# 800 ms of analog mode at level 1800 of 4095. Written by tests/rxunit/golden_trace_test.cpp; the lines "
           "are\n"
           "# described in docs/golden-traces.md.\n"
           "# chip\n"
        << boundaryLog(chip()) << "# tone\n";
    for (const kit::ToneSpan& tone : board.piezo().history()) {
      out << tone.begin << " tone " << tone.frequencyHz << " to " << tone.end.value_or(-1) << '\n';
    }
    out << "# screen\n" << screen().textArt() << "# end\nnow " << chip().now() << " tick " << chip().tick() << '\n';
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
  EXPECT_TRUE(matchesGoldenTrace("locator_run", trace()));
}

}  // namespace
}  // namespace test
