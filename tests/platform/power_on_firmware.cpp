// Two variables of a firmware, built as firmware is: one with an initial value
// (.data) and one without (.bss).
#include "power_on_firmware.h"

int powerOnCounter = 42;
int powerOnZeroed;
