// The settings and both menus' items, and how menuUpdateSettings turns the items'
// selections into settings.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "settings.h"
#include "vchip/mcu.h"

namespace test {
namespace {

// GoogleTest builds a new fixture for each test, so each one begins with a new chip and does not
// see the selections an earlier test left in the global items.
class SettingsTest : public ::testing::Test {
 protected:
  vchip::Mcu mcu;  // a power-on: the settings and selections as the firmware starts
};

// The fields are listed by hand. One added to Settings must be added here too, or the tests below
// will not notice when it changes.
bool operator==(const Settings& a, const Settings& b) {
  return a.samplingMs == b.samplingMs && a.agcEnable == b.agcEnable && a.mode == b.mode &&
         a.digitalTimeout == b.digitalTimeout && a.showPayload == b.showPayload && a.dataBlink == b.dataBlink &&
         a.analogSound == b.analogSound && a.digitalSound == b.digitalSound;
}

// The index is not checked, so the item must be a selector whose selection is below its option
// count; a command has no options to read.
std::string optionOf(const MenuItem& item) { return std::span{item.items, item.itemsCount}[item.selected]; }

TEST_F(SettingsTest, DefaultsAreWhatTheDefaultSelectionsGive) {
  // A copy, because menuUpdateSettings overwrites the global that it is compared with.
  const Settings atPowerUp = settings;
  EXPECT_EQ(atPowerUp.samplingMs, 100U);
  EXPECT_EQ(atPowerUp.digitalTimeout, 500U);
  EXPECT_EQ(atPowerUp.mode, mSingle);
  // With no selection touched, applying the items must reproduce the start values. This ties the
  // two sets of defaults together: changing one without the other fails here.
  menuUpdateSettings();
  EXPECT_TRUE(settings == atPowerUp);
  EXPECT_EQ(optionOf(itemSamplingRate), "100ms");
  EXPECT_EQ(optionOf(itemDigitalTimeout), "500ms");
  EXPECT_EQ(optionOf(itemModeSelect), "Single");
}

// Every option of the multi-way selectors, as the menu lists it, and the setting it
// gives: the time its text names, or the filtering mode it names.
TEST_F(SettingsTest, EveryOptionGivesWhatItsTextNames) {
  // The pointer to member names the setting a selector controls, so one loop can check both
  // selectors.
  struct TimedSelector {
    MenuItem* item;
    std::vector<std::string> options;
    uint16_t Settings::*field;
  };
  for (const TimedSelector& selector :
       {TimedSelector{&itemSamplingRate,
                      {"1ms", "2ms", "5ms", "10ms", "25ms", "50ms", "75ms", "100ms", "150ms", "200ms", "250ms", "300ms",
                       "350ms", "400ms", "450ms", "500ms"},
                      &Settings::samplingMs},
        TimedSelector{
            &itemDigitalTimeout, {"50ms", "100ms", "250ms", "500ms", "750ms", "1000ms"}, &Settings::digitalTimeout}}) {
    // Equal sizes keep the index valid in both lists, and an option added to the menu stops the
    // test until it is listed here.
    ASSERT_EQ(selector.item->itemsCount, selector.options.size()) << selector.item->title;
    for (std::size_t i = 0; i < selector.options.size(); ++i) {
      selector.item->selected = static_cast<uint8_t>(i);
      menuUpdateSettings();
      EXPECT_EQ(optionOf(*selector.item), selector.options[i]) << selector.item->title;
      // std::stoi stops at the first character that is not a digit, so "250ms" is compared as 250.
      EXPECT_EQ(settings.*(selector.field), std::stoi(selector.options[i])) << selector.item->title << " " << i;
    }
  }
  // The order must be that of the menu's options, since the same index selects the option and the
  // expected mode.
  const std::vector<std::pair<std::string, Mode>> modes{{"Single", mSingle},  {"Avg 4", mAvg4},    {"Avg 8", mAvg8},
                                                        {"Avg 16", mAvg16},   {"Avg 32", mAvg32},  {"Avg 64", mAvg64},
                                                        {"Peak 4", mPeak4},   {"Peak 8", mPeak8},  {"Peak 16", mPeak16},
                                                        {"Peak 32", mPeak32}, {"Peak 64", mPeak64}};
  ASSERT_EQ(itemModeSelect.itemsCount, modes.size());
  for (std::size_t i = 0; i < modes.size(); ++i) {
    itemModeSelect.selected = static_cast<uint8_t>(i);
    menuUpdateSettings();
    EXPECT_EQ(optionOf(itemModeSelect), modes[i].first);
    EXPECT_EQ(settings.mode, modes[i].second) << modes[i].first;
  }
}

TEST_F(SettingsTest, SecondOptionOfEachTwoWaySelectorSwitchesOnlyItsOwnSetting) {
  struct Case {
    MenuItem* item;
    bool Settings::*field;
  };
  for (const Case& c : {Case{&itemAnalogSound, &Settings::analogSound}, Case{&itemAGCEnable, &Settings::agcEnable},
                        Case{&itemDigitalSound, &Settings::digitalSound}, Case{&itemDataBlink, &Settings::dataBlink},
                        Case{&itemShowPayload, &Settings::showPayload}}) {
    // Taken anew for each case, because selections made by earlier cases stay in force. When AGC
    // is tried, analog sound is already off in both `before` and `expected`.
    const Settings before = settings;
    // The first option is on and the second is off, so index 1 must clear the flag.
    c.item->selected = 1;
    menuUpdateSettings();
    EXPECT_FALSE(settings.*(c.field)) << c.item->title;
    Settings expected = before;
    expected.*(c.field) = false;
    EXPECT_TRUE(settings == expected) << c.item->title << " changed another setting";
  }
}

TEST_F(SettingsTest, MenusBeginWithTheirModeSwitchEndWithBackAndUseEachIdOnce) {
  // Shared by both menus, so an id used once in each of them also fails.
  std::array<bool, 256> seen{};
  for (const Menu* menu : {&analogMenu, &digitalMenu}) {
    const std::span<MenuItem* const> items{menu->items, menu->itemsCount};
    // The fixture's menu helpers count on this layout: they choose the first item to switch modes
    // and turn to position 5 for "Back".
    ASSERT_EQ(items.size(), 6U);
    EXPECT_EQ(items.front()->type, mitCommand);
    EXPECT_STREQ(items.back()->title, "Back");
    for (const MenuItem* entry : items) {
      const MenuItem& item = *entry;
      EXPECT_FALSE(seen[item.id]) << "id " << int{item.id} << " twice";
      seen[item.id] = true;
      // The equality works both ways: a command has no options, and any other item has at least
      // one.
      EXPECT_EQ(item.type == mitCommand, item.itemsCount == 0U) << item.title;
    }
  }
  EXPECT_STREQ(analogMenu.title, "Analog menu");
  EXPECT_STREQ(digitalMenu.title, "Digital menu");
}

}  // namespace
}  // namespace test
