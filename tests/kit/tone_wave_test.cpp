// The field's sound: the piezo's pitch as a square wave, continuous across blocks.
#include "tone_wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using kit::ToneWave;

constexpr unsigned kRate = 22050;

int signChanges(const std::vector<std::int16_t>& samples) {
  int changes = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    changes += (samples[i] > 0) != (samples[i - 1] > 0) ? 1 : 0;
  }
  return changes;
}

TEST(ToneWave, SoundsThePitchAskedFor) {
  for (const double hz : {275.0, 1004.0, 3900.0}) {
    ToneWave wave{kRate};
    std::vector<std::int16_t> second(kRate);
    wave.fill(hz, second);
    EXPECT_NEAR(signChanges(second), 2.0 * hz, 2.0) << hz;  // two edges a cycle
    EXPECT_EQ(*std::max_element(second.begin(), second.end()), ToneWave::kAmplitude);
  }
}

// Blocks as the field feeds them, of any length, give the wave one long fill gives.
TEST(ToneWave, CarriesItsPhaseFromBlockToBlock) {
  ToneWave whole{kRate};
  std::vector<std::int16_t> once(3000);
  whole.fill(1004.0, once);

  ToneWave pieces{kRate};
  std::vector<std::int16_t> joined;
  for (const std::size_t length : {367U, 1U, 1200U, 1432U}) {
    std::vector<std::int16_t> block(length);
    pieces.fill(1004.0, block);
    joined.insert(joined.end(), block.begin(), block.end());
  }
  EXPECT_EQ(joined, once);
}

TEST(ToneWave, IsSilentWithoutATonePitchOrAboveHalfTheRate) {
  ToneWave wave{kRate};
  std::vector<std::int16_t> block(500, 1);
  wave.fill(std::nullopt, block);
  EXPECT_EQ(std::count(block.begin(), block.end(), 0), 500);
  wave.fill(kRate / 2.0, block);  // would alias into another pitch
  EXPECT_EQ(std::count(block.begin(), block.end(), 0), 500);
}

}  // namespace
