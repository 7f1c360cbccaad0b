/*
 * Keeps a sliding window of recent frames and answers questions about it. transmit works out the
 * level at each joined radio once, stores the frame and trims old ones, while framesFor decides
 * lazily, at each receiver's own pace, what arrived and what was garbled, and updates the tallies.
 * Frame ids are consecutive and frames leave only from the front, so a frame sits in frames_ at
 * its id less firstFrame_. byBegin_ must hold exactly the stored frames, because overlap searches
 * go from it straight into frames_. Minus infinity stands for no signal throughout.
 */
#include "radio/radio_medium.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kit {

namespace {

// 0 dBm gives 1 mW, -30 dBm gives 0.001 mW, and minus infinity gives 0, so absent signals add
// nothing to a sum.
double milliwatts(double dbm) { return std::pow(10.0, dbm / 10.0); }

// Start of byte `index` of a frame whose bytes are spread evenly over its air time.
Nanos byteStart(const Emission& e, std::size_t index) {
  // An empty frame counts as one byte to avoid dividing by zero. An index equal to the count gives
  // the frame's end, so byte i spans byteStart(i) to byteStart(i + 1).
  const std::size_t count = e.bytes.empty() ? 1U : e.bytes.size();
  // Multiplying before dividing keeps rounding from piling up: three bytes over 1000 ns start at
  // 0, 333 and 666.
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
  // The id is the index in radios_, which is never shrunk, so ids stay valid after leave. Starting
  // decidedUpTo at nextFrame() keeps frames sent before the radio joined out of its tallies.
  radios_.push_back(Radio{std::move(name), position, true, nextFrame(), {}});
  return static_cast<RadioId>(radios_.size() - 1U);
}

// Only frames sent from now on miss this radio; levels already stored in earlier frames stay.
void RadioMedium::leave(RadioId radio) { radios_.at(radio).present = false; }

void RadioMedium::place(RadioId radio, Position position) { radios_.at(radio).position = position; }

double RadioMedium::meanLevelDbm(RadioId sender, RadioId receiver, double powerDbm, double carrierHz) const {
  const double distance = distanceM(positionOf(sender), positionOf(receiver));
  return powerDbm - pathLossDb(distance, carrierHz, pathLossExponent_);
}

FrameId RadioMedium::transmit(RadioId sender, Emission emission) {
  // Checked before anything changes, so a rejected emission leaves the medium as it was.
  if (emission.end < emission.begin) {
    throw std::invalid_argument("a frame cannot end before it begins");
  }
  forgetBefore(emission.begin);
  Frame frame;
  frame.id = nextFrame();
  frame.sender = sender;
  frame.levelDbm.reserve(radios_.size());
  for (const Radio& radio : radios_) {
    // Each pass appends exactly one level, so the size so far is the id of the radio being
    // visited, and levelDbm can be indexed by RadioId.
    const auto r = static_cast<RadioId>(frame.levelDbm.size());
    if (r == sender || !radio.present) {
      frame.levelDbm.push_back(-std::numeric_limits<double>::infinity());
      continue;
    }
    // Levels are settled here, so moving a radio later does not change frames already sent.
    const double fading = fadingSpreadDb_ * draw_.normal(frame.id, r);
    frame.levelDbm.push_back(meanLevelDbm(sender, r, emission.powerDbm, emission.signal.carrierHz) + fading);
  }
  if (airLog_.size() == kAirLogCapacity) {
    airLog_.pop_front();
  }
  // The log entry, the index and the longest air time all read the emission, so they must come
  // before it is moved into the frame.
  airLog_.push_back(AirLogEntry{emission.begin, emission.end, nameOf(sender), emission.payload, {}});
  byBegin_.emplace(emission.begin, frame.id);
  // This only grows. Forgetting or cutting a long frame leaves it too large at worst, which widens
  // the search in forFramesOverlapping but loses no frame.
  longestFrame_ = std::max(longestFrame_, emission.end - emission.begin);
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
  // Log entries carry no frame id, so the entry is matched by start, end and sender name, newest
  // first. This has to happen before e.end is changed below.
  const auto logged = std::find_if(airLog_.rbegin(), airLog_.rend(), [&](const AirLogEntry& entry) {
    return entry.time == e.begin && entry.end == e.end && entry.sender == nameOf(cut.sender);
  });
  // A stop before the start leaves a frame of zero length with no bytes. The begin time stays, so
  // the key in byBegin_ remains valid.
  at = std::max(at, e.begin);
  // Only bytes sent in full remain: 10 bytes over 1000 ns, cut at 250 ns, leave 10 * 250 / 1000 =
  // 2. The lower limit of 1 avoids dividing by zero.
  const std::size_t sent = e.bytes.size() * (at - e.begin) / std::max<Nanos>(e.end - e.begin, 1U);
  e.bytes.resize(sent);
  e.end = at;
  if (logged != airLog_.rend()) {
    logged->end = at;
  }
}

void RadioMedium::forgetBefore(Nanos time) {
  // Early in a run, the subtraction below would go below time zero.
  if (time < kRetention) {
    return;
  }
  const Nanos horizon = time - kRetention;
  // Stops at the first frame that is still recent, even if later ones ended earlier, so the ids in
  // frames_ stay without gaps. Each pop is matched by ++firstFrame_, which leaves nextFrame()
  // unchanged.
  while (!frames_.empty() && frames_.front().emission.end < horizon) {
    byBegin_.erase({frames_.front().emission.begin, frames_.front().id});
    frames_.pop_front();
    ++firstFrame_;
  }
  std::erase_if(jamming_, [horizon](const Jamming& j) { return j.until < horizon; });
}

double RadioMedium::levelAt(const Frame& frame, RadioId receiver) const {
  // A radio that joined after the frame was sent has no entry in it and hears nothing.
  return receiver < frame.levelDbm.size() ? frame.levelDbm.at(receiver) : -std::numeric_limits<double>::infinity();
}

const RadioMedium::Frame* RadioMedium::frameWithId(FrameId id) const {
  return id >= firstFrame_ && id < nextFrame() ? &frames_.at(id - firstFrame_) : nullptr;
}

template <typename Visit>
void RadioMedium::forFramesOverlapping(Nanos from, Nanos until, Visit visit) const {
  // No frame lasts longer than longestFrame_, so one that began before this point is over by
  // `from`. With from at 1000 and a longest frame of 200, the search starts at 800.
  const Nanos earliest = from > longestFrame_ ? from - longestFrame_ : 0;
  std::vector<const Frame*> overlapping;
  for (auto it = byBegin_.lower_bound({earliest, 0}); it != byBegin_.end() && it->first < until; ++it) {
    const Frame& frame = frames_.at(it->second - firstFrame_);
    if (from < frame.emission.end) {
      overlapping.push_back(&frame);
    }
  }
  // Sums over them come out the same, to the last bit, whatever order they began in.
  std::sort(overlapping.begin(), overlapping.end(), [](const Frame* a, const Frame* b) { return a->id < b->id; });
  for (const Frame* frame : overlapping) {
    visit(*frame);
  }
}

bool RadioMedium::inBand(const Signal& signal, const Tuning& tuning) {
  return std::abs(signal.carrierHz - tuning.carrierHz) <= tuning.bandwidthHz;
}

bool RadioMedium::demodulates(const Signal& signal, const Tuning& tuning) {
  // A receiver with no bit rate set matches nothing, which also protects the division below.
  if (signal.modulation != tuning.modulation || tuning.bitRate <= 0.0) {
    return false;
  }
  // The margin comes from the sender's deviation: 50 kHz allows an offset of 25 kHz, and zero
  // deviation needs an exact match.
  const bool carrierClose =
      std::abs(signal.carrierHz - tuning.carrierHz) <= kCarrierToleranceOfDeviation * signal.deviationHz;
  const bool bitRateClose = std::abs((signal.bitRate / tuning.bitRate) - 1.0) <= kBitRateTolerance;
  return carrierClose && bitRateClose && inBand(signal, tuning);
}

double RadioMedium::interferenceDbm(const Frame& wanted, RadioId receiver, const Tuning& tuning, Nanos from,
                                    Nanos until) const {
  double strongest = -std::numeric_limits<double>::infinity();
  forFramesOverlapping(from, until, [&](const Frame& other) {
    if (other.id != wanted.id && other.sender != receiver && inBand(other.emission.signal, tuning)) {
      strongest = std::max(strongest, levelAt(other, receiver));
    }
  });
  return strongest;
}

double RadioMedium::jammingDbm(Nanos from, Nanos until) const {
  double strongest = -std::numeric_limits<double>::infinity();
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
  // A frame at -60 dBm withstands anything up to and including -66 dBm.
  const double survives = r.levelDbm - kCaptureMarginDb;
  if (std::max(interferenceDbm(frame, receiver, tuning, e.begin, e.end), jammingDbm(e.begin, e.end)) <= survives) {
    return r;  // the usual case: nothing on the air came close
  }
  // Something came too close somewhere in the frame, so each byte is tested against its own slice
  // of time and only those hit are changed.
  for (std::size_t i = 0; i < r.bytes.size(); ++i) {
    const bool collided = interferenceDbm(frame, receiver, tuning, byteStart(e, i), byteStart(e, i + 1U)) > survives;
    const bool jammed = jammingDbm(byteStart(e, i), byteStart(e, i + 1U)) > survives;
    if (collided || jammed) {
      constexpr std::uint64_t kNonZeroBytes = 255;
      // The mask runs from 1 to 255 and is never 0, so a hit byte always changes. It is keyed by
      // frame, receiver and byte, so asking again gives the same garbled bytes.
      r.bytes.at(i) ^= static_cast<std::uint8_t>(1U + (draw_.bits(frame.id, receiver, i) % kNonZeroBytes));
    }
    r.collided = r.collided || collided;
    r.jammed = r.jammed || jammed;
  }
  r.jammed = r.jammed && !r.collided;
  return r;
}

Heard RadioMedium::framesFor(RadioId receiver, const Tuning& tuning, FrameId first, Nanos until) {
  Heard heard{{}, std::max(first, firstFrame_)};
  for (; heard.next < nextFrame(); ++heard.next) {
    const Frame& frame = frames_.at(heard.next - firstFrame_);
    const Emission& e = frame.emission;
    // Tested before the end time, so a running frame that this receiver could not decode does not
    // hold up those behind it.
    if (frame.sender == receiver || !demodulates(e.signal, tuning) ||
        levelAt(frame, receiver) < tuning.sensitivityDbm) {
      continue;  // never anything for this receiver
    }
    if (e.end > until) {
      // heard.next stays on this frame, so a caller that passes it back resumes here. Later frames
      // wait too, even if they are already over.
      break;  // decided once it is over
    }
    heard.frames.push_back(receive(frame, receiver, tuning));
    Radio& listener = radios_.at(receiver);
    // Asking again from an earlier id returns the frames again but does not count them twice.
    if (frame.id >= listener.decidedUpTo) {
      listener.decidedUpTo = frame.id + 1;
      LinkTally& tally = tallyOf(frame.sender, receiver);
      ++tally.heard;
      tally.collided += heard.frames.back().collided ? 1U : 0U;
      tally.jammed += heard.frames.back().jammed ? 1U : 0U;
    }
  }
  return heard;
}

LinkTally& RadioMedium::tallyOf(RadioId sender, RadioId receiver) {
  std::vector<LinkTally>& tallies = radios_.at(receiver).tallies;
  if (tallies.size() <= sender) {
    // Growing may move the tallies, so a reference from an earlier call for the same receiver must
    // not be kept.
    tallies.resize(sender + 1U);
  }
  return tallies[sender];
}

LinkTally RadioMedium::tally(RadioId sender, RadioId receiver) const {
  const std::vector<LinkTally>& tallies = radios_.at(receiver).tallies;
  return sender < tallies.size() ? tallies[sender] : LinkTally{};
}

void RadioMedium::noteTaken(FrameId frame, RadioId receiver) {
  const Frame* taken = frameWithId(frame);
  if (taken == nullptr) {
    return;
  }
  ++tallyOf(taken->sender, receiver).taken;
  // transmit adds one log entry per frame, so ids and log positions run in step. With nextFrame()
  // at 70000 and 65536 entries, the oldest logged id is 4464, and frame 5000 is at index 536.
  const FrameId logged = nextFrame() - airLog_.size();  // the air log holds the newest frames
  if (frame >= logged) {
    airLog_.at(frame - logged).takenBy.push_back(nameOf(receiver));
  }
}

double RadioMedium::channelPowerMw(RadioId receiver, const Tuning& tuning, Nanos time) const {
  double total = 0.0;
  // One nanosecond wide, so it selects the frames on the air at exactly `time`. Powers add up in
  // milliwatts, not in dBm: two signals at -60 dBm give 0.000002 mW.
  forFramesOverlapping(time, time + 1, [&](const Frame& frame) {
    if (frame.sender != receiver && inBand(frame.emission.signal, tuning)) {
      total += milliwatts(levelAt(frame, receiver));
    }
  });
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
    // Only open-ended jamming is stopped; a span given a fixed end by jam keeps it.
    if (j.until == kForever) {
      j.until = std::max(at, j.from);
    }
  }
}

}  // namespace kit
