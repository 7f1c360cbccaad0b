// What went out on the air, frame by frame, for a host program to print: when a
// frame started and ended, who sent it, and the payload the sender's firmware
// handed to its radio, and which receivers took it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "devices/chip_names.h"
#include "vchip/time.h"

namespace kit {

struct AirLogEntry {
  Nanos time = 0;  // the first preamble bit
  Nanos end = 0;   // the last bit; earlier than planned when the sender left transmit mode
  std::string sender;
  std::vector<std::uint8_t> payload;
  std::vector<std::string> takenBy;  // the receivers whose packet engine took it, in the order they did
};

// One line: time in milliseconds, sender, payload length and the payload as text,
// bytes outside printable ASCII as \xNN.
std::string describe(const AirLogEntry& entry);
// One line per entry.
std::string airLogText(const std::deque<AirLogEntry>& log);

}  // namespace kit
