// A fresh virtual chip per test, checked at the end for faults it noticed.
#pragma once

#include <gtest/gtest.h>

#include "board_support.h"
#include "sim/mcu.h"

namespace test {

class ChipTest : public ::testing::Test {
 protected:
  explicit ChipTest(sim::BoardConfig board = {}) : mcu(board) {
    tickSource = TickSource::CoreTimer;
    tickTimer = {};
    exti0Handled = 0;
    exti1Handled = 0;
    extiHandlerOrder.clear();
  }

  void TearDown() override { EXPECT_TRUE(mcu.diagnostics().empty()) << mcu.diagnostics().text(); }

  // Nanoseconds that `action` took in virtual time.
  template <typename Action>
  sim::Nanos timeOf(Action action) {
    const sim::Nanos start = mcu.now();
    action();
    return mcu.now() - start;
  }

  sim::Mcu mcu;
};

class LocatorChipTest : public ChipTest {
 protected:
  LocatorChipTest() : ChipTest(sim::BoardConfig{kLocatorCrystalHz}) {}
};

}  // namespace test
