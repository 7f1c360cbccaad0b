// Figures of a chip image on the emulated core, taken between two places in its
// code as a debugger's breakpoints find them, or between two moments its buses
// show: instructions, awake core cycles and virtual time, summed over many passes.
//
// A function that link-time optimisation may fold into its caller is no place to
// stop at. A run repeats exactly, so a first run finds the moments on a bus (a
// chip select's edges), and a second, identical one stops at each of them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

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

// Runs to virtual time `time` and takes the figures there.
inline Mark runUntil(vchip::emu::EmulatedChip& chip, vchip::Nanos time) {
  chip.runUntil(time);
  return markOf(chip);
}

// Stretches of a run between two moments on a bus.
struct Window {
  vchip::Nanos begin = 0;
  vchip::Nanos end = 0;
};

// The transactions of one SPI bus over a whole run, gathered as it goes: the chip
// keeps only its latest (vchip::Spi::kLogCapacity), a few seconds of a busy bus.
class BusLog {
 public:
  BusLog(vchip::Mcu& chip, int bus) : chip_(chip), bus_(bus) {}

  // Takes the transactions that ended since the last call.
  void gather() {
    for (const vchip::SpiTransaction& t : chip_.spi(bus_).transactions()) {
      if (t.end == 0) {
        break;  // still selected
      }
      if (taken_.empty() || t.begin > taken_.back().begin) {
        taken_.push_back(t);
      }
    }
  }
  [[nodiscard]] const std::vector<vchip::SpiTransaction>& transactions() const { return taken_; }

  // The second run of the same board must show the first's bus (and may have gone
  // on a little longer), or the moments taken from the first do not hold in it.
  void expectSameAs(const BusLog& first) const {
    const bool same = taken_.size() >= first.taken_.size() &&
                      std::equal(first.taken_.begin(), first.taken_.end(), taken_.begin(),
                                 [](const vchip::SpiTransaction& a, const vchip::SpiTransaction& b) {
                                   return a.begin == b.begin && a.end == b.end && a.mosi == b.mosi;
                                 });
    if (!same) {
      throw std::runtime_error("the second run's bus is not the first's: the moments taken from it do not hold");
    }
  }

 private:
  vchip::Mcu& chip_;
  int bus_;
  std::vector<vchip::SpiTransaction> taken_;
};

// Runs `board` to `until` a virtual second at a time, gathering `log` as it goes.
template <typename Board>
void runGathering(Board& board, BusLog& log, vchip::Nanos until) {
  for (vchip::Nanos t = board.chip().now(); t < until;) {
    t = std::min(t + vchip::seconds(1), until);
    board.runUntil(t);
    log.gather();
  }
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
