// What every board image does the same way around its board's virtual chip:
// time, running with the core's failures kept inside the image, the faults list.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "devices/chip_names.h"
#include "vchip/mcu.h"
#include "world/board.h"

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

  void stop(const std::string& reason) {
    if (!stopped_) {
      stopped_ = reason;  // the first reason is the one that counts
    }
  }

  std::optional<std::string> stopped_;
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
