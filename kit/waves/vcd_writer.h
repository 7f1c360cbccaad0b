// A Value Change Dump (IEEE 1364) of one-bit signals, as GTKWave, PulseView and
// sigrok read it: the declarations, each signal's level at the start, then every
// change at its time in nanoseconds.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "vchip/time.h"

namespace kit {

class VcdWriter {
 public:
  explicit VcdWriter(std::ostream& out) : out_(out) {}

  // A signal named `name` in the module `scope`; only before start().
  int declare(const std::string& scope, const std::string& name);
  // Ends the declarations; each signal starts low.
  void start();
  // `signal` takes `level` at `time`, no earlier than the last change written.
  void change(vchip::Nanos time, int signal, bool level);
  [[nodiscard]] std::size_t signals() const { return names_.size(); }

 private:
  struct Declared {
    std::string scope;
    std::string name;
    std::string code;
  };
  std::ostream& out_;
  std::vector<Declared> names_;
  std::vector<bool> levels_;
  bool started_ = false;
  bool anyChange_ = false;
  vchip::Nanos time_ = 0;
};

}  // namespace kit
