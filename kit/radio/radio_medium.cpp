#include "radio/radio_medium.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kit {

namespace {

double milliwatts(double dbm) { return std::pow(10.0, dbm / 10.0); }

// Start of byte `index` of a frame whose bytes are spread evenly over its air time.
Nanos byteStart(const Emission& e, std::size_t index) {
  const std::size_t count = e.bytes.empty() ? 1U : e.bytes.size();
  return e.begin + ((e.end - e.begin) * index / count);
}

}  // namespace

double distanceM(Position a, Position b) {
  const double dx = a.xM - b.xM;
  const double dy = a.yM - b.yM;
  const double dz = a.zM - b.zM;
  return std::sqrt((dx * dx) + (dy * dy) + (dz * dz));
}

RadioId RadioMedium::join(std::string name, Position position) {
  radios_.push_back(Radio{std::move(name), position, true});
  return static_cast<RadioId>(radios_.size() - 1U);
}

void RadioMedium::leave(RadioId radio) { radios_.at(radio).present = false; }

void RadioMedium::place(RadioId radio, Position position) { radios_.at(radio).position = position; }

double RadioMedium::meanLevelDbm(RadioId sender, RadioId receiver, double powerDbm, double carrierHz) const {
  const double distance = distanceM(positionOf(sender), positionOf(receiver));
  return powerDbm - pathLossDb(distance, carrierHz, pathLossExponent_);
}

FrameId RadioMedium::transmit(RadioId sender, Emission emission) {
  if (emission.end < emission.begin) {
    throw std::invalid_argument("a frame cannot end before it begins");
  }
  forgetBefore(emission.begin);
  Frame frame;
  frame.id = nextFrame();
  frame.sender = sender;
  frame.levelDbm.reserve(radios_.size());
  for (const Radio& radio : radios_) {
    const auto r = static_cast<RadioId>(frame.levelDbm.size());
    if (r == sender || !radio.present) {
      frame.levelDbm.push_back(-std::numeric_limits<double>::infinity());
      continue;
    }
    const double fading = fadingSpreadDb_ * draw_.normal(frame.id, r);
    frame.levelDbm.push_back(meanLevelDbm(sender, r, emission.powerDbm, emission.signal.carrierHz) + fading);
  }
  if (airLog_.size() == kAirLogCapacity) {
    airLog_.pop_front();
  }
  airLog_.push_back(AirLogEntry{emission.begin, emission.end, nameOf(sender), emission.payload});
  frame.emission = std::move(emission);
  frames_.push_back(std::move(frame));
  return frames_.back().id;
}

void RadioMedium::cutShort(FrameId frame, Nanos at) {
  if (frame < firstFrame_ || frame >= nextFrame()) {
    return;
  }
  Frame& cut = frames_.at(frame - firstFrame_);
  Emission& e = cut.emission;
  if (at >= e.end) {
    return;
  }
  const auto logged = std::find_if(airLog_.rbegin(), airLog_.rend(), [&](const AirLogEntry& entry) {
    return entry.time == e.begin && entry.end == e.end && entry.sender == nameOf(cut.sender);
  });
  at = std::max(at, e.begin);
  const std::size_t sent = e.bytes.size() * (at - e.begin) / std::max<Nanos>(e.end - e.begin, 1U);
  e.bytes.resize(sent);
  e.end = at;
  if (logged != airLog_.rend()) {
    logged->end = at;
  }
}

void RadioMedium::forgetBefore(Nanos time) {
  if (time < kRetention) {
    return;
  }
  const Nanos horizon = time - kRetention;
  while (!frames_.empty() && frames_.front().emission.end < horizon) {
    frames_.pop_front();
    ++firstFrame_;
  }
  std::erase_if(jamming_, [horizon](const Jamming& j) { return j.until < horizon; });
}

double RadioMedium::levelAt(const Frame& frame, RadioId receiver) const {
  return receiver < frame.levelDbm.size() ? frame.levelDbm.at(receiver) : -std::numeric_limits<double>::infinity();
}

