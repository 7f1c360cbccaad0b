/*
 * Defines both menus, the tables behind their options and the settings the locators run with. A
 * menu item stores only the index of its chosen option, which the menu engine changes in place.
 * menuUpdateSettings translates the indices into values; until it is called, `settings` keeps its
 * former ones. It covers the items of both menus at once, whichever was open.
 */
#include "settings.h"

#include <array>
#include <cstddef>

namespace {

// NOLINTBEGIN(readability-identifier-naming): the tables' own names
constexpr std::array<uint16_t, 16> SAMPLING_TABLE = {1,   2,   5,   10,  25,  50,  75,  100,
                                                     150, 200, 250, 300, 350, 400, 450, 500};
constexpr std::array<uint16_t, 6> TIMEOUT_TABLE = {50, 100, 250, 500, 750, 1000};
// NOLINTEND(readability-identifier-naming)

// In every two-way selector index 0 means on.
constexpr std::array<const char*, 2> kOnOff = {"On", "Off"};
constexpr std::array<const char*, 2> kEnableDisable = {"Enable", "Disable"};
constexpr std::array<const char*, SAMPLING_TABLE.size()> kSamplingOptions = {
    "1ms",   "2ms",   "5ms",   "10ms",  "25ms",  "50ms",  "75ms",  "100ms",
    "150ms", "200ms", "250ms", "300ms", "350ms", "400ms", "450ms", "500ms"};
constexpr std::array<const char*, TIMEOUT_TABLE.size()> kTimeoutOptions = {"50ms",  "100ms", "250ms",
                                                                           "500ms", "750ms", "1000ms"};
// In the order of Mode's values, because menuUpdateSettings casts the option index straight to
// Mode.
constexpr std::array<const char*, kModeCount> kModeOptions = {
    "Single", "Avg 4", "Avg 8", "Avg 16", "Avg 32", "Avg 64", "Peak 4", "Peak 8", "Peak 16", "Peak 32", "Peak 64"};

// Option i of a selector names entry i of its table.
static_assert(kSamplingOptions.size() == SAMPLING_TABLE.size());
static_assert(kTimeoutOptions.size() == TIMEOUT_TABLE.size());
static_assert(kModeOptions.size() == kModeCount);

// A command has no options, hence the zero count and null array; its id is what doMenu returns
// when it is pressed.
constexpr MenuItem command(const char* title, uint8_t id) noexcept {
  return MenuItem{mitCommand, title, 0, 0, id, nullptr};
}

// N comes from the label array, so an item's option count cannot differ from it. The item keeps a
// pointer to the labels, so the array must outlive it.
template <std::size_t N>
constexpr MenuItem selector(const char* title, uint8_t id, const std::array<const char*, N>& options,
                            uint8_t selected) noexcept {
  // The count is stored in a uint8_t, where 256 options would become 0. An empty list would leave
  // no valid selection.
  static_assert(N > 0 && N <= UINT8_MAX);
  return MenuItem{mitSelector, title, selected, static_cast<uint8_t>(N), id, options.data()};
}

bool isFirstOption(const MenuItem& item) { return item.selected == 0U; }

}  // namespace

// The defaults are what menuUpdateSettings gives for the items' default selections.
Settings settings = {100, true, mSingle, 500, true, true, true, true};

// constinit has the items built at compile time, ready before any code runs, yet leaves them
// writable for the menu. Selector ids are not returned by doMenu, which ends on commands only.
constinit MenuItem itemReceiveDigital = command("Receive digital", kIdReceiveDigital);
constinit MenuItem itemAnalogSound = selector("Sound", 6, kOnOff, 0);
// Index 7 is 100 ms, matching the initial samplingMs. A changed default must be changed in
// `settings` as well.
constinit MenuItem itemSamplingRate = selector("Sampling", 7, kSamplingOptions, 7);
constinit MenuItem itemAGCEnable = selector("AGC", 8, kEnableDisable, 0);
constinit MenuItem itemModeSelect = selector("Mode", 9, kModeOptions, mSingle);
constinit MenuItem itemAnalogBack = command("Back", kIdAnalogBack);

constinit MenuItem itemReceiveAnalog = command("Receive analog", kIdReceiveAnalog);
constinit MenuItem itemDigitalSound = selector("Sound", 1, kOnOff, 0);
constinit MenuItem itemDataBlink = selector("Data blink", 11, kOnOff, 0);
// Index 3 is 500 ms, the initial digitalTimeout.
constinit MenuItem itemDigitalTimeout = selector("Timeout", 2, kTimeoutOptions, 3);
constinit MenuItem itemShowPayload = selector("Show payload", 3, kOnOff, 0);
constinit MenuItem itemDigitalBack = command("Back", kIdDigitalBack);

namespace {
// Pointers, so the menu edits the very objects that menuUpdateSettings reads. The order is that on
// screen, and doMenu starts with the first entry highlighted.
constexpr std::array<MenuItem*, 6> kAnalogItems = {&itemReceiveDigital, &itemAnalogSound, &itemSamplingRate,
                                                   &itemAGCEnable,      &itemModeSelect,  &itemAnalogBack};
constexpr std::array<MenuItem*, 6> kDigitalItems = {&itemReceiveAnalog,  &itemDigitalSound, &itemDataBlink,
                                                    &itemDigitalTimeout, &itemShowPayload,  &itemDigitalBack};
}  // namespace

Menu analogMenu = {"Analog menu", kAnalogItems.size(), kAnalogItems.data()};
Menu digitalMenu = {"Digital menu", kDigitalItems.size(), kDigitalItems.data()};
// Null until initLocator selects a mode; doMenu dereferences it unchecked.
Menu* currentMenu = nullptr;

// The menu engine keeps each selection below its item's option count, which is its table's size.
void menuUpdateSettings() {
  settings.samplingMs = SAMPLING_TABLE[itemSamplingRate.selected];
  settings.agcEnable = isFirstOption(itemAGCEnable);
  settings.mode = static_cast<Mode>(itemModeSelect.selected);
  // For example, selection 4 gives TIMEOUT_TABLE[4], 750 ms. The locator takes it over at its next
  // start.
  settings.digitalTimeout = TIMEOUT_TABLE[itemDigitalTimeout.selected];
  settings.showPayload = isFirstOption(itemShowPayload);
  settings.dataBlink = isFirstOption(itemDataBlink);
  settings.analogSound = isFirstOption(itemAnalogSound);
  settings.digitalSound = isFirstOption(itemDigitalSound);
}
