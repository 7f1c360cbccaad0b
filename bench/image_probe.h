// Figures of a chip image on the emulated core, taken between two places in its
// code as a debugger's breakpoints find them: instructions, awake core cycles and
// virtual time, summed over many passes.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "emu/emulated_chip.h"

namespace bench {

struct Mark {
  vchip::emu::CoreStats stats;
  vchip::Nanos time = 0;
};

inline Mark markOf(const vchip::emu::EmulatedChip& chip) { return Mark{chip.core().stats(), chip.now()}; }

// Runs to the entry of `symbol` (a C++ function by its readable name), giving up
// after six virtual seconds (longer than a beacon phase); throws when it does not get there.
inline Mark runTo(vchip::emu::EmulatedChip& chip, const char* symbol) {
  if (!chip.runTo(symbol, chip.now() + vchip::seconds(6))) {
    throw std::runtime_error(std::string("the image never reached ") + symbol + ": " + chip.core().haltReason());
  }
  return markOf(chip);
}

class Tally {
 public:
  void add(const Mark& from, const Mark& to) {
    ++count_;
    instructions_ += to.stats.instructions - from.stats.instructions;
    cycles_ += to.stats.cycles - from.stats.cycles;
    nanos_ += to.time - from.time;
  }
  [[nodiscard]] std::uint64_t count() const { return count_; }
  [[nodiscard]] std::uint64_t nanos() const { return nanos_; }

  void print(const char* what) const {
    const auto n = static_cast<double>(count_);
    std::printf("  %-26s %9.0f instructions, %9.0f cycles awake, %7.3f ms (%llu measured)\n", what,
                static_cast<double>(instructions_) / n, static_cast<double>(cycles_) / n,
                static_cast<double>(nanos_) / n / 1e6, static_cast<unsigned long long>(count_));
  }

 private:
  std::uint64_t count_ = 0;
  std::uint64_t instructions_ = 0;
  std::uint64_t cycles_ = 0;
  std::uint64_t nanos_ = 0;
};

// The deepest the stack went since power-on: from its top (_estack) down to the
// lowest stack pointer the core saw, and to the lowest word ever written above
// the image's static data.
inline void printStackDepth(const vchip::emu::EmulatedChip& chip) {
  const std::uint32_t top = chip.image().address("_estack");
  const std::uint32_t floor = chip.image().address("_ebss");
  std::printf("  %-26s %u bytes by the lowest stack pointer, %u bytes written (of %u above the static data)\n",
              "worst stack depth", top - chip.core().stats().lowestStackPointer, top - chip.core().lowWater(floor),
              top - floor);
}

// Runs the board freely for `duration` of virtual time and prints how fast the host
// emulates it.
template <typename Board>
void printSpeed(Board& board, vchip::emu::EmulatedChip& chip, vchip::Nanos duration) {
  const Mark before = markOf(chip);
  const auto start = std::chrono::steady_clock::now();
  board.runFor(duration);
  const double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const Mark after = markOf(chip);
  const double virtualSeconds = static_cast<double>(after.time - before.time) / 1e9;
  std::printf("  %-26s %.2f virtual s per host s (%.1f million instructions per host s, %.0f%% of cycles asleep)\n",
              "speed on one core", virtualSeconds / host,
              static_cast<double>(after.stats.instructions - before.stats.instructions) / host / 1e6,
              100.0 * static_cast<double>(after.stats.sleepCycles - before.stats.sleepCycles) /
                  static_cast<double>(after.stats.cycles - before.stats.cycles + after.stats.sleepCycles -
                                      before.stats.sleepCycles));
  std::printf("  %-26s %.0f%% of the cycles awake, passes of loops that repeated exactly\n", "skipped, not run",
              100.0 * static_cast<double>(after.stats.skippedCycles - before.stats.skippedCycles) /
                  static_cast<double>(after.stats.cycles - before.stats.cycles));
}

}  // namespace bench
