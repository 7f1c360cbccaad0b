/*
 * Turns what the medium carried into a held packet and RSSI readings, computed on demand from
 * timestamps. start and restart set the sampling and lock times through settle; catchUp then
 * fetches finished frames and passes each to decide, which fills the FIFO and sets holding_ until
 * fifoEmptied clears it. Frames are judged with the registers passed to catchUp, so it has to run
 * before a register change, stop or fifoEmptied if earlier frames are to be judged by the earlier
 * state.
 */
#include "devices/rfm69_receiver.h"

#include <cmath>

#include "devices/rfm69_rf.h"
#include "devices/rfm69_timing.h"

namespace kit::rfm69 {

namespace {

constexpr std::uint8_t kInterPacketDelayNone = 12;  // this code and above: no delay

// When byte `index` of a frame began, its bytes spread evenly over its air time.
Nanos timeOfByte(const Reception& frame, std::size_t index) {
  // An empty frame counts as one byte to avoid dividing by zero.
  const std::size_t count = frame.bytes.empty() ? 1U : frame.bytes.size();
  return frame.begin + ((frame.end - frame.begin) * index / count);
}

}  // namespace

// The time fields keep old values: nothing reads them while active_ is false, and start sets them
// anew.
void Receiver::reset() {
  active_ = false;
  holding_ = false;
  crcOk_ = false;
  heldRssi_.reset();
  lastRssi_ = 0xFF;
  rssiDoneOutside_ = true;
}

void Receiver::start(Nanos now, Nanos samplingFrom, const Registers& regs) {
  active_ = true;
  holding_ = false;
  crcOk_ = false;
  nextFrame_ = medium_.nextFrame();  // what began before now was missed
  busyUntil_ = now;
  settle(samplingFrom, regs);
}

void Receiver::stop(Nanos now, const Registers& regs) {
  if (!active_) {
    return;
  }
  // Both readings must be taken before active_ falls, because afterwards they return the stored
  // values being set here. holding_ stays as it is, so a packet in the FIFO outlives receive mode.
  lastRssi_ = rssiValue(now, regs);
  rssiDoneOutside_ = rssiDone(now);
  active_ = false;
  heldRssi_.reset();
}

void Receiver::restart(Nanos at, const Registers& regs) { settle(at + receiverSettling(regs), regs); }

void Receiver::settle(Nanos samplingFrom, const Registers& regs) {
  samplingFrom_ = samplingFrom;
  rssiDoneAt_ = samplingFrom_ + rssiSampleTime(regs);
  // With sampling from 1000 and a sample time of 200, RssiDone comes at 1200 and preamble lock at
  // 1400.
  readyAt_ = samplingFrom_ + (2U * rssiSampleTime(regs));
  heldRssi_.reset();
}

void Receiver::startRssi(Nanos now, const Registers& regs) {
  if (active_ && now >= samplingFrom_) {
    // Only RssiDone is put off; readyAt_ and the sampling grid stay where they are.
    rssiDoneAt_ = now + rssiSampleTime(regs);
  }
}

void Receiver::fifoEmptied(Nanos now, const Registers& regs) {
  const bool wasHolding = holding_;
  holding_ = false;
  crcOk_ = false;
  const std::uint8_t config = regs.get(Reg::PacketConfig2);
  if (!active_ || !wasHolding || (config & kPacketConfig2AutoRxRestartOn) == 0U) {
    return;
  }
  const auto delayCode = static_cast<std::uint8_t>(config >> kPacketConfig2InterPacketRxDelayShift);
  // The delay is 2^code bit times: a register value of 0x32 has code 3, so 8 bits.
  const Nanos delay = delayCode >= kInterPacketDelayNone ? 0 : bitsOnAir(1ULL << delayCode, regs);
  restart(now + delay, regs);
}

Tuning tuningOf(const Registers& regs) {
  return Tuning{regs.carrierHz(), regs.bitRate(), regs.rxBandwidthHz(), regs.modulation(),
                sensitivityDbm(regs.bitRate())};
}

namespace {

std::uint8_t readingOfPower(double channelMw, const Registers& regs) {
  // Powers add in milliwatts, not in dB. The noise term also keeps the logarithm finite on a
  // silent channel. Noise and signal of -100 dBm each give about -97 dBm, register value 194.
  const double noiseMw = std::pow(10.0, noiseFloorDbm(regs.rxBandwidthHz()) / 10.0);
  return rssiRegisterValue(10.0 * std::log10(noiseMw + channelMw));
}

}  // namespace

std::uint8_t rssiReading(double signalDbm, const Registers& regs) {
  return readingOfPower(std::pow(10.0, signalDbm / 10.0), regs);
}

std::uint8_t Receiver::measure(Nanos time, const Registers& regs) const {
  return readingOfPower(medium_.channelPowerMw(radio_, tuningOf(regs), time), regs);
}

std::uint8_t Receiver::rssiValue(Nanos now, const Registers& regs) const {
  if (!active_) {
    return lastRssi_;
  }
  if (heldRssi_) {
    return *heldRssi_;
  }
  const Nanos sample = rssiSampleTime(regs);
  if (now < samplingFrom_ + sample) {
    return lastRssi_;  // the first sample is not done yet
  }
  // Rounds down to the end of the last finished sample: sampling from 1000 every 200, a read at
  // 1750 gives the value at 1600.
  const Nanos lastSampleEnd = samplingFrom_ + (((now - samplingFrom_) / sample) * sample);
  return measure(lastSampleEnd, regs);
}

void Receiver::catchUp(Nanos now, const Registers& regs, Fifo& fifo) {
  if (!active_) {
    return;
  }
  const Heard heard = medium_.framesFor(radio_, tuningOf(regs), nextFrame_, now);
  // Moving on here means a frame refused below is not offered again.
  nextFrame_ = heard.next;
  for (const Reception& frame : heard.frames) {
    decide(frame, regs, fifo);
  }
}

void Receiver::decide(const Reception& frame, const Registers& regs, Fifo& fifo) {
  const PacketFormat format = regs.packetFormat();
  if (holding_ || !format.syncOn) {
    return;
  }
  const DecodedFrame decoded = decodeFrame(format, frame.bytes);
  if (!decoded.synced) {
    return;
  }
  const Nanos syncStart = timeOfByte(frame, decoded.syncIndex);
  // The sync word must start 16 bit times or more after readyAt_, so that the lock preamble lies
  // wholly in the settled period.
  if (syncStart < readyAt_ + bitsOnAir(kPreambleBitsToLock, regs) || syncStart < busyUntil_) {
    return;  // not settled in time for the preamble, or taking another frame
  }
  // Set before the packet is judged: even a frame that is then dropped occupies the receiver to
  // its end.
  busyUntil_ = frame.end;
  const bool crcRefused = format.crcOn && !decoded.crcOk && !format.crcAutoClearOff;
  if (!decoded.accepted || crcRefused) {
    // Counts from the end of the frame, not from the current access, which may come much later.
    restart(frame.end, regs);  // the packet is dropped and the receiver starts again
    return;
  }
  fifo.clear();
  fifo.push(decoded.fifoBytes);
  holding_ = true;
  medium_.noteTaken(frame.frame, radio_);
  crcOk_ = format.crcOn && decoded.crcOk;
  // Measured at the moment the sync word ended, although the decision is made after the frame.
  heldRssi_ = measure(timeOfByte(frame, decoded.syncIndex + format.syncWord.size()), regs);
}

}  // namespace kit::rfm69
