// A button held down, as the locator waits for its release: a loop that reads one
// input pin and nothing else.
#pragma once

// Sets up PB5 as an input with pull-up (the button pulls it low) and PB6 as an output.
void benchButtonInit();
// Waits while PB5 reads low (the button held), then raises PB6.
void benchWaitForButtonRelease();
