// An RFM69 transmitter with no firmware behind it: a stand-in for a beacon at some
// place on the medium. Its register file holds whatever link its user sets; each
// send puts one frame on the air as the chip's packet engine would build it from
// the FIFO bytes given (a length byte, then the payload).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "devices/rfm69_registers.h"
#include "radio/radio_medium.h"

namespace kit {

class Rfm69Sender {
 public:
  Rfm69Sender(RadioMedium& medium, std::string name, Position position);
  Rfm69Sender(const Rfm69Sender&) = delete;
  Rfm69Sender& operator=(const Rfm69Sender&) = delete;
  ~Rfm69Sender();

  // Writes (address, value) pairs into its register file, as a driver's table would.
  void configure(std::span<const std::uint8_t[2]> table);
  [[nodiscard]] RadioId radio() const { return radio_; }

  // Sends the FIFO bytes at `at` with `powerDbm` at the antenna; returns when the
  // frame ends. A length byte asking for more than follows sends zeros for the rest.
  Nanos sendFifo(Nanos at, std::span<const std::uint8_t> fifo, double powerDbm);
  // Sends `text` as a packet: its length, then its bytes.
  Nanos send(Nanos at, std::string_view text, double powerDbm);

 private:
  RadioMedium& medium_;
  RadioId radio_;
  rfm69::Registers regs_;
};

}  // namespace kit
