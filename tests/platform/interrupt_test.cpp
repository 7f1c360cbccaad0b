// Interrupts reach the firmware's own handlers only when the controller enables them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip_fixture.h"

namespace test {
namespace {

using vchip::microseconds;
using vchip::pb;

// Drives edges into three port B lines and follows each request from the line's flag, through the
// interrupt controller, to the firmware's handler. The set-up leaves the controller's enables off,
// so each test decides when a request may run, and handlers get their turn while idleFor() lets
// virtual time pass. The parameterized tests build on the same fixture to check the order of
// pending requests and what a clear-pending write does.
class InterruptTest : public ChipTest {
 protected:
  void SetUp() override {
    __HAL_RCC_GPIOB_CLK_ENABLE();
    // The HAL's interrupt mode also routes the lines to port B and unmasks them, so an edge sets
    // its flag even while the controller keeps the interrupt disabled.
    GPIO_InitTypeDef lines{GPIO_PIN_0 | GPIO_PIN_1 | GPIO_PIN_2, GPIO_MODE_IT_RISING, GPIO_NOPULL, 0};
    HAL_GPIO_Init(GPIOB, &lines);
  }

  // Makes one rising edge and returns the line to low, so that the next call gives a new edge. The
  // falling edge requests nothing, and the idle time after each change lets an enabled handler
  // run.
  void pulse(vchip::Pin pin) {
    mcu.gpio().drive(pin, true);
    mcu.idleFor(microseconds(10));
    mcu.gpio().drive(pin, false);
    mcu.idleFor(microseconds(10));
  }
};

TEST_F(InterruptTest, EnabledLineRunsItsHandlerOncePerRisingEdge) {
  HAL_NVIC_SetPriority(EXTI0_IRQn, 0, 0);
  HAL_NVIC_EnableIRQ(EXTI0_IRQn);
  pulse(pb(0));
  pulse(pb(0));
  EXPECT_EQ(exti0Handled, 2);
  EXPECT_EQ(EXTI->PR & GPIO_PIN_0, 0U) << "the handler clears its pending flag";
  EXPECT_FALSE(mcu.nvic().pending(EXTI0_IRQn));
}

TEST_F(InterruptTest, DisabledLineOnlyLatchesItsEdgeUntilEnabled) {
  pulse(pb(1));
  EXPECT_EQ(exti1Handled, 0);
  EXPECT_NE(EXTI->PR & GPIO_PIN_1, 0U);
  EXPECT_TRUE(mcu.nvic().pending(EXTI1_IRQn));

  // No new edge follows: the request latched earlier is enough to run the handler.
  HAL_NVIC_EnableIRQ(EXTI1_IRQn);
  mcu.idleFor(microseconds(10));
  EXPECT_EQ(exti1Handled, 1);
}

TEST_F(InterruptTest, EnabledInterruptWithoutHandlerStopsTheCoreForGood) {
  HAL_NVIC_EnableIRQ(EXTI2_IRQn);
  mcu.gpio().drive(pb(2), true);
  EXPECT_THROW(mcu.idleFor(microseconds(10)), vchip::CpuHalted);
  EXPECT_TRUE(mcu.halted());
  ASSERT_EQ(mcu.diagnostics().entries().size(), 1U);
  // Exception numbers count 16 system entries first, so EXTI2, interrupt 8, is exception 24.
  EXPECT_NE(mcu.diagnostics().entries()[0].message.find("exception 24 has no handler"), std::string::npos);
  mcu.diagnostics().clear();
}

// Two requests pending at once are taken by priority, then by exception number.
struct ArbitrationCase {
  const char* name;
  uint32_t exti0Priority;
  uint32_t exti1Priority;
  std::vector<int> order;  // the lines whose handlers run, first to last
};

// InterruptTest already is a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ArbitrationTest : public InterruptTest, public ::testing::WithParamInterface<ArbitrationCase> {};

INSTANTIATE_TEST_SUITE_P(Priorities, ArbitrationTest,
                         ::testing::Values(ArbitrationCase{"EqualLowerNumberFirst", 1, 1, {0, 1}},
                                           ArbitrationCase{"HigherPriorityFirst", 2, 1, {1, 0}},
                                           ArbitrationCase{"LowerNumberWithHigherPriority", 0, 3, {0, 1}}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(ArbitrationTest, PendingRequestsRunInPriorityThenNumberOrder) {
  HAL_NVIC_SetPriority(EXTI0_IRQn, GetParam().exti0Priority, 0);
  HAL_NVIC_SetPriority(EXTI1_IRQn, GetParam().exti1Priority, 0);
  pulse(pb(1));  // line 1 first: arrival order must not decide
  pulse(pb(0));
  // Enabling the lines one after the other would let the first handler run before the second line
  // could compete. Interrupts 6 and 7 give the mask 0xC0, and bits written as 0 change nothing.
  NVIC->ISER[0] = (1U << EXTI0_IRQn) | (1U << EXTI1_IRQn);  // both enabled in one write
  mcu.idleFor(microseconds(10));
  EXPECT_EQ(extiHandlerOrder, GetParam().order);
}

// A clear-pending write while the line's flag is still set does not lose the request.
struct ClearPendingCase {
  const char* name;
  bool clearLineFirst;
  bool pendingAfter;
};

class ClearPendingTest : public InterruptTest, public ::testing::WithParamInterface<ClearPendingCase> {};

INSTANTIATE_TEST_SUITE_P(Levels, ClearPendingTest,
                         ::testing::Values(ClearPendingCase{"RequestStillAsserted", false, true},
                                           ClearPendingCase{"RequestClearedFirst", true, false}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_P(ClearPendingTest, PendingFollowsTheRequestLevel) {
  pulse(pb(0));
  ASSERT_TRUE(mcu.nvic().pending(EXTI0_IRQn));
  if (GetParam().clearLineFirst) {
    // A flag is cleared by writing 1 to it; this drops the request itself, so the clear-pending
    // write that follows can last.
    EXTI->PR = GPIO_PIN_0;
  }
  HAL_NVIC_ClearPendingIRQ(EXTI0_IRQn);
  EXPECT_EQ(mcu.nvic().pending(EXTI0_IRQn), GetParam().pendingAfter);
  HAL_NVIC_EnableIRQ(EXTI0_IRQn);
  mcu.idleFor(microseconds(10));
  // With the flag left set, the request stays pending and the handler runs once on enabling; with
  // it cleared first, nothing is left to run.
  EXPECT_EQ(exti0Handled, GetParam().pendingAfter ? 1 : 0);
}

}  // namespace
}  // namespace test
