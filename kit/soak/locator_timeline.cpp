/*
 * Checks a locator board from outside by comparing its display frames and LED changes with the
 * packets it received. take merges both kinds of event into one time order and hands them to
 * onFrame and onLed, which measure each against the latest entry in packets_. onFrame reduces a
 * picture to the state of its top right corner and checks timing only when that state changes. An
 * interval out of bounds is noted as text, and following goes on from the new event either way.
 */
#include "soak/locator_timeline.h"

#include <algorithm>

#include "boards/board_wiring.h"

namespace kit::soak {

namespace {

using wiring::locator::kDisplayChipSelect;
using wiring::locator::kLed;
constexpr std::size_t kFrameBytes = 1024;
constexpr std::size_t kScreenWidth = 128;
// The top right, where the strength or "NO SIG" stands: rows 0-15, columns 72-127.
constexpr std::size_t kCornerLeft = 72;
constexpr std::size_t kCornerPages = 2;
constexpr Nanos kBlink = milliseconds(250);
constexpr Nanos kLedFlash = milliseconds(50);
constexpr Nanos kTick = milliseconds(1);

// Each byte covers eight rows of one column, so the corner is 2 * 56 = 112 bytes. Page 1 starts at
// offset 128 + 72 = 200.
std::vector<std::uint8_t> cornerOf(const std::vector<std::uint8_t>& frame) {
  std::vector<std::uint8_t> corner;
  for (std::size_t page = 0; page < kCornerPages; ++page) {
    for (std::size_t x = kCornerLeft; x < kScreenWidth; ++x) {
      corner.push_back(frame.at((page * kScreenWidth) + x));
    }
  }
  return corner;
}

}  // namespace

void LocatorTimeline::startFrom(vchip::Mcu& chip) {
  startedAt_ = chip.now();
  chip.spi(2).clearTransactions();
  chip.gpio().clearHistory();
}

void LocatorTimeline::take(vchip::Mcu& chip) {
  struct Event {
    Nanos time;
    // Points into the chip's transaction list, so the events must be handled before that list is
    // cleared.
    const std::vector<std::uint8_t>* frame;  // null: an LED change
    bool level;
  };
  std::vector<Event> events;
  for (const vchip::SpiTransaction& transaction : chip.spi(2).transactions()) {
    // Transactions can outlast a clear, so the end time keeps a frame from being taken twice, and
    // the size test passes only full pictures.
    if (transaction.chipSelect == kDisplayChipSelect && transaction.end > std::max(lastFrame_, startedAt_) &&
        transaction.mosi.size() == kFrameBytes) {
      events.push_back(Event{transaction.end, &transaction.mosi, false});
    }
  }
  for (const PinChange& change : chip.gpio().history()) {
    if (change.pin == kLed) {
      events.push_back(Event{change.time, nullptr, change.level});
    }
  }
  // Frames were added first, so a stable sort puts a frame ahead of an LED change at the same
  // time.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
  for (const Event& event : events) {
    if (event.frame != nullptr) {
      onFrame(event.time, *event.frame);
    } else {
      onLed(event.level, event.time);
    }
  }
  // A frame still being sent stays for the next look, with those already taken.
  chip.spi(2).clearTransactions();
  chip.gpio().clearHistory();
}

// Needs packets_ in ascending order, since the last match wins. A packet ending exactly at `time`
// counts, and 0 means there was none.
Nanos LocatorTimeline::lastPacketBefore(Nanos time) const {
  Nanos last = 0;
  for (const Nanos end : packets_) {
    if (end <= time) {
      last = end;
    }
  }
  return last;
}

void LocatorTimeline::onFrame(Nanos time, const std::vector<std::uint8_t>& frame) {
  if (anyFrame_) {
    check(time - lastFrame_ <= bounds_.framesApart, time, "frames apart", time - lastFrame_);
  }
  anyFrame_ = true;
  lastFrame_ = time;
  ++frames_;
  // The front goes only once the packet after it is well past the timeout, so lastPacketBefore
  // still finds one. With a timeout of 5 s and packets at 1 s and 2 s, the first is dropped after
  // 8 s.
  while (packets_.size() > 1U && packets_[1] + bounds_.timeout + seconds(1) < time) {
    packets_.pop_front();
  }

  const std::vector<std::uint8_t> corner = cornerOf(frame);
  // Any corner that is neither blank nor the learned picture counts as a strength, so noSignal_
  // has to be learned before the first packet. While it is empty, it equals no corner.
  Corner now = Corner::Strength;
  if (std::all_of(corner.begin(), corner.end(), [](std::uint8_t byte) { return byte == 0U; })) {
    now = Corner::Blank;
  } else if (noSignal_.empty() && lastPacketBefore(time) == 0) {
    noSignal_ = corner;  // nothing was ever received: this is "NO SIG"
    now = Corner::NoSignal;
  } else if (corner == noSignal_) {
    now = Corner::NoSignal;
  }
  // A strength that merely changes its value is no change of state, and cornerSince_ keeps the
  // start of the run.
  if (now == corner_) {
    return;
  }
  const Nanos packet = lastPacketBefore(time);
  if (now == Corner::Strength) {
    check(packet != 0 && time - packet <= 2 * bounds_.framesApart, time, "strength shown after the packet",
          time - packet);
    // The next blink run has no measured start, so its length is not checked.
    blinkRunKnown_ = false;
  } else if (corner_ == Corner::Strength) {
    // The timeout: no frame shows the strength once it is over by a pass.
    const Nanos quiet = time - packet;
    check(quiet >= bounds_.timeout - kTick && quiet <= bounds_.timeout + 2 * bounds_.framesApart, time,
          "signal lost after", quiet);
    ++timeouts_;
    blinkRunKnown_ = false;
  } else {
    // Here the corner switched between blank and "NO SIG". A change is seen only when a frame is
    // drawn, so the run may be off by frame intervals: with frames 30 ms apart, 220 to 310 ms
    // passes.
    if (blinkRunKnown_) {
      const Nanos run = time - cornerSince_;
      check(run >= kBlink - bounds_.framesApart && run <= kBlink + 2 * bounds_.framesApart, time, "blink", run);
    }
    blinkRunKnown_ = true;
    ++blinks_;
  }
  corner_ = now;
  cornerSince_ = time;
}

void LocatorTimeline::onLed(bool level, Nanos time) {
  if (level) {
    const Nanos packet = lastPacketBefore(time);
    check(packet != 0 && time - packet <= 2 * bounds_.framesApart, time, "LED lit after the packet", time - packet);
    ledOnAt_ = time;
    ledOn_ = true;
    ++ledFlashes_;
  } else if (ledOn_) {
    // An LED that goes dark without having been seen to light is ignored, as its start is unknown.
    const Nanos on = time - ledOnAt_;
    check(on >= kLedFlash - kTick && on <= kLedFlash + 2 * bounds_.framesApart, time, "LED flash", on);
    ledOn_ = false;
  }
}

void LocatorTimeline::check(bool inBounds, Nanos time, const std::string& what, Nanos interval) {
  if (!inBounds) {
    // Both numbers are cut to whole units: an interval of 251500900 ns reads as 251500 us.
    discontinuities_.push_back(what + " " + std::to_string(interval / 1000U) + " us at " +
                               std::to_string(time / 1000000U) + " ms");
  }
}

}  // namespace kit::soak
