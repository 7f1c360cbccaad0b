// The air between the kit's radios. Transmitters put frames on it with their
// times; a receiver asks, at its own pace, which frames it could demodulate and
// how strong its channel is at a moment. The medium holds no chip: every radio
// brings its own time, so boards that each run their own virtual chip can share
// it as long as they are kept within a fraction of a frame of each other.
//
// A frame reaches a receiver with the sender's power less the path loss over the
// distance between them, plus a fading draw fixed per frame and receiver. It can
// be demodulated when modulation, carrier and bit rate match the receiver's tuning
// and its level is at or above the receiver's sensitivity. Bytes sent while
// another frame or a jammer was less than the capture margin below it come out
// garbled.
//
// The medium keeps its own account of every frame a receiver decided: whether it
// reached the receiver at all, came out garbled by another frame or by the jammer,
// and whether the receiver's packet engine took it.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devices/chip_names.h"
#include "radio/air_log.h"
#include "radio/path_loss.h"
#include "radio/seeded_draw.h"
#include "vchip/time.h"

namespace kit {

using RadioId = std::uint32_t;
using FrameId = std::uint64_t;

struct Position {
  double xM = 0.0;
  double yM = 0.0;
  double zM = 0.0;
};

double distanceM(Position a, Position b);

enum class Modulation : std::uint8_t { Fsk, Ook };

// What a demodulator must match in a transmitted signal.
struct Signal {
  double carrierHz = 0.0;
  double bitRate = 0.0;
  double deviationHz = 0.0;
  Modulation modulation = Modulation::Fsk;
};

// What a receiver is tuned to, and the weakest signal it can demodulate.
struct Tuning {
  double carrierHz = 0.0;
  double bitRate = 0.0;
  double bandwidthHz = 0.0;  // single side: signals within this offset reach the channel
  Modulation modulation = Modulation::Fsk;
  double sensitivityDbm = 0.0;
};

// A frame as its sender puts it on the air.
struct Emission {
  Nanos begin = 0;
  Nanos end = 0;
  Signal signal;
  double powerDbm = 0.0;
  std::vector<std::uint8_t> bytes;    // on the air in order, evenly over begin to end
  std::vector<std::uint8_t> payload;  // what the sender's firmware handed over, for the air log
};

// A frame as one receiver's demodulator delivers it.
struct Reception {
  FrameId frame = 0;
  Nanos begin = 0;
  Nanos end = 0;
  double levelDbm = 0.0;            // at this receiver, fading included
  std::vector<std::uint8_t> bytes;  // bytes under interference come out garbled
  bool collided = false;            // another frame garbled some of them
  bool jammed = false;              // the jammer did, and no frame
};

// What became of the frames from one sender at one receiver.
struct LinkTally {
  std::uint64_t heard = 0;     // decided there: in its tuning, at or above its sensitivity
  std::uint64_t collided = 0;  // of those, with bytes garbled by another frame on the air
  std::uint64_t jammed = 0;    // with bytes garbled by the jammer alone
  std::uint64_t taken = 0;     // packets the receiver's packet engine took from them
};

// Frames for one receiver, and where its next question starts.
struct Heard {
  std::vector<Reception> frames;
  FrameId next = 0;
};

class RadioMedium {
 public:
  // A frame survives interference at least this much weaker than itself.
  static constexpr double kCaptureMarginDb = 6.0;
  // The bit synchroniser follows a sender whose bit rate is off by up to this fraction.
  static constexpr double kBitRateTolerance = 0.02;
  // The discriminator decodes a carrier off by up to this fraction of the deviation.
  static constexpr double kCarrierToleranceOfDeviation = 0.5;
  // Frames and jamming that ended this long before the newest frame are forgotten:
  // a receiver that looks at its radio less often than this misses them.
  static constexpr Nanos kRetention = seconds(10);
  static constexpr std::size_t kAirLogCapacity = 1U << 16U;
  static constexpr Nanos kForever = std::numeric_limits<Nanos>::max();
  // Standard deviation of the fading: readings jitter by 7 to 8 dB peak to peak.
  static constexpr double kDefaultFadingSpreadDb = 2.0;

  explicit RadioMedium(std::uint64_t seed = 1) : draw_(seed) {}

