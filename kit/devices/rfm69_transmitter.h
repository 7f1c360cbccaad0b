// The RFM69's transmitter in transmit mode: once the power amplifier has ramped
// up it sends the packet at the head of the FIFO as a frame on the radio medium,
// and raises PacketSent when the frame's last bit is out. Leaving transmit mode
// earlier cuts the frame short.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devices/rfm69_fifo.h"
#include "devices/rfm69_registers.h"
#include "devices/rfm69_rf.h"
#include "radio/radio_medium.h"

namespace kit::rfm69 {

class Transmitter {
 public:
  Transmitter(RadioMedium& medium, RadioId radio) : medium_(medium), radio_(radio) {}

  // Transmit mode entered; the amplifier is up at `readyAt`.
  void start(Nanos readyAt);
  void stop(Nanos now);

  [[nodiscard]] bool ready(Nanos now) const { return active_ && now >= readyAt_; }
  // Ready, and no frame of its own still on the air.
  [[nodiscard]] bool idle(Nanos now) const { return ready(now) && (!endsAt_ || now >= *endsAt_); }
  [[nodiscard]] bool packetSent(Nanos now) const { return active_ && endsAt_ && now >= *endsAt_; }
  // The first time after `now` at which ready, idle or packetSent may change; none if never.
  [[nodiscard]] std::optional<Nanos> nextChange(Nanos now) const {
    if (!active_) {
      return std::nullopt;
    }
    if (readyAt_ > now) {
      return readyAt_;
    }
    if (endsAt_ && *endsAt_ > now) {
      return endsAt_;
    }
    return std::nullopt;
  }

  // Sends the packet at the head of `fifo` from `now`; returns the faults worth reporting.
  std::vector<std::string> send(Nanos now, const Registers& regs, Variant variant, Fifo& fifo);

 private:
  RadioMedium& medium_;
  RadioId radio_;
  bool active_ = false;
  Nanos readyAt_ = 0;
  std::optional<Nanos> endsAt_;
  std::optional<FrameId> frame_;
};

}  // namespace kit::rfm69
