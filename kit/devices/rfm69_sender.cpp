/*
 * Encodes bytes or text into a frame and puts it on the radio medium. The constructor joins the
 * medium and the destructor leaves it. Format, carrier and bit rate are read from the register
 * file at each send, so configure affects only later frames.
 */
#include "devices/rfm69_sender.h"

#include <vector>

#include "devices/rfm69_packet.h"
#include "devices/rfm69_timing.h"

namespace kit {

Rfm69Sender::Rfm69Sender(RadioMedium& medium, std::string name, Position position)
    : medium_(medium), radio_(medium.join(std::move(name), position)) {}

Rfm69Sender::~Rfm69Sender() { medium_.leave(radio_); }

void Rfm69Sender::configure(std::span<const std::uint8_t[2]> table) {
  for (const auto& entry : table) {
    // Entries for read-only or nonexistent addresses are skipped silently.
    if (rfm69::Registers::exists(entry[0]) && !rfm69::Registers::readOnly(entry[0])) {
      regs_.set(entry[0], entry[1]);
    }
  }
}

Nanos Rfm69Sender::sendFifo(Nanos at, std::span<const std::uint8_t> fifo, double powerDbm) {
  const rfm69::EncodedFrame frame = rfm69::encodeFrame(regs_.packetFormat(), fifo);
  const Nanos end = at + rfm69::airTimeOf(frame.air.size(), regs_);
  Emission emission{
      at,       end,       Signal{regs_.carrierHz(), regs_.bitRate(), regs_.deviationHz(), regs_.modulation()},
      powerDbm, frame.air, frame.payload};
  medium_.transmit(radio_, std::move(emission));
  return end;
}

Nanos Rfm69Sender::send(Nanos at, std::string_view text, double powerDbm) {
  std::vector<std::uint8_t> fifo;
  // The length has to fit in one byte, so text may hold 255 bytes at most.
  fifo.push_back(static_cast<std::uint8_t>(text.size()));
  fifo.insert(fifo.end(), text.begin(), text.end());
  return sendFifo(at, fifo, powerDbm);
}

}  // namespace kit
