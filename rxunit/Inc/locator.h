// The locator's control loop: the running locating mode is three function slots
// and its menu. The loop starts the mode, runs its passes until the button is
// pressed, stops it and runs the menu, whose command decides what runs next.
#pragma once

using voidFunc = void (*)();

// NOLINTBEGIN(readability-identifier-naming): the slots' fixed names
extern voidFunc locatorStart;
extern voidFunc locatorLoop;
extern voidFunc locatorStop;
// NOLINTEND(readability-identifier-naming)

// Initialises every application module with its peripheral and installs the digital mode.
void initLocator();
// The two-second power-up: LED, title picture, a 250 ms beep, a blank screen.
void powerUpTest();
// These only fill the slots and currentMenu; the mode starts at the top of the next cycle.
void setLocatorDigital();
void setLocatorAnalog();
// Runs the menu of the current mode and acts on the command chosen.
void processMenu();
