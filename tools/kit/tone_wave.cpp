#include "tone_wave.h"

#include <algorithm>
#include <cmath>

namespace kit {

void ToneWave::fill(std::optional<double> hz, std::span<std::int16_t> samples) {
  // Above half the sample rate a square wave would alias into another pitch.
  if (!hz || *hz <= 0.0 || *hz >= sampleRate_ / 2.0) {
    std::fill(samples.begin(), samples.end(), std::int16_t{0});
    phase_ = 0.0;
    return;
  }
  const double step = *hz / sampleRate_;
  for (std::int16_t& sample : samples) {
    sample = phase_ < 0.5 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
    phase_ += step;
    phase_ -= std::floor(phase_);
  }
}

}  // namespace kit
