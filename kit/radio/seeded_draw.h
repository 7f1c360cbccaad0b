// Random draws that depend only on a seed and on what they are for (a frame, a
// receiver, a byte), never on the order in which they are asked for. Radios are
// evaluated lazily, in whatever order their boards touch them, so a draw from a
// running generator would make a run depend on that order. The arithmetic is
// integer and plain floating-point multiplication: the same on every platform and
// library version, unlike the standard distributions.
#pragma once

#include <cstdint>

namespace kit {

class SeededDraw {
 public:
  explicit constexpr SeededDraw(std::uint64_t seed) : seed_(seed) {}

  // 64 well-mixed bits for the key (a, b, c).
  [[nodiscard]] constexpr std::uint64_t bits(std::uint64_t a, std::uint64_t b, std::uint64_t c) const {
    return mix(mix(mix(seed_ ^ mix(a)) ^ b) ^ mix(c + kGolden));
  }

  // Uniform in [0, 1).
  [[nodiscard]] constexpr double uniform(std::uint64_t a, std::uint64_t b, std::uint64_t c) const {
    constexpr double kTwoToTheMinus53 = 1.0 / 9007199254740992.0;
    return static_cast<double>(bits(a, b, c) >> 11U) * kTwoToTheMinus53;
  }

  // Close to a standard normal draw: the centred sum of four uniforms scaled to unit
  // spread. It is bounded at about 3.5 standard deviations, as fading readings are.
  [[nodiscard]] constexpr double normal(std::uint64_t a, std::uint64_t b) const {
    constexpr double kUnitSpread = 1.7320508075688772;  // sqrt(3): four uniforms have variance 1/3
    double sum = 0.0;
    for (std::uint64_t i = 0; i < 4; ++i) {
      sum += uniform(a, b, i);
    }
    return (sum - 2.0) * kUnitSpread;
  }

 private:
  static constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

  // The SplitMix64 finaliser.
  static constexpr std::uint64_t mix(std::uint64_t x) {
    x += kGolden;
    x = (x ^ (x >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27U)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31U);
  }

  std::uint64_t seed_;
};

}  // namespace kit
