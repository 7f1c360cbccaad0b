// The lines of the external analog transmitter: enable, and the keying input.
#pragma once

// Enables the transmitter for the whole run.
void analogBeaconInit();
// Keys the transmitter (true) or releases it (false).
void analogBeaconLoop(bool transmit);
