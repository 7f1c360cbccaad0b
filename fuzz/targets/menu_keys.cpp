// Fuzz target: the menu engine under any sequence of knob steps, presses, holds
// and pauses, on either menu from any selections. The engine runs with the
// locator's encoder and display modules; the script is played in virtual time,
// and when it is over the user leaves the menu as anyone would: up to the first
// item and press, a few times over.
//
// Checks: no out-of-bounds access (the sanitizers); the menu is left within 20 s
// of the script's end; the command returned is one of that menu's; every item's
// selection stays within its options, so the settings come from their tables.
#include <cstdint>
#include <string>

#include "display.h"
#include "encoder.h"
#include "fuzz_chip.h"
#include "fuzz_input.h"
#include "menu.h"
#include "settings.h"
#include "vchip/firmware_ram.h"

namespace {

using vchip::milliseconds;
using vchip::Nanos;

constexpr std::size_t kMostEvents = 64;
constexpr Nanos kStepSpacing = milliseconds(20);  // a few passes of the menu apart, so each is seen
constexpr Nanos kLeaveWithin = vchip::seconds(20);
constexpr vchip::Pin kButton = vchip::pb(5);

// One knob step as the encoder timer shows it: clockwise counts down.
void step(bool clockwise) {
  const uint32_t count = TIM4->CNT.raw();
  TIM4->CNT.setRaw(clockwise ? count - 1U : count + 1U);
  TIM4->CR1.setRaw(clockwise ? TIM_CR1_DIR : 0U);
}

void press(fuzz::FuzzChip& chip, Nanos at, Nanos duration) {
  chip.at(at, [&chip] { chip.drivePin(kButton, false); });
  chip.at(at + duration, [&chip] { chip.drivePin(kButton, true); });
}

Nanos steps(fuzz::FuzzChip& chip, Nanos at, int count, bool clockwise) {
  for (int i = 0; i < count; ++i) {
    chip.at(at, [clockwise] { step(clockwise); });
    at += kStepSpacing;
  }
  return at;
}

// The script: each event a knob turn of 1-8 steps either way, a press held up to
// 510 ms, or a pause up to 510 ms. Returns when it is over.
Nanos playScript(fuzz::FuzzChip& chip, fuzz::Input& input, Nanos at) {
  for (std::size_t event = 0; event < kMostEvents && !input.empty(); ++event) {
    const std::uint8_t kind = input.byte();
    const std::uint8_t amount = input.byte();
    switch (kind % 4U) {
      case 0:
      case 1:
        at = steps(chip, at, 1 + (amount % 8), kind % 4U == 0U);
        break;
      case 2:
        press(chip, at, milliseconds(2) * amount);
        at += (milliseconds(2) * amount) + milliseconds(30);
        break;
      default:
        at += milliseconds(2) * amount;
        break;
    }
  }
  return at;
}

// Up to the first item, a command, and press; three times, since a press may first
// end the editing of a setting.
void leave(fuzz::FuzzChip& chip, Nanos at) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    at = steps(chip, at + milliseconds(300), 8, false);
    press(chip, at, milliseconds(80));
    at += milliseconds(400);
  }
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer's entry point
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  vchip::restoreFirmwareRam();
  fuzz::FuzzChip chip;
  fuzz::setActiveChip(&chip);
  chip.drivePin(kButton, true);  // the pull-up: released
  SPI_HandleTypeDef displaySpi{};
  displaySpi.Instance = SPI2;
  TIM_HandleTypeDef encoderTimer{};
  encoderTimer.Instance = TIM4;
  dispInit(&displaySpi);
  encoderInit(&encoderTimer);

  Menu* const menu = input.flag() ? &analogMenu : &digitalMenu;
  for (MenuItem* const item : std::span<MenuItem* const>{menu->items, menu->itemsCount}) {
    if (item->type == mitSelector) {
      item->selected = static_cast<uint8_t>(input.byte() % item->itemsCount);
    }
  }
  const Nanos scriptEnd = playScript(chip, input, chip.now() + milliseconds(1));
  leave(chip, scriptEnd);
  chip.at(scriptEnd + kLeaveWithin, [] { fuzz::fail("the menu was not left after the script"); });

  const uint8_t chosen = doMenu(menu);
  bool isCommand = false;
  for (const MenuItem* const item : std::span<MenuItem* const>{menu->items, menu->itemsCount}) {
    isCommand = isCommand || (item->type == mitCommand && item->id == chosen);
    if (item->type == mitSelector && item->selected >= item->itemsCount) {
      fuzz::fail(std::string("item ") + item->title + " holds option " + std::to_string(item->selected));
    }
  }
  if (!isCommand) {
    fuzz::fail("the menu returned id " + std::to_string(chosen) + ", not one of its commands");
  }
  menuUpdateSettings();
  fuzz::setActiveChip(nullptr);
  return 0;
}
