// A run of the beacon firmware on its virtual board, with a locator's receiver
// listening at some distance: what went out on the air, what the listener took
// and how strong, and what the board's LED, buzzer and analog lines did.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "devices/chip_names.h"
#include "vchip/time.h"

namespace kit {

struct BeaconRunOptions {
  Nanos duration = seconds(20);
  std::optional<Nanos> liftOff;      // the rocket leaves the pad
  std::optional<Nanos> backOnPad;    // the switch closes again
  double listenerDistanceM = 100.0;  // from the beacon, along the ground
  std::uint64_t seed = 1;            // of the radio medium's fading
  std::uint32_t tickStart = 0;       // the firmware's millisecond tick at power-up
  bool everyPass = false;            // run every idle pass rather than skip repeated ones
};

// Reads the command line; on a mistake or --help writes the usage to `err` and returns none.
std::optional<BeaconRunOptions> parseBeaconRunArguments(std::span<const std::string> args, std::ostream& err);

// Runs the beacon and writes one line per event, in time order:
//   <seconds> air    length=<n> payload="<text>" end=<seconds> heard=<yes|no> [rssi_dbm=<dBm>]
//   <seconds> pin    <LED|BUZZER|ANL_ENABLE|ANL_DATA>=<0|1>
//   <seconds> switch LIFTOFF=<0|1>
// then a summary line; lines starting with '#' are comments.
void runBeacon(const BeaconRunOptions& options, std::ostream& out);

}  // namespace kit
