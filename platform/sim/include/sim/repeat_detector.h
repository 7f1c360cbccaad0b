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
  // Records the state made of the firmware's `stack` and its `ram` at core cycle
  // `cycle`. If an earlier record equals it, returns the cycles from that record
  // to this one: the cycle's period.
  std::optional<std::uint64_t> record(std::span<const std::byte> stack, Regions ram, std::uint64_t cycle);

 private:
  // Enough for a loop that makes this many idle calls in one pass.
  static constexpr std::size_t kRecords = 16;

  // The RAM seldom changes between the idle calls of a loop: records share copies
  // of it, each held once, and keep their own copy of the stack alone. A record
  // whose RAM copy is the one the live RAM equals now differs from the state at
  // most in its stack.
  struct Record {
    std::uint64_t cycle = 0;
    std::size_t ram = 0;  // index in rams_
    std::vector<std::byte> stack;
  };

  // The RAM copy that `ram` equals, taking a new one (newCopy_) if none does.
  std::size_t ramCopyOf(Regions ram);

  std::array<Record, kRecords> records_;
  std::size_t used_ = 0;
  std::size_t next_ = 0;
  std::array<std::vector<std::byte>, kRecords> rams_;
  std::size_t ramsUsed_ = 0;
  std::size_t lastRam_ = 0;
  bool newCopy_ = false;
};

}  // namespace sim
