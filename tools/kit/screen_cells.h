// The locator's 128x64 screen as terminal characters at its true shape: braille
// cells of 2x4 pixels (64x16 characters, fits an 80x24 terminal) or half blocks
// of 1x2 pixels (128x32 characters, for large terminals).
#pragma once

#include <string>
#include <vector>

#include "devices/panel_picture.h"

namespace kit {

std::vector<std::wstring> brailleRows(const PanelPicture& picture);
std::vector<std::wstring> halfBlockRows(const PanelPicture& picture);

}  // namespace kit
