// The locator's board set-up, called step by step as main calls it, observed at
// the pins, the clock tree, the timers and the interrupt controller.
#include <gtest/gtest.h>

#include "main.h"
#include "vchip/mcu.h"

namespace test {
namespace {

using vchip::milliseconds;
using vchip::pa;
using vchip::pb;
using vchip::pc;

// A bare locator chip with its crystal, taken through the set-up by the test.
class LocatorBoardSetUp : public ::testing::Test {
 protected:
  // Runs after every test, so a fault the chip model recorded fails a test whose own expectations
  // all passed.
  void TearDown() override { EXPECT_TRUE(mcu.diagnostics().empty()) << mcu.diagnostics().text(); }

  // Unsigned subtraction keeps the count right even if the tick wraps past its 32-bit end between
  // the two readings.
  uint32_t ticksDuring(vchip::Nanos duration) {
    const uint32_t before = HAL_GetTick();
    mcu.idleFor(duration);
    return HAL_GetTick() - before;
  }

  // The clock switch comes before the peripherals because the baud rate divider is worked out from
  // the bus clock at that moment. A failed assertion leaves only this function, so the calling
  // test would still go on.
  void setUpAll() {
    ASSERT_EQ(HAL_Init(), HAL_OK);
    SystemClock_Config();
    MX_GPIO_Init();
    MX_SPI2_Init();
    MX_ADC1_Init();
    MX_SPI1_Init();
    MX_TIM4_Init();
    MX_TIM2_Init();
    MX_USART3_UART_Init();
  }

  vchip::Mcu mcu{vchip::BoardConfig{8'000'000}};
};

TEST_F(LocatorBoardSetUp, TickStartsAtZeroTakesNineMillisecondsBeforeTheClockSwitchAndOneFromIt) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  EXPECT_EQ(HAL_GetTick(), 0U) << "the timer's set-up raises no tick of its own";
  // 9 ms is 1 ms times 72/8, the final clock over the 8 MHz reset clock, so 900 ms holds 100
  // ticks.
  EXPECT_EQ(ticksDuring(milliseconds(900)), 100U);
  EXPECT_EQ(mcu.timer(1).updatePeriod(), milliseconds(9));
  SystemClock_Config();
  EXPECT_EQ(mcu.clocks().sysclkHz(), 72'000'000U);
  EXPECT_EQ(mcu.clocks().pclk1Hz(), 36'000'000U);
  EXPECT_EQ(mcu.clocks().pclk2Hz(), 72'000'000U);
  // Flash needs two wait states above 48 MHz; with fewer, instruction fetches at 72 MHz could read
  // wrong data.
  EXPECT_EQ(mcu.clocks().flashLatency(), 2U);
  EXPECT_EQ(mcu.timer(1).updatePeriod(), milliseconds(1));
  EXPECT_EQ(ticksDuring(milliseconds(1000)), 1000U);
  EXPECT_EQ(mcu.sysTick().period(), milliseconds(1)) << "SysTick runs too, changing nothing";
  EXPECT_TRUE(mcu.nvic().enabled(TIM1_UP_IRQn));
  EXPECT_EQ(mcu.nvic().priority(TIM1_UP_IRQn), 0U);
}

TEST_F(LocatorBoardSetUp, EveryOutputIsLowRightAfterThePinSetUp) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  SystemClock_Config();
  MX_GPIO_Init();
  struct Output {
    vchip::Pin pin;
    const char* name;
  };
  for (const Output& out : {Output{pc(13), "LED"}, Output{pa(1), "ANL_AGC"}, Output{pa(4), "radio chip select"},
                            Output{pa(8), "display chip select"}, Output{pa(9), "display data/command"},
                            Output{pa(10), "display reset"}, Output{pb(1), "radio reset"}}) {
    EXPECT_EQ(mcu.gpio().setup(out.pin).mode, vchip::PinMode::Output) << out.name;
    EXPECT_FALSE(mcu.gpio().level(out.pin)) << out.name;
    // The level alone would miss a short pulse during the set-up, which could reset or select a
    // device; the history shows it.
    EXPECT_TRUE(mcu.gpio().historyOf(out.pin).empty()) << out.name << " never went high";
  }
  EXPECT_EQ(mcu.gpio().setup(pb(5)).mode, vchip::PinMode::Input);
  EXPECT_EQ(mcu.gpio().setup(pb(5)).pull, vchip::Pull::None) << "the button's pull-up is on the board";
  EXPECT_EQ(mcu.gpio().setup(pb(0)).mode, vchip::PinMode::Input);
  EXPECT_EQ(mcu.gpio().externalLinePort(0), 1) << "line 0 watches port B";
  EXPECT_FALSE(mcu.nvic().enabled(EXTI0_IRQn)) << "the radio's edges are latched, not interrupts";
}

