// A pin of the chip, named as on the package: port letter and number.
#pragma once

#include <cstdint>
#include <string>

struct GPIO_TypeDef;

namespace vchip {

enum class Port : std::uint8_t { A, B, C, D };

inline constexpr int kPortCount = 4;
inline constexpr int kPinsPerPort = 16;

struct Pin {
  Port port;
  std::uint8_t number;

  friend constexpr bool operator==(Pin, Pin) = default;
  [[nodiscard]] constexpr int index() const { return static_cast<int>(port) * kPinsPerPort + number; }
  [[nodiscard]] std::string name() const;  // "PA4"
};

constexpr Pin pa(std::uint8_t n) { return Pin{Port::A, n}; }
constexpr Pin pb(std::uint8_t n) { return Pin{Port::B, n}; }
constexpr Pin pc(std::uint8_t n) { return Pin{Port::C, n}; }
constexpr Pin pd(std::uint8_t n) { return Pin{Port::D, n}; }

// The pin that firmware names by port block and single-bit mask (LED_GPIO_Port, LED_Pin).
Pin pinOf(const GPIO_TypeDef* port, std::uint16_t mask);

}  // namespace vchip
