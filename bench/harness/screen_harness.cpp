// The digital-screen workload as a chip image, for the emulated core's bench. The
// host sets breakpoints on the two marker functions: one after the first screen,
// with the picture's checksum in r0, and one after every screen that follows.
#include <cstdint>

#include "digital_screen.h"
#include "display.h"
#include "ssd1306.h"

extern "C" {

__attribute__((noinline)) void benchScreenChecked(uint32_t checksum) { __asm volatile("" : : "r"(checksum)); }

__attribute__((noinline)) void benchScreenDrawn() { __asm volatile(""); }

}  // extern "C"

int main() {
  // The pixel mode dispInit leaves, without the panel's set-up over SPI: the
  // bench's chip has no peripherals.
  ssd1306SetPixelMode(dispGetSSD1306(), SSD1306PixelSet);
  benchFillHistory();
  benchDrawDigitalScreen();
  benchScreenChecked(benchFrameChecksum());
  for (;;) {
    benchDrawDigitalScreen();
    benchScreenDrawn();
  }
}
