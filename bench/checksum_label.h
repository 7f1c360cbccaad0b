// A benchmark's label showing the frame checksum, so that the programs that draw the
// screen show they drew the same picture (emu_screen_bench prints it for the chip).
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

inline std::string checksumLabel(std::uint32_t checksum) {
  std::array<char, 8> digits{};
  const auto result = std::to_chars(digits.begin(), digits.end(), checksum, 16);
  return "checksum 0x" + std::string(digits.begin(), result.ptr);
}
