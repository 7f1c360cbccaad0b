// Pin levels as the port registers, pull resistors, clock gates and outside
// circuits make them, and the recorded history of their changes.
#include <gtest/gtest.h>

#include "chip_fixture.h"

namespace test {
namespace {

using vchip::pa;
using vchip::pb;
using vchip::pc;

// Sets up pins through the HAL as firmware does, then compares what the port registers read with
// the level the chip model reports at the pin. A port's clock has to be enabled before
// configure(), since without it the register writes are dropped. Outside circuits are played by
// drive() and release(), and idleFor() moves virtual time on where changes are timed. The serial
// test also starts the clocks and the USART before the pin is handed to it.
void configure(GPIO_TypeDef* port, uint16_t pins, uint32_t mode, uint32_t pull = GPIO_NOPULL) {
  GPIO_InitTypeDef init{pins, mode, pull, GPIO_SPEED_FREQ_LOW};
  HAL_GPIO_Init(port, &init);
}

TEST_F(ChipTest, OutputStartsAtTheLevelWrittenBeforeItWasConfigured) {
  __HAL_RCC_GPIOC_CLK_ENABLE();
  // The write lands in the output register while the pin is still an input, so pin 14 comes up
  // high as soon as it is an output, and pin 13, whose bit is still 0, stays low.
  HAL_GPIO_WritePin(GPIOC, GPIO_PIN_14, GPIO_PIN_SET);
  configure(GPIOC, GPIO_PIN_13 | GPIO_PIN_14, GPIO_MODE_OUTPUT_PP);
  EXPECT_FALSE(mcu.gpio().level(pc(13)));
  EXPECT_TRUE(mcu.gpio().level(pc(14)));
  EXPECT_TRUE(mcu.gpio().historyOf(pc(13)).empty()) << "no glitch";
  ASSERT_EQ(mcu.gpio().historyOf(pc(14)).size(), 1U);
}

TEST_F(ChipTest, InputPullIsChosenByItsOutputBitAndOutsideDriveWins) {
  __HAL_RCC_GPIOB_CLK_ENABLE();
  configure(GPIOB, GPIO_PIN_6, GPIO_MODE_INPUT, GPIO_PULLUP);
  configure(GPIOB, GPIO_PIN_7, GPIO_MODE_INPUT, GPIO_PULLDOWN);
  // This pin has no pull, so the drive below alone decides its level.
  configure(GPIOB, GPIO_PIN_5, GPIO_MODE_INPUT);
  EXPECT_EQ(HAL_GPIO_ReadPin(GPIOB, GPIO_PIN_6), GPIO_PIN_SET);
  EXPECT_EQ(HAL_GPIO_ReadPin(GPIOB, GPIO_PIN_7), GPIO_PIN_RESET);
  mcu.gpio().drive(pb(6), false);
  mcu.gpio().drive(pb(5), true);
  EXPECT_EQ(HAL_GPIO_ReadPin(GPIOB, GPIO_PIN_6), GPIO_PIN_RESET);
  EXPECT_EQ(HAL_GPIO_ReadPin(GPIOB, GPIO_PIN_5), GPIO_PIN_SET);
  mcu.gpio().release(pb(6));
  EXPECT_EQ(HAL_GPIO_ReadPin(GPIOB, GPIO_PIN_6), GPIO_PIN_SET);
}

TEST_F(ChipTest, OpenDrainOutputOnlyPullsLow) {
  __HAL_RCC_GPIOA_CLK_ENABLE();
  configure(GPIOA, GPIO_PIN_1, GPIO_MODE_OUTPUT_OD);
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_1, GPIO_PIN_SET);
  EXPECT_FALSE(mcu.gpio().level(pa(1))) << "released, nothing pulls it up";
  mcu.gpio().drive(pa(1), true);
  EXPECT_TRUE(mcu.gpio().level(pa(1)));
  // The output pulls low again and wins over the outside high.
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_1, GPIO_PIN_RESET);
  EXPECT_FALSE(mcu.gpio().level(pa(1)));
}

