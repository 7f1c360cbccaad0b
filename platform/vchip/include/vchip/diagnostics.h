// Faults the virtual chip notices in the firmware's use of it (a peripheral used
// with its clock off, too few flash wait states, an interrupt without a handler).
// A real chip would misbehave silently; tests assert that none were recorded.
#pragma once

#include <string>
#include <vector>

#include "vchip/time.h"

namespace vchip {

class Diagnostics {
 public:
  struct Entry {
    Nanos time;
    std::string message;
  };

  void report(Nanos time, std::string message);
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  [[nodiscard]] std::string text() const;  // one line per entry, for failure messages
  void clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace vchip
