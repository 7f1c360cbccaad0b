// An RFM69 receiver that listens all the time and has no firmware behind it: a
// stand-in for a locator at some place on the medium. Its register file holds
// whatever link its user sets; for every frame on the air it tells whether that
// receiver would take it (tuning, sensitivity, interference, sync word, length,
// CRC), the payload it would deliver, and the strength it would read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "devices/rfm69_registers.h"
#include "radio/radio_medium.h"

namespace kit {

struct HeardPacket {
  Nanos time = 0;                     // the frame's first preamble bit
  std::vector<std::uint8_t> payload;  // without the length byte
  int rssiDbm = 0;                    // as the firmware reads it: -RegRssiValue / 2
};

class Rfm69Listener {
 public:
  // Joins `medium` at `position`, with the chip's reset register values until set up.
  Rfm69Listener(RadioMedium& medium, std::string name, Position position);
  Rfm69Listener(const Rfm69Listener&) = delete;
  Rfm69Listener& operator=(const Rfm69Listener&) = delete;
  ~Rfm69Listener();

  // Writes (address, value) pairs into its register file, as a driver's table would.
  void configure(std::span<const std::uint8_t[2]> table);
  void place(Position position) { medium_.place(radio_, position); }
  [[nodiscard]] RadioId radio() const { return radio_; }

  // The packets it would have taken from frames that ended by `until`, each frame once.
  std::vector<HeardPacket> listen(Nanos until);

 private:
  RadioMedium& medium_;
  RadioId radio_;
  rfm69::Registers regs_;
  FrameId next_;
};

}  // namespace kit