TEST_F(ChipTest, PortWithoutItsClockIgnoresWritesAndReadsZero) {
  __HAL_RCC_GPIOB_CLK_ENABLE();
  configure(GPIOB, GPIO_PIN_1, GPIO_MODE_INPUT, GPIO_PULLUP);
  // Port C's clock is still off, so neither this configuration nor the write after it takes
  // effect, and the pin stays the input it was at reset.
  configure(GPIOC, GPIO_PIN_13, GPIO_MODE_OUTPUT_PP);
  HAL_GPIO_WritePin(GPIOC, GPIO_PIN_13, GPIO_PIN_SET);
  EXPECT_EQ(mcu.gpio().setup(pc(13)).mode, vchip::PinMode::Input);
  EXPECT_FALSE(mcu.gpio().level(pc(13)));
  __HAL_RCC_GPIOB_CLK_DISABLE();
  EXPECT_EQ(HAL_GPIO_ReadPin(GPIOB, GPIO_PIN_1), GPIO_PIN_RESET);
  EXPECT_TRUE(mcu.gpio().level(pb(1))) << "the pin itself keeps its pull-up";
  EXPECT_EQ(mcu.diagnostics().entries().size(), 2U) << mcu.diagnostics().text();
  mcu.diagnostics().clear();
}

TEST_F(ChipTest, HistoryRecordsEveryLevelChangeWithItsTime) {
  __HAL_RCC_GPIOC_CLK_ENABLE();
  configure(GPIOC, GPIO_PIN_13, GPIO_MODE_OUTPUT_PP);
  std::vector<vchip::Nanos> times;
  for (int i = 0; i < 3; ++i) {
    mcu.idleFor(vchip::milliseconds(500));
    // Taken just before the toggle, so the recorded change may lag this by the call's own time but
    // cannot precede it.
    times.push_back(mcu.now());
    HAL_GPIO_TogglePin(GPIOC, GPIO_PIN_13);
  }
  const auto changes = mcu.gpio().historyOf(pc(13));
  ASSERT_EQ(changes.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    // The pin starts low, so toggles 0 and 2 record a high and toggle 1 a low.
    EXPECT_EQ(changes[i].level, i % 2 == 0);
    EXPECT_GE(changes[i].time, times[i]);
    EXPECT_LT(changes[i].time, times[i] + vchip::microseconds(5));
  }
}

TEST_F(ChipTest, SerialTransmitterHoldsItsPinHighOnlyAsAlternateFunction) {
  ASSERT_EQ(HAL_Init(), HAL_OK);
  ASSERT_EQ(startInternalClocks(), HAL_OK);
  __HAL_RCC_GPIOA_CLK_ENABLE();
  __HAL_RCC_USART1_CLK_ENABLE();
  UART_HandleTypeDef uart{};
  uart.Instance = USART1;
  uart.Init = {1200,         UART_WORDLENGTH_8B,  UART_STOPBITS_1,     UART_PARITY_NONE,
               UART_MODE_TX, UART_HWCONTROL_NONE, UART_OVERSAMPLING_16};
  ASSERT_EQ(HAL_UART_Init(&uart), HAL_OK);
  EXPECT_EQ(mcu.usart(1).baudRate(), 1200U);
  configure(GPIOA, GPIO_PIN_9, GPIO_MODE_OUTPUT_PP);
  EXPECT_FALSE(mcu.gpio().level(pa(9))) << "a plain output follows its own bit";
  configure(GPIOA, GPIO_PIN_9, GPIO_MODE_AF_PP);
  EXPECT_TRUE(mcu.gpio().level(pa(9))) << "the idle serial line";
  // The output bit is written as 0, but an alternate function pin follows the transmitter instead.
  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_9, GPIO_PIN_RESET);
  EXPECT_TRUE(mcu.gpio().level(pa(9)));
}

}  // namespace
}  // namespace test
