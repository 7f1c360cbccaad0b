// The entry points that board images export, one per kind of board: the only
// symbols an image shows to the program that loads it. Each makes the board that
// the image holds, or returns null with the reason in `error`.
#pragma once

#include <string>

#include "world/board.h"

// Everything else in an image is built hidden; these two are what it exports.
extern "C" {
__attribute__((visibility("default"))) kit::Beacon* kitMakeBeacon(const kit::BoardSetup* setup, std::string* error);
__attribute__((visibility("default"))) kit::Locator* kitMakeLocator(const kit::BoardSetup* setup, std::string* error);
}

namespace kit {

using BeaconEntry = Beacon* (*)(const BoardSetup*, std::string*);
using LocatorEntry = Locator* (*)(const BoardSetup*, std::string*);
inline constexpr const char* kBeaconEntryName = "kitMakeBeacon";
inline constexpr const char* kLocatorEntryName = "kitMakeLocator";

}  // namespace kit
