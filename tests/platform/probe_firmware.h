// Loops as firmware writes them, built as firmware is, for the probe table: each
// marks its progress on port A so that the test sees it at the pins.
#pragma once

#include "stm32f1xx_hal.h"

// PA4 rises once the EXTI3 handler (a rising edge on PA3) has set a RAM flag.
void probeWaitForEdgeFlag();
// A set-up call fails (the crystal never starts) and the firmware stops in _Error_Handler.
void probeFailedSetUp();
// The board's error handler: an endless empty loop.
[[noreturn]] void _Error_Handler(const char* file, int line);  // NOLINT(bugprone-reserved-identifier): its fixed name
// PA6 goes high at the start and low at the end of a debounce of PA5: 1000 high
// readings in a row, with the tick read at each as a time-out guard.
void probeDebounce();
// PA4 rises once PA5 reads high, polled with the tick as a time-out guard (2 s),
// after a read of each before the loop; the tick is stopped first, so that the
// whole wait is one stretch without events.
void probeWaitWithTimeOut();
// With the tick stopped, loops that count their passes in RAM only until PA5 reads
// high, then show the count's lowest bit on PA4: by a store of their own, or
// through the C library's memset.
void probeCountInRam();
void probeCountInRamThroughTheLibrary();
// The same with the count on the stack: in the loop's own frame, which each pass
// stores to; or in a register that a function the loop calls pushes and clears
// before it reads the pin, so that only that push writes the count.
void probeCountOnTheStack();
void probeCountPushedByACall();
// With the tick stopped, loops that read nothing but the tick and count their passes,
// in RAM or on the stack, then raise PA4 at the count's end: no pass's state comes
// back.
inline constexpr std::uint32_t kTickReadPasses = 20000;
void probeCountInRamReadingTheTick();
void probeCountOnTheStackReadingTheTick();
// PA4 toggles each time the tick read returns a new tick, for `kTicksFollowed` ticks.
inline constexpr int kTicksFollowed = 20;
void probeFollowTheTick();
// PA6 is high while the locator's digital screen is drawn (bench/workloads).
void probeDrawScreen();
// PB1 rises once a device on `spi`, selected by PB0, answers a register read (an
// address byte, then one byte read) with bit 3 set, polled with the tick as a
// time-out guard (2 s): a wait on a flag through whole bus transactions. With
// `raisePb11WithTheSelect`, the write that raises the select line also sets PB11,
// which moves only in the first pass.
void probePollDeviceFlag(SPI_HandleTypeDef& spi, bool raisePb11WithTheSelect);
