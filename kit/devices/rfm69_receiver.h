// The RFM69's receiver in receive mode. It samples the RSSI every Trssi once
// started, can lock on a preamble two RSSI samples later, takes a frame whose sync
// word it finds and whose packet its settings accept, and then holds that packet
// in the FIFO until the FIFO is read empty: meanwhile it takes nothing else. The
// RSSI reading is held from the sync word to the next restart, so that reading it
// after the packet gives the packet's strength.
//
// Frames are decided lazily, when the chip is next accessed, in the order they
// went on the air, each once it is over.
#pragma once

#include <cstdint>
#include <optional>

#include "devices/rfm69_fifo.h"
#include "devices/rfm69_registers.h"
#include "radio/radio_medium.h"

namespace kit::rfm69 {

// What a receiver with these registers is tuned to, and the weakest signal it takes.
Tuning tuningOf(const Registers& regs);
// The strength RegRssiValue shows for a signal of `signalDbm` over the receiver's own noise.
std::uint8_t rssiReading(double signalDbm, const Registers& regs);

class Receiver {
 public:
  Receiver(RadioMedium& medium, RadioId radio) : medium_(medium), radio_(radio) {}

  // Back to the state after reset: no reading yet, RssiDone set.
  void reset();
  // Receive mode entered at `now`, RSSI sampling starting at `samplingFrom`.
  void start(Nanos now, Nanos samplingFrom, const Registers& regs);
  // Receive mode left: the last reading stays in RegRssiValue.
  void stop(Nanos now, const Registers& regs);
  // RestartRx, or a frame dropped: the receiver settles again from `at`.
  void restart(Nanos at, const Registers& regs);
  // RssiStart: a fresh reading, done one Trssi from now.
  void startRssi(Nanos now, const Registers& regs);
  // The FIFO was read or cleared empty: PayloadReady and CrcOk fall, and with
  // AutoRxRestartOn the receiver restarts after the inter-packet delay.
  void fifoEmptied(Nanos now, const Registers& regs);

  // Holds a packet that the caller has put into the FIFO, as if one had been taken.
  void hold(std::uint8_t rssiValue, bool crcOk) {
    holding_ = true;
    crcOk_ = crcOk;
    heldRssi_ = rssiValue;
  }
  // Decides every frame over by `now`; an accepted packet goes into `fifo`.
  void catchUp(Nanos now, const Registers& regs, Fifo& fifo);

  [[nodiscard]] bool ready(Nanos now) const { return active_ && now >= readyAt_; }
  [[nodiscard]] bool rssiDone(Nanos now) const { return active_ ? now >= rssiDoneAt_ : rssiDoneOutside_; }
  [[nodiscard]] std::uint8_t rssiValue(Nanos now, const Registers& regs) const;
  [[nodiscard]] bool holdsPacket() const { return holding_; }
  [[nodiscard]] bool crcOk() const { return crcOk_; }

 private:
  // Samples the RSSI from `samplingFrom`, can lock on a preamble two samples later.
  void settle(Nanos samplingFrom, const Registers& regs);
  [[nodiscard]] std::uint8_t measure(Nanos time, const Registers& regs) const;
  void decide(const Reception& frame, const Registers& regs, Fifo& fifo);

  RadioMedium& medium_;
  RadioId radio_;
  bool active_ = false;
  Nanos samplingFrom_ = 0;
  Nanos rssiDoneAt_ = 0;
  Nanos readyAt_ = 0;    // from here it can lock on a preamble
  Nanos busyUntil_ = 0;  // end of the frame it last locked on
  FrameId nextFrame_ = 0;
  bool holding_ = false;  // a packet waits in the FIFO
  bool crcOk_ = false;
  std::optional<std::uint8_t> heldRssi_;  // reading held from a sync word on
  std::uint8_t lastRssi_ = 0xFF;
  bool rssiDoneOutside_ = true;
};

}  // namespace kit::rfm69
