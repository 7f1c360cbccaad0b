// The locator's settings, kept in RAM only, and the two menus that edit them: one
// opened from each locating mode. The menu engine changes the items' selections;
// menuUpdateSettings turns the selections of both menus into `settings`.
#pragma once

#include <cstdint>

// How the analog mode combines a batch of readings.
enum Mode : uint8_t {
  mSingle = 0,
  mAvg4 = 1,
  mAvg8 = 2,
  mAvg16 = 3,
  mAvg32 = 4,
  mAvg64 = 5,
  mPeak4 = 6,
  mPeak8 = 7,
  mPeak16 = 8,
  mPeak32 = 9,
  mPeak64 = 10,
};
inline constexpr uint8_t kModeCount = mPeak64 + 1;

struct Settings {
  uint16_t samplingMs;      // analog: ms between readings, taken at the mode's start
  bool agcEnable;           // analog: the receiver's automatic gain control, set at the start
  Mode mode;                // analog: how each batch of readings is combined
  uint16_t digitalTimeout;  // digital: ms without a packet before "NO SIG"
  bool showPayload;         // digital: the last packet's text is shown
  bool dataBlink;           // both modes: the LED lights for each packet
  bool analogSound;         // analog: a tone follows the level
  bool digitalSound;        // digital: a tone follows the strength
};

enum MenuItemType : uint8_t {
  mitCommand = 0,   // choosing it ends the menu
  mitSelector = 1,  // a setting with a list of options
};

struct MenuItem {
  MenuItemType type;
  const char* title;
  uint8_t selected;          // index of the chosen option; 0 for commands
  uint8_t itemsCount;        // number of options; 0 for commands
  uint8_t id;                // unique over both menus; what the engine returns for a command
  const char* const* items;  // the option texts, itemsCount of them
};

struct Menu {
  const char* title;
  uint8_t itemsCount;
  MenuItem* const* items;  // in display order
};

// NOLINTBEGIN(readability-identifier-naming): the records' fixed names
extern Settings settings;
extern Menu analogMenu;
extern Menu digitalMenu;
extern Menu* currentMenu;  // the menu of the running mode; written by the control loop

extern MenuItem itemReceiveDigital;
extern MenuItem itemAnalogSound;
extern MenuItem itemSamplingRate;
extern MenuItem itemAGCEnable;
extern MenuItem itemModeSelect;
extern MenuItem itemAnalogBack;

extern MenuItem itemReceiveAnalog;
extern MenuItem itemDigitalSound;
extern MenuItem itemDataBlink;
extern MenuItem itemDigitalTimeout;
extern MenuItem itemShowPayload;
extern MenuItem itemDigitalBack;
// NOLINTEND(readability-identifier-naming)

// Command ids, as the control loop acts on them.
inline constexpr uint8_t kIdReceiveAnalog = 0;
inline constexpr uint8_t kIdDigitalBack = 4;
inline constexpr uint8_t kIdReceiveDigital = 5;
inline constexpr uint8_t kIdAnalogBack = 10;

// Recomputes every setting from the current selections of both menus.
void menuUpdateSettings();
