#include "piezo.h"

#include <algorithm>

namespace {

constexpr uint32_t kToggleClockHz = 18000000;  // the 36 MHz counter, two toggles per cycle of the tone
constexpr uint32_t kLongestPeriod = 0xFFFF;    // the period register's 16 bits: 274.7 Hz
constexpr uint32_t kStartFrequencyHz = 1000;

TIM_HandleTypeDef* piezo = nullptr;

}  // namespace

void piezoInit(TIM_HandleTypeDef* timHandle) {
  piezo = timHandle;
  piezoSetFrequency(kStartFrequencyHz);
  piezoStop();
}

void piezoStart() { static_cast<void>(HAL_TIM_OC_Start(piezo, TIM_CHANNEL_1)); }

void piezoStop() { static_cast<void>(HAL_TIM_OC_Stop(piezo, TIM_CHANNEL_1)); }

void piezoSetFrequency(uint32_t newFrequency) {
  // A longer period would lose its high bits in the register and sound far higher.
  const uint32_t period = newFrequency == 0U ? 0U : std::min(kToggleClockHz / newFrequency, kLongestPeriod);
  __HAL_TIM_SET_AUTORELOAD(piezo, period);
}
