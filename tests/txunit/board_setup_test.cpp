// The beacon's board set-up, called step by step as main calls it, observed at the
// pins, the clock tree and the interrupt controller.
#include <gtest/gtest.h>

#include "main.h"
#include "vchip/mcu.h"

namespace test {
namespace {

using vchip::milliseconds;
using vchip::pa;
using vchip::pb;
using vchip::pc;

// A bare beacon chip (no crystal) that the test takes through the set-up itself.
class BeaconBoardSetUp : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(mcu.diagnostics().empty()) << mcu.diagnostics().text(); }

  // Unsigned subtraction stays right when the tick wraps: from 0xFFFFFFFF to 1 gives 2.
  uint32_t ticksDuring(vchip::Nanos duration) {
    const uint32_t before = HAL_GetTick();
    mcu.idleFor(duration);
    return HAL_GetTick() - before;
  }

  vchip::Mcu mcu;
};

TEST_F(BeaconBoardSetUp, TickTakesNineMillisecondsBeforeTheClockSwitchAndOneFromIt) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  // At 9 ms a tick, 900 ms make 100 ticks.
  EXPECT_EQ(ticksDuring(milliseconds(900)), 100U);
  SystemClock_Config();
  EXPECT_EQ(mcu.clocks().sysclkHz(), 36'000'000U);
  EXPECT_EQ(mcu.clocks().pclk1Hz(), 36'000'000U);
  EXPECT_EQ(mcu.clocks().pclk2Hz(), 36'000'000U);
  // STM32F1 flash needs one wait state above 24 MHz and up to 48 MHz, so 36 MHz calls for a
  // latency of 1.
  EXPECT_EQ(mcu.clocks().flashLatency(), 1U);
  EXPECT_EQ(mcu.sysTick().period(), milliseconds(1));
  EXPECT_EQ(ticksDuring(milliseconds(1000)), 1000U);
}

TEST_F(BeaconBoardSetUp, EveryOutputIsLowRightAfterThePinSetUp) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  SystemClock_Config();
  MX_GPIO_Init();
  struct Output {
    vchip::Pin pin;
    const char* name;
  };
  for (const Output& out : {Output{pc(13), "LED"}, Output{pa(4), "radio chip select"}, Output{pb(1), "radio reset"},
                            Output{pb(12), "ANL_ENABLE"}, Output{pb(14), "BUZZER"}, Output{pa(9), "ANL_DATA"}}) {
    EXPECT_EQ(mcu.gpio().setup(out.pin).mode, vchip::PinMode::Output) << out.name;
    EXPECT_FALSE(mcu.gpio().level(out.pin)) << out.name;
    // The level alone would miss a short pulse during the set-up; an empty history shows that the
    // pin never changed.
    EXPECT_TRUE(mcu.gpio().historyOf(out.pin).empty()) << out.name << " never went high";
  }
  EXPECT_EQ(mcu.gpio().setup(pb(13)).mode, vchip::PinMode::Input);
  EXPECT_EQ(mcu.gpio().setup(pb(13)).pull, vchip::Pull::None) << "the lift-off switch drives its line both ways";
  EXPECT_EQ(mcu.gpio().setup(pb(0)).mode, vchip::PinMode::Input);
  EXPECT_EQ(mcu.gpio().setup(pb(0)).pull, vchip::Pull::None) << "the radio drives DIO2";
  EXPECT_TRUE(mcu.nvic().enabled(EXTI0_IRQn));
}

TEST_F(BeaconBoardSetUp, RadioDio2InterruptsOnItsRisingEdgeOnly) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  SystemClock_Config();
  MX_GPIO_Init();
  mcu.gpio().drive(pb(0), true);
  // Virtual time has to pass for the interrupt to be taken and its handler to finish before the
  // count is read.
  mcu.idleFor(vchip::microseconds(10));
  EXPECT_EQ(mcu.nvic().handledCount(EXTI0_IRQn), 1U);
  mcu.gpio().drive(pb(0), false);
  mcu.idleFor(vchip::microseconds(10));
  // The count adds up over the whole run, so staying at 1 means the fall added nothing.
  EXPECT_EQ(mcu.nvic().handledCount(EXTI0_IRQn), 1U) << "the falling edge raises nothing";
  // An EXTI pending bit stays set until software clears it, and left set it would bring the
  // handler back again.
  EXPECT_EQ(mcu.exti().pending(), 0U);
}

// The set-up calls run in sequence and the checks follow the last one, so a later call that undid
// an earlier pin or interrupt setting would show.
TEST_F(BeaconBoardSetUp, PeripheralsAreSetUpAsTheRadioAndTheAnalogKeyingNeedThem) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  SystemClock_Config();
  MX_GPIO_Init();
  MX_SPI1_Init();
  MX_TIM3_Init();
  MX_USART1_UART_Init();

  const vchip::SpiFormat radioBus = mcu.spi(1).format();
  // This is the 36 MHz bus clock divided by 32. With the clock idling low and data taken on the
  // first edge, the format is SPI mode 0.
  EXPECT_EQ(radioBus.clockHz, 1'125'000U);
  EXPECT_FALSE(radioBus.clockIdleHigh);
  EXPECT_FALSE(radioBus.secondEdge);
  EXPECT_EQ(mcu.gpio().setup(pa(5)).mode, vchip::PinMode::Alternate);
  EXPECT_EQ(mcu.gpio().setup(pa(7)).mode, vchip::PinMode::Alternate);
  EXPECT_TRUE(mcu.nvic().enabled(SPI1_IRQn));

  EXPECT_FALSE(mcu.timer(3).counting()) << "TIM3 is set up but never started";
  EXPECT_TRUE(mcu.nvic().enabled(TIM3_IRQn));

  EXPECT_TRUE(mcu.usart(1).transmitterOn());
  EXPECT_FALSE(mcu.usart(1).receiverOn());
  EXPECT_EQ(mcu.usart(1).baudRate(), 1200U);
  // The serial port does not claim PA9: the analog keying drives it.
  EXPECT_EQ(mcu.gpio().setup(pa(9)).mode, vchip::PinMode::Output);
  // Writing both levels shows that the pin follows plain GPIO writes even with the USART's
  // transmitter on.
  HAL_GPIO_WritePin(ANL_DATA_GPIO_Port, ANL_DATA_Pin, GPIO_PIN_SET);
  EXPECT_TRUE(mcu.gpio().level(pa(9)));
  HAL_GPIO_WritePin(ANL_DATA_GPIO_Port, ANL_DATA_Pin, GPIO_PIN_RESET);
  EXPECT_FALSE(mcu.gpio().level(pa(9)));

  // This setting turns JTAG off but keeps serial wire debugging, which frees PA15, PB3 and PB4.
  EXPECT_EQ(mcu.gpio().debugPort(), AFIO_MAPR_SWJ_CFG_JTAGDISABLE);
  // Group 4 gives all four priority bits to preemption and leaves none for subpriority.
  EXPECT_EQ(mcu.nvic().priorityGrouping(), NVIC_PRIORITYGROUP_4);
  // With equal preemption priority none of these handlers can interrupt another; each one runs to
  // its end first. Changing one priority would allow nesting.
  for (const IRQn_Type irq : {SysTick_IRQn, PendSV_IRQn, EXTI0_IRQn, SPI1_IRQn, TIM3_IRQn}) {
    EXPECT_EQ(mcu.nvic().priority(irq), 0U) << "IRQ " << static_cast<int>(irq);
  }
}

}  // namespace
}  // namespace test
