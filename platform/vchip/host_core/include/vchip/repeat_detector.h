// Finds a firmware state that comes back exactly. At each idle platform call the
// chip records the firmware's whole state: its RAM, and its stack from the call up,
// which holds the registers the call keeps and the return address (see
// firmware_frame.h). While nothing outside the firmware changes, a record equal to
// an earlier one, byte for byte, means the firmware runs in a cycle: from there it
// does the same again and again, each time in the same number of core cycles.
//
// One place of a loop is enough to find it, so after the first record a place is
// at first only sighted (its frame noted: the start of the first region, with the
// kept registers and the return address), and its whole state is copied only when
// the same frame comes again. A wait that polls at two places (a flag, then the
// time) then costs one copy of its state per record found, not two.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vchip {

class RepeatDetector {
 public:
  using Regions = std::span<const std::span<const std::byte>>;

  // When a record is taken: the core cycle, and what its owner needs to know of that
  // moment besides (the lengths of its logs).
  struct Moment {
    std::uint64_t cycle = 0;
    std::array<std::uint64_t, 3> logLengths{};
  };
  struct Match {
    std::uint64_t period = 0;  // in core cycles
    Moment recorded;           // the moment of the equal record
  };

  // Forgets every record, for a world that has changed.
  void restart();
  // Records the state made of `regions` at `moment`. If an earlier record equals it,
  // returns that record's moment and the cycles from it to this one: the period.
  std::optional<Match> record(Regions regions, const Moment& moment);

 private:
  // Enough for a loop that makes this many idle calls in one pass.
  static constexpr std::size_t kRecords = 16;
  // Bytes of the first region a sighting keeps: the frame the call left.
  static constexpr std::size_t kFrameBytes = 64;

  struct Record {
    Moment moment;
    std::vector<std::byte> bytes;
  };
  struct Sighting {
    const std::byte* at = nullptr;
    std::size_t bytes = 0;  // of the first region
    std::array<std::byte, kFrameBytes> frame{};
  };

  // Whether the frame `regions` start with was sighted since the last restart; notes it if not.
  bool sightedBefore(Regions regions);

  std::array<Record, kRecords> records_;
  std::size_t used_ = 0;
  std::size_t next_ = 0;
  std::array<Sighting, kRecords> sightings_;
  std::size_t sighted_ = 0;
  std::size_t nextSighting_ = 0;
};

// A version of some memory's content that moves only when the content is seen to
// differ from the last look: two equal versions mean the same bytes. Looked at
// only when a store may have run, so that a stretch without stores costs no
// comparison at all.
class ContentVersion {
 public:
  using Regions = RepeatDetector::Regions;

  // Compares `regions` with the content of the current version; a difference
  // (or the first look) makes them the next version.
  void look(Regions regions);
  [[nodiscard]] bool looked() const { return looked_; }
  // The version as bytes, to be part of a recorded state.
  [[nodiscard]] std::span<const std::byte> asBytes() const { return std::as_bytes(std::span(&version_, 1)); }

 private:
  std::vector<std::byte> content_;
  std::uint64_t version_ = 0;
  bool looked_ = false;
};

}  // namespace vchip
