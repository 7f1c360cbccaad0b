// Follows a locator board's digital mode from outside, for runs of any length:
// the frames it sends to its panel, what the top right of each one shows (the
// strength, "NO SIG", or nothing while "NO SIG" blinks off), and its LED, against
// the packets a beacon sent it. It takes what happened since it last looked and
// clears the chip's logs, so memory stays flat however long it runs. Every
// interval that leaves its bounds is noted with its time.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "devices/chip_names.h"
#include "vchip/mcu.h"

namespace kit::soak {

struct LocatorBounds {
  Nanos timeout = milliseconds(500);     // the digital mode's "NO SIG" timeout setting
  Nanos framesApart = milliseconds(20);  // the longest gap between two frames to the panel
};

class LocatorTimeline {
 public:
  explicit LocatorTimeline(LocatorBounds bounds = {}) : bounds_(bounds) {}

  // Leaves out what happened so far: the timeline starts now.
  void startFrom(vchip::Mcu& chip);
  // A packet that ended at `end` and reaches the locator well above its sensitivity.
  void packetSent(Nanos end) { packets_.push_back(end); }
  // Takes the frames and LED changes since the last call; call often enough that
  // the chip's SPI log (2^16 transactions) still holds them.
  void take(vchip::Mcu& chip);

  [[nodiscard]] const std::vector<std::string>& discontinuities() const { return discontinuities_; }
  [[nodiscard]] std::uint64_t frames() const { return frames_; }
  [[nodiscard]] std::uint64_t blinks() const { return blinks_; }
  [[nodiscard]] std::uint64_t timeouts() const { return timeouts_; }
  [[nodiscard]] std::uint64_t ledFlashes() const { return ledFlashes_; }

 private:
  enum class Corner : std::uint8_t { Blank, NoSignal, Strength };

  void onFrame(Nanos time, const std::vector<std::uint8_t>& frame);
  void onLed(bool level, Nanos time);
  [[nodiscard]] Nanos lastPacketBefore(Nanos time) const;
  void check(bool inBounds, Nanos time, const std::string& what, Nanos interval);

  LocatorBounds bounds_;
  std::deque<Nanos> packets_;           // ends of packets, oldest first, pruned as time goes on
  std::vector<std::uint8_t> noSignal_;  // the corner as it shows "NO SIG", learned from the first one
  Nanos startedAt_ = 0;
  bool anyFrame_ = false;
  Nanos lastFrame_ = 0;
  Corner corner_ = Corner::Blank;
  Nanos cornerSince_ = 0;
  bool blinkRunKnown_ = false;  // the running blank or "NO SIG" run began with a blink
  Nanos ledOnAt_ = 0;
  bool ledOn_ = false;
  std::uint64_t frames_ = 0;
  std::uint64_t blinks_ = 0;
  std::uint64_t timeouts_ = 0;
  std::uint64_t ledFlashes_ = 0;
  std::vector<std::string> discontinuities_;
};

}  // namespace kit::soak
