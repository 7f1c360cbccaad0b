// A new virtual chip is a power-on: the firmware's RAM holds what a reset leaves.
#include <gtest/gtest.h>

#include "power_on_firmware.h"
#include "stm32f1xx_hal.h"
#include "vchip/firmware_ram.h"
#include "vchip/mcu.h"

namespace {

TEST(FirmwareRam, ANewChipGivesTheFirmwareItsInitialValuesAndZeroes) {
  {
    const vchip::Mcu first;
    powerOnCounter = 7;
    powerOnZeroed = 9;
    SystemCoreClock = 36'000'000U;  // the HAL's variables are the firmware's RAM as well
  }
  const vchip::Mcu second;
  EXPECT_EQ(powerOnCounter, 42);
  EXPECT_EQ(powerOnZeroed, 0);
  EXPECT_EQ(SystemCoreClock, 72'000'000U);
  EXPECT_GT(vchip::firmwareDataBytes(), 0U);
  EXPECT_GT(vchip::firmwareBssBytes(), 0U);
}

}  // namespace
