// A fresh virtual chip per test, checked at the end for faults it noticed.
#pragma once

#include <gtest/gtest.h>

#include "board_support.h"
#include "vchip/mcu.h"

namespace test {

class ChipTest : public ::testing::Test {
 protected:
  explicit ChipTest(vchip::BoardConfig board = {}) : mcu(board) {
    tickSource = TickSource::CoreTimer;
    tickTimer = {};
    exti0Handled = 0;
    exti1Handled = 0;
    extiHandlerOrder.clear();
  }

  void TearDown() override { EXPECT_TRUE(mcu.diagnostics().empty()) << mcu.diagnostics().text(); }

  // Nanoseconds that `action` took in virtual time.
  template <typename Action>
  vchip::Nanos timeOf(Action action) {
    const vchip::Nanos start = mcu.now();
    action();
    return mcu.now() - start;
  }

  vchip::Mcu mcu;
};

class LocatorChipTest : public ChipTest {
 protected:
  LocatorChipTest() : ChipTest(vchip::BoardConfig{kLocatorCrystalHz}) {}
};

}  // namespace test
