/*
 * Records what a timer puts on one pin as a run of adjoining spans, the last one still open.
 * listen() compares the pin's present frequency with that last span; it runs on the chip's timer
 * notifications and again before each query, so answers are up to date.
 */
#include "devices/piezo_listener.h"

#include <algorithm>

#include "devices/chip_names.h"
#include "vchip/timer.h"

namespace kit {

PiezoListener::PiezoListener(Chip& chip, Pin pin) : chip_(chip), pin_(pin) {
  // The opening silence means history_ is never empty, which each back() relies on.
  history_.push_back(ToneSpan{chip_.now(), std::nullopt, 0.0});
  chip_.onTimerOutputChange([this] { listen(); });
}

void PiezoListener::listen() {
  const ChannelOutput out = chip_.timerOutputOn(pin_);
  // A piezo sounds only while the wave switches; a steady level is silence.
  const double frequency = out.driven ? out.frequencyHz : 0.0;
  if (frequency == history_.back().frequencyHz) {
    return;
  }
  const Nanos now = chip_.now();
  // The old span is closed before the push, after which back() is the new one.
  history_.back().end = now;
  history_.push_back(ToneSpan{now, std::nullopt, frequency});
}

double PiezoListener::frequencyNow() {
  listen();
  return history_.back().frequencyHz;
}

const std::vector<ToneSpan>& PiezoListener::history() {
  listen();
  return history_;
}

std::vector<ToneSpan> PiezoListener::tonesBetween(Nanos from, Nanos until) {
  listen();
  std::vector<ToneSpan> tones;
  for (const ToneSpan& span : history_) {
    // An open span is taken to last until `until`. A tone from 100 to 300 asked for between 200
    // and 250 comes back as 200 to 250.
    const Nanos end = span.end.value_or(until);
    if (span.frequencyHz > 0.0 && end > from && span.begin < until) {
      tones.push_back(ToneSpan{std::max(span.begin, from), std::min(end, until), span.frequencyHz});
    }
  }
  return tones;
}

}  // namespace kit
