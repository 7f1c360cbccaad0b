// Follows a beacon board's timing from outside, for runs of any length: its
// phases (the analog transmitter's keying line), its packets on the air, its LED
// and, after lift-off, its buzzer. It takes what happened since it last looked
// and then clears the chip's pin history, so memory stays flat however long the
// board runs. Every interval that leaves its bounds is noted with its time: a
// discontinuity, such as a timer that misbehaves where the millisecond tick wraps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/chip_names.h"
#include "radio/radio_medium.h"
#include "vchip/mcu.h"

namespace kit::soak {

// How late a phase change, an LED change, a beep or a packet may come: by one send.
// A jammed channel or a radio that never reports its flags makes sends slower.
struct BeaconBounds {
  Nanos oneSend = milliseconds(15);
  // How much later than 50 ms after a send's end the next frame may start.
  Nanos packetSlack = milliseconds(2);
};

class BeaconTimeline {
 public:
  explicit BeaconTimeline(BeaconBounds bounds = {}) : bounds_(bounds) {}

  // Leaves out what happened so far and follows from the next digital phase on, for
  // a timeline that starts mid-run.
  void startFrom(vchip::Mcu& chip, const RadioMedium& medium);
  // Takes the pin changes and packets since the last call; call often enough that
  // the chip's pin history (2^20 changes) and the air log (2^16 frames) still hold them.
  void take(vchip::Mcu& chip, const RadioMedium& medium);
  // The same for a board seen only through its pins: the changes since the last call,
  // in time order, as a pin watcher heard them.
  struct PinChange {
    Nanos time;
    Pin pin;
    bool level;
  };
  void take(const std::vector<PinChange>& changes, const RadioMedium& medium);
  // The beacon's pins that the timeline follows.
  static bool follows(Pin pin);

  [[nodiscard]] const std::vector<std::string>& discontinuities() const { return discontinuities_; }
  [[nodiscard]] std::uint64_t packets() const { return packets_; }
  [[nodiscard]] std::uint64_t phases() const { return phases_; }
  [[nodiscard]] std::uint64_t ledChanges() const { return ledChanges_; }
  [[nodiscard]] std::uint64_t beeps() const { return beeps_; }

 private:
  void onArmed(Nanos time);
  void onAnalog(bool level, Nanos time);
  void onLed(Nanos time);
  void onBuzzer(bool level, Nanos time);
  void onPacket(Nanos begin, Nanos end);
  void check(bool inBounds, Nanos time, const std::string& what, Nanos interval);

  BeaconBounds bounds_;
  bool armed_ = false;
  bool following_ = true;  // false until the next digital phase, after startFrom
  bool skipLedInterval_ = false;
  Nanos digitalFrom_ = 0;  // start of the running digital phase; 0: in an analog phase
  Nanos analogFrom_ = 0;
  bool firstPacket_ = true;
  bool packetInPhase_ = false;
  Nanos lastPacketEnd_ = 0;
  Nanos lastLed_ = 0;
  Nanos lastBeep_ = 0;
  bool beeping_ = false;
  Nanos lastAirTime_ = 0;
  bool anyAir_ = false;
  std::uint64_t packets_ = 0;
  std::uint64_t phases_ = 0;
  std::uint64_t ledChanges_ = 0;
  std::uint64_t beeps_ = 0;
  std::vector<std::string> discontinuities_;
};

}  // namespace kit::soak
