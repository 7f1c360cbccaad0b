// What every board image does the same way around its board's virtual chip:
// time, running with the core's failures kept inside the image, the faults list.
#pragma once

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "devices/chip_names.h"
#include "vchip/mcu.h"
#include "world/board.h"
#include "world/signal_sink.h"

namespace kit {

template <typename Kind>
class ImageBoard : public Kind {
 public:
  [[nodiscard]] Nanos now() const override { return mcu().now(); }

  void runUntil(Nanos time) override {
    try {
      mcu().runUntil(time);
    } catch (const vchip::CpuHalted& halt) {
      stop(halt.reason);
    } catch (const std::exception& failure) {
      stop(failure.what());
    }
    if (mcu().halted()) {
      stop("core halted");
    } else if (mcu().firmwareReturned()) {
      stop("main returned");
    }
    if (signals_.sink != nullptr) {
      tellSignals();
    }
  }

  void recordSignals(SignalSink* sink) override {
    for (int bus = 1; bus <= 2; ++bus) {
      mcu().spi(bus).keepFrameStarts(sink != nullptr);
    }
    signals_ = Signals{
        sink, mcu().gpio().changeCount(), {mcu().spi(1).transactionsLogged(), mcu().spi(2).transactionsLogged()}};
  }

  [[nodiscard]] std::optional<std::string> stopped() const override { return stopped_; }
  [[nodiscard]] Chip& chip() override { return mcu(); }
  // Both boards carry their radio module on SPI1.
  void stallRadio(Nanos duration) override { mcu().spi(1).stallUntil(mcu().now() + duration); }

  [[nodiscard]] std::vector<std::string> faults() override {
    std::vector<std::string> lines;
    for (const vchip::Diagnostics::Entry& entry : mcu().diagnostics().entries()) {
      lines.push_back(std::to_string(entry.time) + " ns: " + entry.message);
    }
    return lines;
  }

 private:
  [[nodiscard]] virtual vchip::Mcu& mcu() = 0;
  [[nodiscard]] virtual const vchip::Mcu& mcu() const = 0;

  // What the chip logged since the last look; a transaction still open waits for its end.
  void tellSignals() {
    vchip::Mcu& chip = mcu();
    const auto& changes = chip.gpio().history();
    const std::uint64_t newChanges = chip.gpio().changeCount() - signals_.changes;
    for (std::size_t i = changes.size() - std::min<std::size_t>(newChanges, changes.size()); i < changes.size(); ++i) {
      signals_.sink->pinChanged(changes[i].pin, changes[i].level, changes[i].time);
    }
    signals_.changes = chip.gpio().changeCount();
    Nanos until = chip.now();
    for (int bus = 1; bus <= 2; ++bus) {
      const auto& log = chip.spi(bus).transactions();
      std::uint64_t& told = signals_.transactions.at(static_cast<std::size_t>(bus - 1));
      const std::uint64_t logged = chip.spi(bus).transactionsLogged();
      const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(logged - told, log.size()));
      told = logged - held;  // any the log no longer holds are gone
      for (std::size_t i = log.size() - held; i < log.size(); ++i) {
        if (log[i].end == 0) {
          until = std::min(until, log[i].begin);
          break;
        }
        signals_.sink->spiTransaction(bus, log[i]);
        ++told;
      }
    }
    signals_.sink->toldUntil(until);
  }

  void stop(const std::string& reason) {
    if (!stopped_) {
      stopped_ = reason;  // the first reason is the one that counts
    }
  }

  std::optional<std::string> stopped_;
  struct Signals {
    SignalSink* sink = nullptr;
    std::uint64_t changes = 0;  // the pin changes and transactions told so far
    std::array<std::uint64_t, 2> transactions{};
  };
  Signals signals_;
};

// Builds a board of the image; exceptions stay inside the image, as a reason.
template <typename Board, typename Setup>
Board* makeInImage(const Setup& setup, std::string& error) {
  try {
    return new Board(setup);  // NOLINT(cppcoreguidelines-owning-memory): the loader takes ownership
  } catch (const std::exception& failure) {
    error = failure.what();
    return nullptr;
  }
}

}  // namespace kit
