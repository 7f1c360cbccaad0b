// The piezo's sound as samples: a square wave at the tone's pitch, its phase
// carried from one block to the next so that a change of pitch does not click.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kit {

class ToneWave {
 public:
  static constexpr std::int16_t kAmplitude = 6000;  // about a fifth of full scale

  explicit ToneWave(unsigned sampleRate) : sampleRate_(sampleRate) {}

  // Fills `samples` with the tone at `hz`, or with silence when there is none.
  void fill(std::optional<double> hz, std::span<std::int16_t> samples);

 private:
  unsigned sampleRate_;
  double phase_ = 0.0;  // in cycles, 0 to 1
};

}  // namespace kit
