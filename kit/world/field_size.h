// How many boards one field holds: the world's limits, which scenarios check too.
#pragma once

#include <cstddef>

namespace kit {

inline constexpr std::size_t kMostBeacons = 32;
inline constexpr std::size_t kMostLocators = 8;

}  // namespace kit
