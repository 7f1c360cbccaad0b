// Fuzz target: the menu engine on the locator's board, on the virtual chip through
// the real HAL, under any sequence of knob turns, presses, holds and pauses, on
// either menu from any selections. The knob is the encoder model on the encoder
// timer's pins, turned at any pace with any contact bounce, and the button the
// push-button model; when the script is over the user leaves the menu as anyone
// would: up to the first item and press, a few times over.
//
// Checks: no out-of-bounds access (the sanitizers); the encoder timer's counter
// stays within its reload value and moves at most one count between looks 1 ms
// apart, as the timer counts one edge in 17; the menu is left within 20 s of the
// script's end; the command returned is one of that menu's; every item's
// selection stays within its options, so the settings come from their tables.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "boards/locator_board.h"
#include "display.h"
#include "encoder.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "main.h"
#include "menu.h"
#include "settings.h"

namespace {

using vchip::milliseconds;
using vchip::Nanos;

constexpr std::size_t kMostEvents = 64;
constexpr Nanos kLeaveWithin = vchip::seconds(20);
constexpr std::uint32_t kEncoderReload = 64;
// A detent turned to the next menu step: the counter takes every 17th contact change.
constexpr int kDetentsPerStep = 5;

// The script: each event a knob turn of 1-8 detents either way at 2 to 9 ms per
// contact change with up to three bounces each, a press held up to 510 ms, or a
// pause up to 510 ms. Returns when it is over.
Nanos playScript(kit::LocatorBoard& board, fuzz::Input& input, Nanos at) {
  for (std::size_t event = 0; event < kMostEvents && !input.empty(); ++event) {
    const std::uint8_t kind = input.byte();
    const std::uint8_t amount = input.byte();
    switch (kind % 4U) {
      case 0:
      case 1: {
        const int detents = 1 + (amount % 8);
        at = board.encoder().turn(at, kit::EncoderTurn{.detents = kind % 4U == 0U ? detents : -detents,
                                                       .edgeInterval = milliseconds(2 + ((amount / 8U) % 8U)),
                                                       .bouncesPerEdge = static_cast<int>((amount / 64U) % 4U)});
        break;
      }
      case 2:
        board.button().hold(at, milliseconds(2) * amount);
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
void leave(kit::LocatorBoard& board, Nanos at) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    at = board.encoder().turn(at + milliseconds(300), kit::EncoderTurn{.detents = -8 * kDetentsPerStep});
    board.button().hold(at, milliseconds(80));
    at += milliseconds(400);
  }
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer's entry point
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  kit::RadioMedium medium{1};
  kit::LocatorBoard board(medium, kit::LocatorBoardOptions{.bootFirmware = false});
  Menu* const menu = input.flag() ? &analogMenu : &digitalMenu;
  const std::span<MenuItem* const> items{menu->items, menu->itemsCount};
  std::vector<std::uint8_t> selections;
  for (std::size_t i = 0; i < items.size(); ++i) {
    selections.push_back(input.byte());
  }
  int chosen = -1;
  fuzz::prepare(board.chip());
  board.chip().boot([menu, items, &selections, &chosen] {
    HAL_Init();
    SystemClock_Config();
    MX_GPIO_Init();
    MX_SPI2_Init();
    MX_TIM4_Init();
    dispInit(&hspi2);
    encoderInit(&htim4);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i]->type == mitSelector) {
        items[i]->selected = static_cast<uint8_t>(selections[i] % items[i]->itemsCount);
      }
    }
    chosen = doMenu(menu);
  });
  const Nanos scriptEnd = playScript(board, input, milliseconds(200));
  leave(board, scriptEnd);

  vchip::Mcu& chip = board.chip();
  std::uint32_t lastCount = 0;
  while (!chip.firmwareReturned()) {
    if (chip.now() > scriptEnd + kLeaveWithin) {
      fuzz::fail("the menu was not left after the script");
    }
    board.runFor(milliseconds(1));
    const std::uint32_t count = chip.timer(4).counter();
    const std::uint32_t moved = (count + kEncoderReload + 1U - lastCount) % (kEncoderReload + 1U);
    if (count > kEncoderReload || (moved > 1U && moved < kEncoderReload)) {
      fuzz::fail("the encoder's counter went from " + std::to_string(lastCount) + " to " + std::to_string(count));
    }
    lastCount = count;
  }
  bool isCommand = false;
  for (const MenuItem* const item : items) {
    isCommand = isCommand || (item->type == mitCommand && item->id == chosen);
    if (item->type == mitSelector && item->selected >= item->itemsCount) {
      fuzz::fail(std::string("item ") + item->title + " holds option " + std::to_string(item->selected));
    }
  }
  if (!isCommand) {
    fuzz::fail("the menu returned id " + std::to_string(chosen) + ", not one of its commands");
  }
  return 0;
}
