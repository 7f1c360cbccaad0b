// The title picture shown at power-up: one whole frame in the frame buffer's
// layout, copied into the buffer unchanged. Drawn in rxunit/art/TitleLogo.txt.
#pragma once

#include "ssd1306.h"

extern const SSD1306Frame titleLogo;
