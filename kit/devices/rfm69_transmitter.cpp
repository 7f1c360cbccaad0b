/*
 * Tracks one stay in transmit mode and the frame sent in it. start clears the previous frame's
 * state, send encodes the FIFO's head and sets the end time, and stop truncates whatever is still
 * on the air.
 */
#include "devices/rfm69_transmitter.h"

#include "devices/rfm69_timing.h"

namespace kit::rfm69 {

void Transmitter::start(Nanos readyAt) {
  active_ = true;
  readyAt_ = readyAt;
  endsAt_.reset();
  frame_.reset();
}

void Transmitter::stop(Nanos now) {
  // A frame that has already ended, or that never reached the medium, must not be cut.
  if (frame_ && endsAt_ && now < *endsAt_) {
    medium_.cutShort(*frame_, now);
  }
  active_ = false;
  endsAt_.reset();
  frame_.reset();
}

std::vector<std::string> Transmitter::send(Nanos now, const Registers& regs, Variant variant, Fifo& fifo) {
  std::vector<std::string> faults;
  const EncodedFrame frame = encodeFrame(regs.packetFormat(), fifo.contents());
  fifo.drop(frame.fifoBytesUsed);
  if (frame.underrun) {
    faults.emplace_back("FIFO underrun: the packet needs more bytes than the FIFO held");
  }
  // Set even when no amplifier drives the antenna: packetSent still comes true on time, though
  // nothing is transmitted.
  endsAt_ = now + airTimeOf(frame.air.size(), regs);
  frame_.reset();
  const OutputPower power = outputPower(regs, variant);
  if (!power.fault.empty()) {
    faults.push_back(power.fault);
  }
  if (power.dbm) {
    Emission emission{
        now,        *endsAt_,  Signal{regs.carrierHz(), regs.bitRate(), regs.deviationHz(), regs.modulation()},
        *power.dbm, frame.air, frame.payload};
    frame_ = medium_.transmit(radio_, std::move(emission));
  }
  return faults;
}

}  // namespace kit::rfm69
