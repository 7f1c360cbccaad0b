// Mono12, the locator's one font: printable ASCII from the space to the closing
// brace (no tilde), every glyph 8 pixels wide in its advance, so 16 characters
// fill a line. Capitals and digits stand 9 rows high on the baseline; ascenders
// reach 10 rows above it, descenders 2 rows below. Drawn in rxunit/art/Mono12.txt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "font.h"

inline constexpr uint8_t kMono12First = 32;
inline constexpr uint8_t kMono12Last = 125;
inline constexpr std::size_t kMono12GlyphCount = kMono12Last - kMono12First + 1U;
inline constexpr std::size_t kMono12BitmapBytes = 542;

// NOLINTBEGIN(readability-identifier-naming): the font's names, used by every screen
extern const std::array<uint8_t, kMono12BitmapBytes> Mono12Bitmaps;
extern const std::array<GFXglyph, kMono12GlyphCount> Mono12Glyphs;
extern const GFXfont Mono12;
// NOLINTEND(readability-identifier-naming)