bool RadioMedium::inBand(const Signal& signal, const Tuning& tuning) {
  return std::abs(signal.carrierHz - tuning.carrierHz) <= tuning.bandwidthHz;
}

bool RadioMedium::demodulates(const Signal& signal, const Tuning& tuning) {
  if (signal.modulation != tuning.modulation || tuning.bitRate <= 0.0) {
    return false;
  }
  const bool carrierClose =
      std::abs(signal.carrierHz - tuning.carrierHz) <= kCarrierToleranceOfDeviation * signal.deviationHz;
  const bool bitRateClose = std::abs((signal.bitRate / tuning.bitRate) - 1.0) <= kBitRateTolerance;
  return carrierClose && bitRateClose && inBand(signal, tuning);
}

double RadioMedium::interferenceDbm(const Frame& wanted, RadioId receiver, const Tuning& tuning, Nanos from,
                                    Nanos until) const {
  double strongest = -std::numeric_limits<double>::infinity();
  for (const Frame& other : frames_) {
    const Emission& e = other.emission;
    if (other.id != wanted.id && other.sender != receiver && e.begin < until && from < e.end &&
        inBand(e.signal, tuning)) {
      strongest = std::max(strongest, levelAt(other, receiver));
    }
  }
  for (const Jamming& j : jamming_) {
    if (j.from < until && from < j.until) {
      strongest = std::max(strongest, j.levelDbm);
    }
  }
  return strongest;
}

Reception RadioMedium::receive(const Frame& frame, RadioId receiver, const Tuning& tuning) const {
  const Emission& e = frame.emission;
  Reception r{frame.id, e.begin, e.end, levelAt(frame, receiver), e.bytes};
  if (interferenceDbm(frame, receiver, tuning, e.begin, e.end) <= r.levelDbm - kCaptureMarginDb) {
    return r;  // the usual case: nothing on the air came close
  }
  for (std::size_t i = 0; i < r.bytes.size(); ++i) {
    const double interference = interferenceDbm(frame, receiver, tuning, byteStart(e, i), byteStart(e, i + 1U));
    if (interference > r.levelDbm - kCaptureMarginDb) {
      constexpr std::uint64_t kNonZeroBytes = 255;
      r.bytes.at(i) ^= static_cast<std::uint8_t>(1U + (draw_.bits(frame.id, receiver, i) % kNonZeroBytes));
    }
  }
  return r;
}

Heard RadioMedium::framesFor(RadioId receiver, const Tuning& tuning, FrameId first, Nanos until) const {
  Heard heard{{}, std::max(first, firstFrame_)};
  for (; heard.next < nextFrame(); ++heard.next) {
    const Frame& frame = frames_.at(heard.next - firstFrame_);
    const Emission& e = frame.emission;
    if (frame.sender == receiver || !demodulates(e.signal, tuning) ||
        levelAt(frame, receiver) < tuning.sensitivityDbm) {
      continue;  // never anything for this receiver
    }
    if (e.end > until) {
      break;  // decided once it is over
    }
    heard.frames.push_back(receive(frame, receiver, tuning));
  }
  return heard;
}

double RadioMedium::channelPowerMw(RadioId receiver, const Tuning& tuning, Nanos time) const {
  double total = 0.0;
  for (const Frame& frame : frames_) {
    const Emission& e = frame.emission;
    if (frame.sender != receiver && e.begin <= time && time < e.end && inBand(e.signal, tuning)) {
      total += milliwatts(levelAt(frame, receiver));
    }
  }
  for (const Jamming& j : jamming_) {
    if (j.from <= time && time < j.until) {
      total += milliwatts(j.levelDbm);
    }
  }
  return total;
}

void RadioMedium::jam(Nanos from, Nanos until, double levelDbm) { jamming_.push_back(Jamming{from, until, levelDbm}); }

void RadioMedium::stopJamming(Nanos at) {
  for (Jamming& j : jamming_) {
    if (j.until == kForever) {
      j.until = std::max(at, j.from);
    }
  }
}

}  // namespace kit