  RadioId join(std::string name, Position position = {});
  void leave(RadioId radio);
  void place(RadioId radio, Position position);
  [[nodiscard]] Position positionOf(RadioId radio) const { return radios_.at(radio).position; }
  [[nodiscard]] const std::string& nameOf(RadioId radio) const { return radios_.at(radio).name; }

  void setPathLossExponent(double exponent) { pathLossExponent_ = exponent; }
  void setFadingSpreadDb(double spreadDb) { fadingSpreadDb_ = spreadDb; }
  // The level a frame from `sender` reaches `receiver` with now, fading aside.
  [[nodiscard]] double meanLevelDbm(RadioId sender, RadioId receiver, double powerDbm, double carrierHz) const;

  FrameId transmit(RadioId sender, Emission emission);
  // The sender left transmit mode at `at`: the frame stops there.
  void cutShort(FrameId frame, Nanos at);
  // The id the next frame will get; a receiver that starts listening begins there.
  [[nodiscard]] FrameId nextFrame() const { return firstFrame_ + frames_.size(); }

  // Frames from `first` on that `receiver` can demodulate, in the order they went on
  // the air, up to the first one still on the air at `until`: a frame is decided
  // once it is over, and counted in the receiver's tallies the first time.
  [[nodiscard]] Heard framesFor(RadioId receiver, const Tuning& tuning, FrameId first, Nanos until);
  // The receiver's packet engine took the packet in `frame`.
  void noteTaken(FrameId frame, RadioId receiver);
  [[nodiscard]] LinkTally tally(RadioId sender, RadioId receiver) const;
  // Power in the receiver's channel at `time` in milliwatts, its own noise not included.
  [[nodiscard]] double channelPowerMw(RadioId receiver, const Tuning& tuning, Nanos time) const;

  // A wideband jammer that every receiver hears at `levelDbm`.
  void jam(Nanos from, Nanos until, double levelDbm);
  void startJamming(Nanos from, double levelDbm) { jam(from, kForever, levelDbm); }
  void stopJamming(Nanos at);

  [[nodiscard]] const std::deque<AirLogEntry>& airLog() const { return airLog_; }

 private:
  struct Radio {
    std::string name;
    Position position;
    bool present = true;
    FrameId decidedUpTo = 0;         // frames before this one are in its tallies
    std::vector<LinkTally> tallies;  // by sender
  };
  struct Frame {
    FrameId id = 0;
    RadioId sender = 0;
    Emission emission;
    std::vector<double> levelDbm;  // at each radio that was present when it was sent
  };
  struct Jamming {
    Nanos from = 0;
    Nanos until = 0;
    double levelDbm = 0.0;
  };

  [[nodiscard]] double levelAt(const Frame& frame, RadioId receiver) const;
  [[nodiscard]] const Frame* frameWithId(FrameId id) const;
  [[nodiscard]] LinkTally& tallyOf(RadioId sender, RadioId receiver);
  // Calls `visit` for each frame on the air at some moment of [from, until), in id order.
  template <typename Visit>
  void forFramesOverlapping(Nanos from, Nanos until, Visit visit) const;
  [[nodiscard]] static bool inBand(const Signal& signal, const Tuning& tuning);
  [[nodiscard]] static bool demodulates(const Signal& signal, const Tuning& tuning);
  // The strongest other frame in the receiver's channel between `from` and `until`.
  [[nodiscard]] double interferenceDbm(const Frame& wanted, RadioId receiver, const Tuning& tuning, Nanos from,
                                       Nanos until) const;
  [[nodiscard]] double jammingDbm(Nanos from, Nanos until) const;
  [[nodiscard]] Reception receive(const Frame& frame, RadioId receiver, const Tuning& tuning) const;
  void forgetBefore(Nanos time);

  SeededDraw draw_;
  double pathLossExponent_ = kNearGroundExponent;
  double fadingSpreadDb_ = kDefaultFadingSpreadDb;
  std::vector<Radio> radios_;
  std::deque<Frame> frames_;
  FrameId firstFrame_ = 0;  // id of frames_.front()
  // The frames by their start, and the longest one's air time: a question about a
  // stretch of time looks only at frames that began within that much before it.
  std::set<std::pair<Nanos, FrameId>> byBegin_;
  Nanos longestFrame_ = 0;
  std::vector<Jamming> jamming_;
  std::deque<AirLogEntry> airLog_;
};

}  // namespace kit
