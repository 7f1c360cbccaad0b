#include "vchip/repeat_detector.h"

#include <algorithm>
#include <cstring>

namespace vchip {

namespace {

// The firmware's RAM and stack frames hold the address sanitizer's redzones, which
// these reads must pass over unchecked, through volatile words so that the loops
// do not turn into library calls the sanitizer would check. A region that starts
// on a word is read in words (its tail in bytes), and each takes whole words in a
// record, so that the record's words stay aligned too.
#if defined(__SANITIZE_ADDRESS__)
template <typename Visit>
__attribute__((no_sanitize("address"))) bool eachPiece(const std::byte* a, const std::byte* b, std::size_t count,
                                                       Visit visit) {
  std::size_t i = 0;
  if (reinterpret_cast<std::uintptr_t>(a) % sizeof(std::uint64_t) == 0U) {  // NOLINT
    const auto* x = reinterpret_cast<const volatile std::uint64_t*>(a);     // NOLINT
    const auto* y = reinterpret_cast<const volatile std::uint64_t*>(b);     // NOLINT
    for (; i + sizeof(std::uint64_t) <= count; i += sizeof(std::uint64_t)) {
      if (!visit(x[i / sizeof(std::uint64_t)], y[i / sizeof(std::uint64_t)])) {  // NOLINT
        return false;
      }
    }
  }
  const volatile std::byte* x = a;
  const volatile std::byte* y = b;
  for (; i < count; ++i) {
    if (!visit(x[i], y[i])) {  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
      return false;
    }
  }
  return true;
}

__attribute__((no_sanitize("address"))) bool sameBytes(const std::byte* record, const std::byte* live,
                                                       std::size_t count) {
  return eachPiece(live, record, count, [](auto x, auto y) { return x == y; });
}

__attribute__((no_sanitize("address"))) void copyBytes(std::byte* record, const std::byte* live, std::size_t count) {
  std::size_t i = 0;
  if (reinterpret_cast<std::uintptr_t>(live) % sizeof(std::uint64_t) == 0U) {  // NOLINT
    const auto* from = reinterpret_cast<const volatile std::uint64_t*>(live);  // NOLINT
    auto* to = reinterpret_cast<volatile std::uint64_t*>(record);              // NOLINT
    for (; i + sizeof(std::uint64_t) <= count; i += sizeof(std::uint64_t)) {
      to[i / sizeof(std::uint64_t)] = from[i / sizeof(std::uint64_t)];  // NOLINT
    }
  }
  const volatile std::byte* from = live;
  for (; i < count; ++i) {
    record[i] = from[i];  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  }
}
#else
bool sameBytes(const std::byte* record, const std::byte* live, std::size_t count) {
  return std::memcmp(record, live, count) == 0;
}

void copyBytes(std::byte* record, const std::byte* live, std::size_t count) { std::memcpy(record, live, count); }
#endif

// Bytes a region takes in a record: whole words.
std::size_t footprint(std::span<const std::byte> region) {
  return (region.size() + sizeof(std::uint64_t) - 1U) / sizeof(std::uint64_t) * sizeof(std::uint64_t);
}

std::size_t sizeOf(RepeatDetector::Regions regions) {
  std::size_t bytes = 0;
  for (const auto region : regions) {
    bytes += footprint(region);
  }
  return bytes;
}

bool holds(const std::vector<std::byte>& bytes, RepeatDetector::Regions regions) {
  if (bytes.size() != sizeOf(regions)) {
    return false;
  }
  const std::byte* at = bytes.data();
  for (const auto region : regions) {
    if (!sameBytes(at, region.data(), region.size())) {
      return false;
    }
    at += footprint(region);  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  }
  return true;
}

void take(std::vector<std::byte>& bytes, RepeatDetector::Regions regions) {
  bytes.resize(sizeOf(regions));
  std::byte* at = bytes.data();
  for (const auto region : regions) {
    copyBytes(at, region.data(), region.size());
    at += footprint(region);  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  }
}

}  // namespace

void RepeatDetector::restart() {
  used_ = 0;
  next_ = 0;
  sighted_ = 0;
  nextSighting_ = 0;
}

bool RepeatDetector::sightedBefore(Regions regions) {
  const std::span<const std::byte> first = regions.front();
  const std::size_t head = std::min(first.size(), kFrameBytes);
  for (std::size_t i = 0; i < sighted_; ++i) {
    const Sighting& s = sightings_.at(i);
    if (s.at == first.data() && s.bytes == first.size() && sameBytes(s.frame.data(), first.data(), head)) {
      return true;
    }
  }
  Sighting& slot = sightings_.at(nextSighting_);
  slot.at = first.data();
  slot.bytes = first.size();
  copyBytes(slot.frame.data(), first.data(), head);
  nextSighting_ = (nextSighting_ + 1) % kRecords;
  sighted_ = std::min(sighted_ + 1, kRecords);
  return false;
}

std::optional<RepeatDetector::Match> RepeatDetector::record(Regions regions, const Moment& moment) {
  for (std::size_t i = 0; i < used_; ++i) {
    if (holds(records_.at(i).bytes, regions)) {
      return Match{moment.cycle - records_.at(i).moment.cycle, records_.at(i).moment};
    }
  }
  if (used_ != 0U && !regions.empty() && !sightedBefore(regions)) {
    return std::nullopt;
  }
  Record& slot = records_.at(next_);
  slot.moment = moment;
  take(slot.bytes, regions);
  next_ = (next_ + 1) % kRecords;
  used_ = std::min(used_ + 1, kRecords);
  return std::nullopt;
}

void ContentVersion::look(Regions regions) {
  if (looked_ && holds(content_, regions)) {
    return;
  }
  take(content_, regions);
  ++version_;
  looked_ = true;
}

}  // namespace vchip
