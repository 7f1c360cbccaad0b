/*
 * Keeps the latest states as flat byte copies in a ring and compares each new state with all of
 * them before storing it. The sanitizer build swaps the library's compare and copy for plain
 * loops.
 */
#include "sim/repeat_detector.h"

#include <cstring>

namespace sim {

namespace {

// The firmware's RAM and stack frames hold the address sanitizer's redzones, which
// these reads must pass over unchecked, and byte by byte, so that the loops do not
// turn into library calls the sanitizer would check.
#if defined(__SANITIZE_ADDRESS__)
__attribute__((no_sanitize("address"))) bool sameBytes(const std::byte* a, const std::byte* b, std::size_t count) {
  // The volatile reads keep the compiler from folding the loop into a memcmp call.
  const volatile std::byte* x = a;
  const volatile std::byte* y = b;
  for (std::size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) {  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
      return false;
    }
  }
  return true;
}

__attribute__((no_sanitize("address"))) void copyBytes(std::byte* to, const std::byte* from, std::size_t count) {
  const volatile std::byte* source = from;
  for (std::size_t i = 0; i < count; ++i) {
    to[i] = source[i];  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  }
}
#else
bool sameBytes(const std::byte* a, const std::byte* b, std::size_t count) { return std::memcmp(a, b, count) == 0; }

void copyBytes(std::byte* to, const std::byte* from, std::size_t count) { std::memcpy(to, from, count); }
#endif

std::size_t sizeOf(RepeatDetector::Regions regions) {
  std::size_t bytes = 0;
  for (const auto region : regions) {
    bytes += region.size();
  }
  return bytes;
}

bool holds(const std::vector<std::byte>& bytes, RepeatDetector::Regions regions) {
  // Comparing sizes first keeps the reads below inside the record; a stack of another depth
  // already fails here.
  if (bytes.size() != sizeOf(regions)) {
    return false;
  }
  const std::byte* at = bytes.data();
  for (const auto region : regions) {
    if (!sameBytes(at, region.data(), region.size())) {
      return false;
    }
    at += region.size();  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  }
  return true;
}

}  // namespace

void RepeatDetector::restart() {
  // Only the counters are reset; the old buffers stay allocated for reuse.
  used_ = 0;
  next_ = 0;
}

std::optional<std::uint64_t> RepeatDetector::record(Regions regions, std::uint64_t cycle) {
  for (std::size_t i = 0; i < used_; ++i) {
    if (holds(records_.at(i).bytes, regions)) {
      // A match stores nothing, so later ones measure from the same record: a state stored at
      // cycle 1000 gives 500 at 1500 and 1000 at 2000.
      return cycle - records_.at(i).cycle;
    }
  }
  Record& slot = records_.at(next_);
  slot.cycle = cycle;
  slot.bytes.resize(sizeOf(regions));
  std::byte* at = slot.bytes.data();
  for (const auto region : regions) {
    copyBytes(at, region.data(), region.size());
    at += region.size();  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  }
  // With all 16 slots filled, the next state overwrites the oldest, and used_ stays at 16.
  next_ = (next_ + 1) % kRecords;
  used_ = std::min(used_ + 1, kRecords);
  return std::nullopt;
}

}  // namespace sim
