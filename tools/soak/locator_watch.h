// Follows what the kit's locator shows through a long run, from outside: every
// flash of its LED must follow a packet on the air, every packet it could hear must
// flash it, and the screen must show what a user expects. Shortly after a packet it
// shows the beacon's payload and a figure within the fading's reach of the level
// the path loss gives; once no packet has come for longer than the loss-of-signal
// timeout (the default 500 ms) and a little more, it shows no figure. Each look that
// does not hold within a frame's time is noted with its time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "radio/air_log.h"
#include "world/world.h"

namespace soak {

using vchip::Nanos;

class LocatorWatch {
 public:
  // `expectedDbm` gives the level a packet reaches the locator with now, fading aside.
  LocatorWatch(kit::World& world, std::function<double()> expectedDbm);
  LocatorWatch(const LocatorWatch&) = delete;
  LocatorWatch& operator=(const LocatorWatch&) = delete;
  ~LocatorWatch();

  // Called at the end of every quantum of the world.
  void onQuantum(Nanos now);
  // The packets on the air since the last call; call before the medium's log wraps.
  void takePackets(const kit::RadioMedium& medium);
  // Matches the flashes and packets taken so far, up to `until` less a flash's delay.
  void settle(Nanos until);

  [[nodiscard]] const std::vector<std::string>& discontinuities() const { return discontinuities_; }
  [[nodiscard]] std::uint64_t packets() const { return packets_; }
  [[nodiscard]] std::uint64_t flashes() const { return flashes_; }
  [[nodiscard]] std::uint64_t missed() const { return missed_; }
  [[nodiscard]] std::uint64_t looks() const { return looks_; }

 private:
  struct Look {
    Nanos deadline;
    bool signal;  // a packet was just shown: the payload and a figure, else no figure
    std::string payload;
  };
  void note(Nanos time, const std::string& what);
  [[nodiscard]] bool holds(const Look& look) const;

  kit::World& world_;
  std::function<double()> expectedDbm_;
  int ledWatch_;
  std::vector<Nanos> flashTimes_;  // LED rises not yet matched
  std::vector<Nanos> packetEnds_;  // frames on the air not yet matched
  Nanos lastPacketSeen_ = 0;       // of the air log, so each frame is taken once
  Nanos lastFlash_ = 0;
  std::optional<Look> pending_;
  Nanos nextLook_ = 0;
  std::vector<std::string> discontinuities_;
  std::uint64_t packets_ = 0;
  std::uint64_t flashes_ = 0;
  std::uint64_t missed_ = 0;
  std::uint64_t looks_ = 0;
};

}  // namespace soak
