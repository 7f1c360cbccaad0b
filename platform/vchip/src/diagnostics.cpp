/*
 * Collects messages in the order they are reported and lists them with times cut to whole
 * microseconds.
 */
#include "vchip/diagnostics.h"

namespace vchip {

void Diagnostics::report(Nanos time, std::string message) { entries_.push_back(Entry{time, std::move(message)}); }

std::string Diagnostics::text() const {
  std::string out;
  for (const Entry& entry : entries_) {
    out += std::to_string(entry.time / 1000U) + " us: " + entry.message + "\n";
  }
  return out;
}

}  // namespace vchip
