// A fixed piece of locator work, written as firmware, that both builds run for the
// benchmarks: the host build on the virtual chip, the chip build on the emulated
// core. Comparing the two tells how well the host's cost model matches the chip.
#pragma once

#include <cstdint>

// Fills the signal history with 128 readings, so that the graph draws every bar.
void benchFillHistory();

// One full digital-mode screen drawn into the display's frame buffer, as the mode
// draws it while it receives: clear, the graph, "DIGITAL", the strength with its
// unit, and the payload XOR-ed over the graph. Nothing is sent to the panel.
void benchDrawDigitalScreen();

// A checksum of the frame buffer, so that a run can show it drew the same picture.
uint32_t benchFrameChecksum();
