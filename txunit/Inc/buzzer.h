// The lift-off beeper: a 100 ms on / 400 ms off cadence that runs from start-up
// on and reaches the buzzer only while it is active.
#pragma once

void buzzerInit();
// One step of the cadence, once per loop pass; `active` lets it sound.
void buzzerLoop(bool active);
