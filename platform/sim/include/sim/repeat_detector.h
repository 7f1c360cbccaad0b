// Finds a firmware state that comes back exactly. At each idle platform call the
// chip records the firmware's whole state: its RAM, and its stack from the call up,
// which holds the registers the call keeps and the return address (see
// firmware_frame.h). While nothing outside the firmware changes, a record equal to
// an earlier one, byte for byte, means the firmware runs in a cycle: from there it
// does the same again and again, each time in the same number of core cycles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim {

class RepeatDetector {
 public:
  using Regions = std::span<const std::span<const std::byte>>;

  // Forgets every record, for a world that has changed.
  void restart();
  // Records the state made of `regions` at core cycle `cycle`. If an earlier record
  // equals it, returns the cycles from that record to this one: the cycle's period.
  std::optional<std::uint64_t> record(Regions regions, std::uint64_t cycle);

 private:
  // Enough for a loop that makes this many idle calls in one pass.
  static constexpr std::size_t kRecords = 16;

  struct Record {
    std::uint64_t cycle = 0;
    std::vector<std::byte> bytes;
  };

  std::array<Record, kRecords> records_;
  std::size_t used_ = 0;
  std::size_t next_ = 0;
};

}  // namespace sim
