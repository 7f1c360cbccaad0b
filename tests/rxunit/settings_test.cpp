// The settings and both menus' items, and how menuUpdateSettings turns the items'
// selections into settings.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>

#include "settings.h"
#include "vchip/mcu.h"

namespace test {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  vchip::Mcu mcu;  // a power-on: the settings and selections as the firmware starts
};

bool operator==(const Settings& a, const Settings& b) {
  return a.samplingMs == b.samplingMs && a.agcEnable == b.agcEnable && a.mode == b.mode &&
         a.digitalTimeout == b.digitalTimeout && a.showPayload == b.showPayload && a.dataBlink == b.dataBlink &&
         a.analogSound == b.analogSound && a.digitalSound == b.digitalSound;
}

std::string optionOf(const MenuItem& item) { return std::span{item.items, item.itemsCount}[item.selected]; }

TEST_F(SettingsTest, DefaultsAreWhatTheDefaultSelectionsGive) {
  const Settings atPowerUp = settings;
  EXPECT_EQ(atPowerUp.samplingMs, 100U);
  EXPECT_EQ(atPowerUp.digitalTimeout, 500U);
  EXPECT_EQ(atPowerUp.mode, mSingle);
  menuUpdateSettings();
  EXPECT_TRUE(settings == atPowerUp);
  EXPECT_EQ(optionOf(itemSamplingRate), "100ms");
  EXPECT_EQ(optionOf(itemDigitalTimeout), "500ms");
  EXPECT_EQ(optionOf(itemModeSelect), "Single");
}

TEST_F(SettingsTest, EachSelectorsLastAndFirstOptionsGiveTheEndsOfItsTable) {
  itemSamplingRate.selected = 0;
  itemDigitalTimeout.selected = 0;
  menuUpdateSettings();
  EXPECT_EQ(settings.samplingMs, 1U);
  EXPECT_EQ(settings.digitalTimeout, 50U);
  itemSamplingRate.selected = static_cast<uint8_t>(itemSamplingRate.itemsCount - 1U);
  itemDigitalTimeout.selected = static_cast<uint8_t>(itemDigitalTimeout.itemsCount - 1U);
  itemModeSelect.selected = static_cast<uint8_t>(itemModeSelect.itemsCount - 1U);
  menuUpdateSettings();
  EXPECT_EQ(settings.samplingMs, 500U);
  EXPECT_EQ(optionOf(itemSamplingRate), "500ms");
  EXPECT_EQ(settings.digitalTimeout, 1000U);
  EXPECT_EQ(optionOf(itemDigitalTimeout), "1000ms");
  EXPECT_EQ(settings.mode, mPeak64);
  EXPECT_EQ(optionOf(itemModeSelect), "Peak 64");
}

TEST_F(SettingsTest, SecondOptionOfEachTwoWaySelectorSwitchesOnlyItsOwnSetting) {
  struct Case {
    MenuItem* item;
    bool Settings::*field;
  };
  for (const Case& c : {Case{&itemAnalogSound, &Settings::analogSound}, Case{&itemAGCEnable, &Settings::agcEnable},
                        Case{&itemDigitalSound, &Settings::digitalSound}, Case{&itemDataBlink, &Settings::dataBlink},
                        Case{&itemShowPayload, &Settings::showPayload}}) {
    const Settings before = settings;
    c.item->selected = 1;
    menuUpdateSettings();
    EXPECT_FALSE(settings.*(c.field)) << c.item->title;
    Settings expected = before;
    expected.*(c.field) = false;
    EXPECT_TRUE(settings == expected) << c.item->title << " changed another setting";
  }
}

TEST_F(SettingsTest, MenusBeginWithTheirModeSwitchEndWithBackAndUseEachIdOnce) {
  std::array<bool, 256> seen{};
  for (const Menu* menu : {&analogMenu, &digitalMenu}) {
    const std::span<MenuItem* const> items{menu->items, menu->itemsCount};
    ASSERT_EQ(items.size(), 6U);
    EXPECT_EQ(items.front()->type, mitCommand);
    EXPECT_STREQ(items.back()->title, "Back");
    for (const MenuItem* entry : items) {
      const MenuItem& item = *entry;
      EXPECT_FALSE(seen[item.id]) << "id " << int{item.id} << " twice";
      seen[item.id] = true;
      EXPECT_EQ(item.type == mitCommand, item.itemsCount == 0U) << item.title;
    }
  }
  EXPECT_STREQ(analogMenu.title, "Analog menu");
  EXPECT_STREQ(digitalMenu.title, "Digital menu");
}

}  // namespace
}  // namespace test
