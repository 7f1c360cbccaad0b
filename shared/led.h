// The status LED on PC13 of both boards; its state is the pin's output level.
#pragma once

void ledOn();
void ledOff();
void ledToggle();
