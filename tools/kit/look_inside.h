// The kit's ways to look inside its boards, on the command line: --gdb BOARD=[HOST]:PORT
// puts a GDB server on a board's emulated core (the board then runs its chip image),
// --vcd FILE writes the boards' pins and buses as waveforms.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debug/debugging_maker.h"
#include "waves/wave_recorder.h"
#include "world/board_images.h"

namespace kit {

struct GdbTarget {
  std::string board;  // "locator" or "beacon"
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
};

// "BOARD=[HOST]:PORT" as a target, or why it is not one.
std::optional<GdbTarget> gdbTargetOf(const std::string& text, std::string* error);

struct LookInside {
  std::vector<std::string> gdb;  // as given, checked by gdbTargetOf
  std::optional<std::string> vcd;
  std::string vcdSignals;
};

// Adds the options to `mode`.
void addLookInsideOptions(CLI::App& mode, LookInside& options);

// The chip image each board must run for its --gdb server: `beaconFirmware` and
// `locatorFirmware` become "image" for a debugged board; false, with the reason, when
// the command line asked for its host build instead.
bool chooseDebuggedImages(const LookInside& options, bool beaconChosen, std::string& beaconFirmware, bool locatorChosen,
                          std::string& locatorFirmware, std::string* error);

// The boards as the options ask: `images`' boards, recorded as waveforms, with GDB
// servers. Throws std::runtime_error or std::invalid_argument when they cannot be.
class LookingInside {
 public:
  LookingInside(BoardMaker& images, const LookInside& options, std::ostream& err);
  [[nodiscard]] BoardMaker& boards() { return *boards_; }
  // Writes out the waveforms; false, with the reason on `err`, when the file could not be.
  bool finish(std::ostream& err);

 private:
  std::optional<std::string> vcdPath_;
  std::ofstream vcdFile_;
  std::unique_ptr<WaveRecorder> waves_;
  std::unique_ptr<DebuggingMaker> debugging_;
  BoardMaker* boards_;
};

}  // namespace kit
