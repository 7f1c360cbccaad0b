#include "soak/beacon_timeline.h"

#include <algorithm>

#include "boards/board_wiring.h"

namespace kit::soak {

namespace {

constexpr Nanos kPhase = milliseconds(5000);
constexpr Nanos kPacketGap = milliseconds(50);  // from the end of one send to the next frame
constexpr Nanos kLedInterval = milliseconds(500);
constexpr Nanos kBeepOn = milliseconds(100);
constexpr Nanos kBeepPeriod = milliseconds(500);
// A soft timer counts whole ticks: an interval may end up to one tick early.
constexpr Nanos kTick = milliseconds(1);
// A send wakes the radio and fills its FIFO before the frame starts.
constexpr Nanos kWake = milliseconds(3);
using wiring::beacon::kAnalogData;
using wiring::beacon::kAnalogEnable;
using wiring::beacon::kBuzzer;
using wiring::beacon::kLed;

}  // namespace

void BeaconTimeline::startFrom(vchip::Mcu& chip, const RadioMedium& medium) {
  chip.gpio().clearHistory();
  if (!medium.airLog().empty()) {
    anyAir_ = true;
    lastAirTime_ = medium.airLog().back().time;
  }
  following_ = false;
  firstPacket_ = false;
}

bool BeaconTimeline::follows(Pin pin) {
  return pin == kAnalogEnable || pin == kAnalogData || pin == kLed || pin == kBuzzer;
}

void BeaconTimeline::take(vchip::Mcu& chip, const RadioMedium& medium) {
  std::vector<PinChange> changes;
  for (const vchip::PinChange& change : chip.gpio().history()) {
    if (follows(change.pin)) {
      changes.push_back(PinChange{change.time, change.pin, change.level});
    }
  }
  chip.gpio().clearHistory();
  take(changes, medium);
}

void BeaconTimeline::take(const std::vector<PinChange>& changes, const RadioMedium& medium) {
  // Pin changes and packets in one time order, as they happened.
  std::vector<std::pair<Nanos, Nanos>> frames;
  for (const AirLogEntry& entry : medium.airLog()) {
    if (!anyAir_ || entry.time > lastAirTime_) {
      frames.emplace_back(entry.time, entry.end);
    }
  }
  if (!frames.empty()) {
    anyAir_ = true;
    lastAirTime_ = frames.back().first;
  }
  std::size_t frame = 0;
  for (const PinChange& change : changes) {
    while (frame < frames.size() && frames[frame].first < change.time) {
      if (following_) {
        onPacket(frames[frame].first, frames[frame].second);
      }
      ++frame;
    }
    if (!following_) {
      // Picked up where a digital phase begins; the LED's and buzzer's next changes start their counts.
      if (change.pin == kAnalogData && !change.level) {
        following_ = true;
        digitalFrom_ = change.time;
        lastLed_ = change.time;
        ledChanges_ = 0;
        skipLedInterval_ = true;
      }
      continue;
    }
    if (change.pin == kAnalogEnable && change.level) {
      onArmed(change.time);
    } else if (change.pin == kAnalogData) {
      onAnalog(change.level, change.time);
    } else if (change.pin == kLed) {
      onLed(change.time);
    } else if (change.pin == kBuzzer) {
      onBuzzer(change.level, change.time);
    }
  }
  for (; following_ && frame < frames.size(); ++frame) {
    onPacket(frames[frame].first, frames[frame].second);
  }
}

void BeaconTimeline::onArmed(Nanos time) {
  armed_ = true;
  digitalFrom_ = time;
  lastLed_ = time;
}

void BeaconTimeline::onAnalog(bool level, Nanos time) {
  if (level) {
    check(time - digitalFrom_ >= kPhase - kTick && time - digitalFrom_ < kPhase + bounds_.oneSend, time,
          "digital phase", time - digitalFrom_);
    digitalFrom_ = 0;
    analogFrom_ = time;
  } else {
    check(time - analogFrom_ >= kPhase - kTick && time - analogFrom_ < kPhase + kTick, time, "analog phase",
          time - analogFrom_);
    digitalFrom_ = time;
    packetInPhase_ = false;
  }
  ++phases_;
}

void BeaconTimeline::onLed(Nanos time) {
  if (skipLedInterval_) {
    skipLedInterval_ = false;
  } else if (ledChanges_ > 0U || armed_) {
    check(time - lastLed_ >= kLedInterval - kTick && time - lastLed_ < kLedInterval + bounds_.oneSend, time,
          "LED interval", time - lastLed_);
  }
  lastLed_ = time;
  ++ledChanges_;
}

void BeaconTimeline::onBuzzer(bool level, Nanos time) {
  if (level) {
    // Lift-off joins the running cadence: only a beep after another one has a period to
    // check. Its on and off parts each count from their own switch, so each may be a send late.
    if (beeping_) {
      check(time - lastBeep_ >= kBeepPeriod - (2 * kTick) && time - lastBeep_ < kBeepPeriod + (2 * bounds_.oneSend),
            time, "beep period", time - lastBeep_);
    }
    beeping_ = true;
    lastBeep_ = time;
    ++beeps_;
  } else if (beeping_) {
    const Nanos on = time - lastBeep_;
    // A landing cuts a beep short; every other beep lasts its 100 ms.
    check(on < kBeepOn + bounds_.oneSend, time, "beep", on);
  }
}

void BeaconTimeline::onPacket(Nanos begin, Nanos end) {
  ++packets_;
  if (digitalFrom_ == 0 || end > digitalFrom_ + kPhase + bounds_.oneSend) {
    check(false, begin, "packet outside a digital phase", 0);
  } else if (packetInPhase_) {
    const Nanos gap = begin - lastPacketEnd_;
    check(gap >= kPacketGap - kTick && gap < kPacketGap + bounds_.packetSlack, begin, "packet spacing", gap);
  } else if (firstPacket_) {
    const Nanos wait = begin - digitalFrom_;
    check(wait >= kPacketGap - kTick && wait < kPacketGap + kWake, begin, "first packet", wait);
  } else {
    check(begin - digitalFrom_ < kWake + bounds_.oneSend, begin, "packet at a phase's start", begin - digitalFrom_);
  }
  firstPacket_ = false;
  packetInPhase_ = true;
  lastPacketEnd_ = end;
}

void BeaconTimeline::check(bool inBounds, Nanos time, const std::string& what, Nanos interval) {
  if (!inBounds) {
    discontinuities_.push_back(what + " of " + std::to_string(interval / 1000U) + " us at " +
                               std::to_string(time / 1000000U) + " ms");
  }
}

}  // namespace kit::soak
