/*
 * Runs a three-row scrolling menu from the rotary encoder and its button. doMenu polls both, moves
 * either the highlight or the highlighted item's option, and redraws through drawMenu on each
 * pass. It blocks until a command item is pressed and returns that item's id. Options are changed
 * inside the MenuItem objects themselves, so they persist between calls, and applying them is left
 * to the caller.
 */
#include "menu.h"

#include <span>

#include "Mono12.h"
#include "display.h"
#include "encoder.h"
#include "font.h"

namespace {

constexpr uint16_t kDebounceMs = 10;
constexpr uint8_t kRows = 3;
constexpr uint8_t kRightEdge = 127;
constexpr uint8_t kTitleBaseline = 12;
constexpr uint8_t kFirstRowBaseline = 28;
constexpr uint8_t kFirstRowTop = 16;
constexpr uint8_t kRowHeight = 16;

// One step towards `step`'s sign, stopping at 0 and at last.
uint8_t stepWithin(uint8_t value, int8_t step, uint8_t last) {
  if (step < 0 && value > 0U) {
    return static_cast<uint8_t>(value - 1U);
  }
  if (step > 0 && value < last) {
    return static_cast<uint8_t>(value + 1U);
  }
  return value;
}

std::span<MenuItem* const> itemsOf(const Menu* menu) { return {menu->items, menu->itemsCount}; }

// For selector items only: a command has no option array to index.
const char* optionOf(const MenuItem* item) {
  return std::span<const char* const>{item->items, item->itemsCount}[item->selected];
}

}  // namespace

uint8_t doMenu(Menu* menu) {
  uint8_t selected = 0;
  uint8_t offset = 0;
  bool editMode = false;
  for (;;) {
    const int8_t step = encoderGetSteps();
    // Looked up before the step is applied, so a press acts on the item highlighted in the last
    // drawn frame.
    MenuItem* const item = itemsOf(menu)[selected];
    if (encoderButtonCheckDebounced(kDebounceMs)) {
      if (item->type == mitCommand) {
        return item->id;
      }
      // Commands have returned by now. Editing one would be wrong, as its itemsCount of 0 would
      // make the last option 255.
      editMode = !editMode;
    }
    if (editMode) {
      item->selected = stepWithin(item->selected, step, static_cast<uint8_t>(item->itemsCount - 1U));
    } else {
      selected = stepWithin(selected, step, static_cast<uint8_t>(menu->itemsCount - 1U));
    }
    if (offset >= selected) {
      offset = selected;
    }
    // Scrolls just far enough: with offset 0 and selected 3, 3 > 2 gives offset 1, which shows
    // items 1 to 3.
    if (selected > offset + (kRows - 1U)) {
      offset = static_cast<uint8_t>(selected - (kRows - 1U));
    }
    drawMenu(menu, offset, selected, editMode);
  }
}

void drawMenu(Menu* menu, uint8_t offset, uint8_t selected, bool edit) {
  SSD1306* const disp = dispGetSSD1306();
  dispClear();
  ssd1306OutTextXY(disp, &Mono12, 0, kTitleBaseline, menu->title);
  for (uint8_t r = 0; r < kRows && offset + r < menu->itemsCount; ++r) {
    const MenuItem* const item = itemsOf(menu)[offset + r];
    const auto baseline = static_cast<uint8_t>(kFirstRowBaseline + (kRowHeight * r));
    ssd1306OutTextXY(disp, &Mono12, 0, baseline, item->title);
    const char* const option = item->type == mitSelector ? optionOf(item) : nullptr;
    if (option != nullptr) {
      ssd1306OutTextXYRight(disp, &Mono12, kRightEdge, baseline, option);
    }
    if (offset + r == selected) {
      // While editing, the band covers just the option text; otherwise it spans the whole row.
      const auto left =
          static_cast<uint8_t>(edit && option != nullptr ? kRightEdge - getTextWidth(&Mono12, option) : 0);
      const auto top = static_cast<uint8_t>(kFirstRowTop + (kRowHeight * r));
      // The bottom row's band ends at y 64, below the screen, where pixels are dropped.
      ssd1306SetPixelMode(disp, SSD1306PixelXOR);
      // Drawn after the row's text, so that XOR turns the lit letters dark on a lit band.
      ssd1306FillRectangle(disp, left, top, kRightEdge, static_cast<uint8_t>(top + kRowHeight));
      ssd1306SetPixelMode(disp, SSD1306PixelSet);
    }
  }
  dispUpdate();
}
