// Polled software timers on the millisecond tick. A timer remembers when it was
// started and how long it runs; its owner asks on each loop pass whether the
// interval has passed. All arithmetic is modulo 2^32, so the tick's wrap after
// about 49.7 days does no harm to any interval below 2^32 ms.
#pragma once

#include <cstdint>

struct SoftTimer {
  uint32_t startTime;  // tick at the last set or reset, in ms
  uint32_t interval;   // length of the timed interval, in ms
};

// Stores the interval and starts the timer now.
void softimSet(SoftTimer* timer, uint32_t interval);
// Starts the timer again now, with its interval unchanged.
void softimReset(SoftTimer* timer);
// Milliseconds since the timer was started.
uint32_t softimElapsed(SoftTimer* timer);
// The interval has run out: elapsed >= interval. Stays true until set or reset.
bool softimPassed(SoftTimer* timer);
