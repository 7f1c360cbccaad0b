/*
 * One pass serves the packet LED, then, when the sampling timer has run out, puts one reading into
 * the shared batch; the reading that fills it also drives tone, graph and screen. The batch and
 * its timer outlive a pass, so analogLocatorStart must reset them before the first one.
 */
#include "analogLocator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <numeric>
#include <span>

#include "Mono12.h"
#include "digitalLocator.h"
#include "display.h"
#include "font.h"
#include "led.h"
#include "main.h"
#include "piezo.h"
#include "rssi.h"
#include "settings.h"
#include "softTimer.h"

namespace {

constexpr uint32_t kConversionTimeoutMs = 1000;
constexpr uint32_t kReceivedBlinkMs = 50;
constexpr int32_t kToneOffset = 900;  // readings up to 949 give the lowest tone
constexpr int32_t kToneHzPerCount = 2;
constexpr int32_t kLowestToneHz = 100;
constexpr int32_t kHighestToneHz = 4000;
constexpr uint8_t kTextBaseline = 13;
constexpr uint8_t kValueRight = 128;
constexpr std::size_t kBatchCapacity = 64;

// NOLINTBEGIN(readability-identifier-naming): the mode's own names
constexpr std::array<uint8_t, kModeCount> SAMPLES_NEEDED = {1, 4, 8, 16, 32, 64, 4, 8, 16, 32, 64};
// processSampleTimer writes samples without a bounds check, so this is what keeps a larger batch
// from overrunning the array.
static_assert(*std::max_element(SAMPLES_NEEDED.begin(), SAMPLES_NEEDED.end()) <= kBatchCapacity);

std::array<uint16_t, kBatchCapacity> samples;
uint8_t samplesCount = 0;
ADC_HandleTypeDef* rmmAdc = nullptr;
SoftTimer rmmSampleTimer;
// NOLINTEND(readability-identifier-naming)

std::span<const uint16_t> batch() { return std::span<const uint16_t>{samples}.first(samplesCount); }

void drawValue(uint16_t value) {
  std::array<char, 8> buf{};
  *std::to_chars(buf.begin(), buf.end() - 1, value).ptr = '\0';
  SSD1306* const disp = dispGetSSD1306();
  dispClear();
  rssiRender();
  ssd1306OutTextXY(disp, &Mono12, 0, kTextBaseline, "ANALOG");
  ssd1306OutTextXYRight(disp, &Mono12, kValueRight, kTextBaseline, buf.data());
  dispUpdate();
}

}  // namespace

void analogLocatorInit(ADC_HandleTypeDef* adc) {
  rmmAdc = adc;
  static_cast<void>(HAL_ADCEx_Calibration_Start(adc));
  static_cast<void>(HAL_ADC_Start(adc));  // converts without pause from here on
  softimSet(&receivedBlinkTimer, kReceivedBlinkMs);
}

// samplingMs is read here only. Zeroing the count drops a part-filled batch: 40 leftovers from a
// 64-reading mode would otherwise make the first mean of a 4-reading mode span 41 readings.
void analogLocatorStart() {
  // Low asks the receiver for automatic gain control.
  HAL_GPIO_WritePin(ANL_AGC_GPIO_Port, ANL_AGC_Pin, settings.agcEnable ? GPIO_PIN_RESET : GPIO_PIN_SET);
  rssiClear();
  softimSet(&rmmSampleTimer, settings.samplingMs);
  samplesCount = 0;
  piezoStop();
}

void analogLocatorLoop() {
  if (softimPassed(&receivedBlinkTimer)) {
    ledOff();
  }
  if (digitalLocatorPacketReceived()) {
    if (settings.dataBlink) {
      ledOn();
    }
    softimReset(&receivedBlinkTimer);
  }
  if (!softimPassed(&rmmSampleTimer)) {
    return;
  }
  softimReset(&rmmSampleTimer);
  uint16_t adcValue = 0;
  if (!processSampleTimer(&adcValue)) {
    return;
  }
  if (settings.analogSound) {
    // Signed arithmetic matters: reading 0 gives -1800 and clamps to 100 Hz, where unsigned would
    // wrap to the highest tone. 1500 gives 1200 Hz; 2900 and above give 4000 Hz.
    const int32_t frequency =
        std::clamp((int32_t{adcValue} - kToneOffset) * kToneHzPerCount, kLowestToneHz, kHighestToneHz);
    piezoSetFrequency(static_cast<uint32_t>(frequency));
    piezoStart();
  }
  rssiAdd(static_cast<RssiValue>(adcValue));
  drawValue(adcValue);
}

void analogLocatorStop() { piezoStop(); }

uint16_t analogGetRaw() {
  static_cast<void>(HAL_ADC_PollForConversion(rmmAdc, kConversionTimeoutMs));
  return static_cast<uint16_t>(HAL_ADC_GetValue(rmmAdc));
}

bool processSampleTimer(uint16_t* result) {
  const uint16_t sample = analogGetRaw();
  samples[samplesCount] = sample;
  ++samplesCount;
  const Mode mode = settings.mode;
  if (samplesCount < SAMPLES_NEEDED[mode]) {
    return false;
  }
  // Relies on the order of Mode: the single reading, then all means up to mAvg64, then the peaks.
  if (mode == mSingle) {
    *result = sample;
  } else if (mode <= mAvg64) {
    doAverage(result);
  } else {
    doPeak(result);
  }
  // Cleared only after combining, because batch() takes its length from the count; at zero,
  // doAverage would divide by zero.
  samplesCount = 0;
  return true;
}

// The sum needs 32 bits, as 64 readings of 4095 make 262080. The division drops the fraction: 10,
// 11, 11, 11 gives 10.
void doAverage(uint16_t* result) {
  const std::span<const uint16_t> readings = batch();
  const uint32_t sum = std::accumulate(readings.begin(), readings.end(), uint32_t{0});
  *result = static_cast<uint16_t>(sum / readings.size());
}

void doPeak(uint16_t* result) {
  const std::span<const uint16_t> readings = batch();
  *result = std::accumulate(readings.begin(), readings.end(), uint16_t{0},
                            [](uint16_t peak, uint16_t reading) { return std::max(peak, reading); });
}