TEST_F(LocatorBoardSetUp, PeripheralsAreSetUpAsTheRadioDisplayKnobPiezoAndAnalogInputNeedThem) {
  setUpAll();
  for (const int bus : {1, 2}) {
    const vchip::SpiFormat format = mcu.spi(bus).format();
    // Both buses divide by 32, but from different clocks: 72 MHz / 32 for SPI1 and 36 MHz / 32 for
    // SPI2.
    EXPECT_EQ(format.clockHz, bus == 1 ? 2'250'000U : 1'125'000U) << "SPI" << bus;
    EXPECT_FALSE(format.clockIdleHigh);
    EXPECT_FALSE(format.secondEdge);
  }
  for (const vchip::Pin pin : {pa(5), pa(7), pb(13), pb(15), pa(15), pb(10)}) {
    EXPECT_EQ(mcu.gpio().setup(pin).mode, vchip::PinMode::Alternate) << pin.name();
  }
  EXPECT_EQ(mcu.gpio().setup(pa(0)).mode, vchip::PinMode::Analog);
  // PB6 and PB7 are TIM4's two encoder inputs; the pull-ups give an open contact a defined high
  // level.
  EXPECT_EQ(mcu.gpio().setup(pb(6)).pull, vchip::Pull::Up);
  EXPECT_EQ(mcu.gpio().setup(pb(7)).pull, vchip::Pull::Up);
  EXPECT_EQ(mcu.adc().conversionTime(), vchip::microseconds(7)) << "84 clocks at 12 MHz";
  EXPECT_FALSE(mcu.timer(4).counting()) << "the encoder module starts it";

  // The piezo's channel, once started, puts 18 MHz / (36000 + 1) on PA15.
  ASSERT_EQ(HAL_TIM_OC_Start(&htim2, TIM_CHANNEL_1), HAL_OK);
  // The counter runs from 0 to 36000 inclusive, hence the extra one: about 499.99 Hz.
  EXPECT_NEAR(mcu.outputOn(pa(15)).frequencyHz, 18'000'000.0 / 36001.0, 1e-6);
  EXPECT_EQ(mcu.gpio().debugPort(), AFIO_MAPR_SWJ_CFG_JTAGDISABLE) << "PA15 freed, serial-wire debug kept";

  EXPECT_TRUE(mcu.usart(3).receiverOn());
  EXPECT_FALSE(mcu.usart(3).transmitterOn());
  // 36 MHz / 115200 is 312.5, so a whole divider of 312 or 313 misses by about 0.16%, just inside
  // the 0.2% allowed.
  EXPECT_NEAR(mcu.usart(3).baudRate(), 115200.0, 115200.0 * 0.002) << "the divider's nearest rate";
  EXPECT_EQ(mcu.nvic().priorityGrouping(), NVIC_PRIORITYGROUP_4);
  for (const IRQn_Type irq : {SPI1_IRQn, SPI2_IRQn, ADC1_2_IRQn, TIM2_IRQn, TIM4_IRQn, USART3_IRQn}) {
    EXPECT_FALSE(mcu.nvic().enabled(irq)) << "IRQ " << static_cast<int>(irq) << " stays off";
  }
}

}  // namespace
}  // namespace test
