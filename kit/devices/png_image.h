// Writes a panel picture as a PNG image, each pixel drawn as a square dot with a
// thin dark gap, as the pixels of an OLED look up close.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "devices/panel_picture.h"

namespace kit {

struct PngLook {
  int scale = 4;  // image pixels per panel pixel
  // A lit pixel at full brightness: the cool white of a common module.
  std::uint8_t red = 0xE8;
  std::uint8_t green = 0xF4;
  std::uint8_t blue = 0xFF;
  std::uint8_t brightness = 0xFF;  // the panel's contrast setting
};

// Throws std::runtime_error when the file cannot be written.
void writePng(const PanelPicture& picture, const std::filesystem::path& path, const PngLook& look = {});

// Several pictures on one sheet, in rows of `perRow` from the top left, each at
// the look's scale, with a grey margin around each: a run's frames at a glance.
void writeContactSheet(std::span<const PanelPicture> pictures, const std::filesystem::path& path, int perRow,
                       const PngLook& look = {});

}  // namespace kit
