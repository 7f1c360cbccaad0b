/*
 * Takes the frames the medium has for this radio, decodes them with the packet format in the
 * register file, and returns those a receiver would accept. Registers are read at the time of the
 * call, so configure must come before the listen it should affect.
 */
#include "devices/rfm69_listener.h"

#include "devices/rfm69_packet.h"
#include "devices/rfm69_receiver.h"

namespace kit {

Rfm69Listener::Rfm69Listener(RadioMedium& medium, std::string name, Position position)
    : medium_(medium), radio_(medium.join(std::move(name), position)), next_(medium.nextFrame()) {}

Rfm69Listener::~Rfm69Listener() { medium_.leave(radio_); }

void Rfm69Listener::configure(std::span<const std::uint8_t[2]> table) {
  for (const auto& entry : table) {
    if (rfm69::Registers::exists(entry[0]) && !rfm69::Registers::readOnly(entry[0])) {
      regs_.set(entry[0], entry[1]);
    }
  }
}

std::vector<HeardPacket> Rfm69Listener::listen(Nanos until) {
  const Heard heard = medium_.framesFor(radio_, rfm69::tuningOf(regs_), next_, until);
  // Moving the cursor on is what keeps a later call from returning the same frames.
  next_ = heard.next;
  const rfm69::PacketFormat format = regs_.packetFormat();
  std::vector<HeardPacket> packets;
  for (const Reception& frame : heard.frames) {
    const rfm69::DecodedFrame decoded = rfm69::decodeFrame(format, frame.bytes);
    if (!decoded.synced || !decoded.accepted || (format.crcOn && !decoded.crcOk) || decoded.fifoBytes.empty()) {
      continue;  // a real receiver drops it, as the firmware would never see it
    }
    HeardPacket packet;
    packet.time = frame.begin;
    // The first FIFO byte is the length; the check above ensures it exists.
    packet.payload.assign(decoded.fifoBytes.begin() + 1, decoded.fifoBytes.end());
    // A reading of 181 gives -90: the half is dropped before the sign is applied.
    packet.rssiDbm = -static_cast<int>(rfm69::rssiReading(frame.levelDbm, regs_) / 2U);
    packets.push_back(std::move(packet));
  }
  return packets;
}

}  // namespace kit
