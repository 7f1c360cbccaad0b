// The status LED as the level of PC13.
#include <gtest/gtest.h>

#include "led.h"
#include "stm32f1xx_hal.h"
#include "vchip/mcu.h"

namespace {

using vchip::pc;

class LedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // As both boards set the pin up: low, then a push-pull output.
    __HAL_RCC_GPIOC_CLK_ENABLE();
    HAL_GPIO_WritePin(GPIOC, GPIO_PIN_13, GPIO_PIN_RESET);
    GPIO_InitTypeDef led{GPIO_PIN_13, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW};
    HAL_GPIO_Init(GPIOC, &led);
  }

  bool lit() { return mcu.gpio().level(pc(13)); }

  vchip::Mcu mcu;
};

TEST_F(LedTest, OnAndOffDriveThePinHighAndLow) {
  ledOn();
  ledOn();
  EXPECT_TRUE(lit());
  ledOff();
  EXPECT_FALSE(lit());
  EXPECT_EQ(mcu.gpio().historyOf(pc(13)).size(), 2U) << "the second ledOn changes nothing";
}

TEST_F(LedTest, ToggleInvertsThePinFromItsStartLevel) {
  ledToggle();
  EXPECT_TRUE(lit());
  ledToggle();
  EXPECT_FALSE(lit());
}

}  // namespace
