// Division of 64-bit numbers by a divisor that changes rarely (the core clock, at
// every charge of core cycles as time): a multiply-high and shifts in place of the
// processor's divide, which costs tens of cycles. Exact for every numerator: the
// round-up method of Granlund and Montgomery, with the 65-bit multiplier's top bit
// folded into an add-and-halve step where the divisor needs it.
#pragma once

#include <bit>
#include <cstdint>

namespace vchip {

class Divider {
 public:
  explicit Divider(std::uint64_t divisor = 1) : divisor_(divisor) {
    const auto log = static_cast<unsigned>(63 - std::countl_zero(divisor));
    shift_ = log;
    if (std::has_single_bit(divisor)) {
      return;  // a plain shift
    }
    __extension__ using Wide = unsigned __int128;
    const Wide power = Wide{1} << (64U + log);
    auto multiplier = static_cast<std::uint64_t>(power / divisor);
    const auto remainder = static_cast<std::uint64_t>(power % divisor);
    if (divisor - remainder >= (std::uint64_t{1} << log)) {
      // The multiplier takes 65 bits: keep its low 64, rounded up, and add the numerator back in.
      multiplier += multiplier;
      const std::uint64_t twice = remainder + remainder;
      if (twice >= divisor || twice < remainder) {
        ++multiplier;
      }
      add_ = true;
    }
    magic_ = multiplier + 1U;
  }

  [[nodiscard]] std::uint64_t divisor() const { return divisor_; }

  [[nodiscard]] std::uint64_t quotient(std::uint64_t n) const {
    if (magic_ == 0U) {
      return n >> shift_;
    }
    __extension__ using Wide = unsigned __int128;
    const auto high = static_cast<std::uint64_t>((static_cast<Wide>(magic_) * n) >> 64U);
    return add_ ? (((n - high) >> 1U) + high) >> shift_ : high >> shift_;
  }

 private:
  std::uint64_t divisor_;
  std::uint64_t magic_ = 0;
  unsigned shift_ = 0;
  bool add_ = false;
};

}  // namespace vchip
