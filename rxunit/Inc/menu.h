// The menu engine: a menu's title and a three-row window of its items on the
// display, worked with the encoder and its button. Turning moves the highlight;
// a press on a selector switches to editing its option, where turning changes it;
// a press on a command ends the menu.
#pragma once

#include <cstdint>

#include "settings.h"

// Runs until the button is pressed on a command item, and returns that item's id.
// Each call starts at the first item, navigating.
uint8_t doMenu(Menu* menu);
// Draws the whole screen for this state and sends it: the highlight covers the
// row of item `selected`, or only its option text while `edit`.
void drawMenu(Menu* menu, uint8_t offset, uint8_t selected, bool edit);
