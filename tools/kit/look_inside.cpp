/*
 * Turns the --gdb and --vcd options into layers around a BoardMaker. The texts are checked while
 * the command line is parsed, then chooseDebuggedImages switches debugged boards to their chip
 * image, and LookingInside finally builds the layers that are asked for. Callers take their boards
 * from boards() and call finish() after the run, which is where a failure to write the waveforms
 * is reported.
 */
#include "look_inside.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string_view>

namespace kit {

namespace {

constexpr std::array<std::string_view, 2> kBoards = {"locator", "beacon"};

}  // namespace

// Splits at the first '=' and the last ':', so an IPv6 host keeps its own colons. In
// locator=[::1]:3333 these stand at 7 and 13, the five characters between them are [::1], and the
// host becomes ::1 without its brackets. `error` must not be null, and is written only on failure.
std::optional<GdbTarget> gdbTargetOf(const std::string& text, std::string* error) {
  const std::size_t equals = text.find('=');
  const std::size_t colon = text.rfind(':');
  if (equals == std::string::npos || colon == std::string::npos || colon < equals) {
    *error = "--gdb takes BOARD=[HOST]:PORT, e.g. locator=:3333";
    return std::nullopt;
  }
  GdbTarget target;
  target.board = text.substr(0, equals);
  if (std::find(kBoards.begin(), kBoards.end(), target.board) == kBoards.end()) {
    *error = "--gdb: no board '" + target.board + "' (boards: locator, beacon)";
    return std::nullopt;
  }
  std::string host = text.substr(equals + 1, colon - equals - 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);  // [::1]
  }
  // An empty host, as in locator=:3333, keeps the default of GdbTarget.
  if (!host.empty()) {
    target.host = host;
  }
  const std::string port = text.substr(colon + 1);
  // At most five digits reach std::stoul, so it can neither throw nor overflow; 99999 gets through
  // here and is refused by the range test below.
  const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
  const unsigned long value = digits ? std::stoul(port) : 0UL;
  if (!digits || value > 65535UL) {
    *error = "--gdb: '" + port + "' is not a port (0 to 65535; 0 picks a free one)";
    return std::nullopt;
  }
  target.port = static_cast<std::uint16_t>(value);
  return target;
}

void addLookInsideOptions(CLI::App& mode, LookInside& options) {
  mode.add_option("--gdb", options.gdb,
                  "a GDB server on a board's emulated core: BOARD=[HOST]:PORT (host 127.0.0.1 unless given, port 0 "
                  "picks one; in a field of several kits the first beacon or locator); the board waits for the "
                  "debugger before it runs")
      ->check(CLI::Validator(
          [](std::string& text) {
            std::string error;
            return gdbTargetOf(text, &error) ? std::string{} : error;
          },
          "BOARD=[HOST]:PORT"));
  mode.add_option("--vcd", options.vcd, "file for the boards' pins and SPI buses as waveforms (VCD)");
  mode.add_option("--vcd-signals", options.vcdSignals,
                  "the waveforms' signals: a comma-separated list of BOARD, BOARD.GROUP or BOARD.SIGNAL, or all "
                  "(default: every pin and the locator's radio bus; in a field of several kits the first beacon's and "
                  "locator's; see docs/debugging.md)");
}

// Firmware strings may already have been changed when this returns false, so the caller should not
// go on with them.
bool chooseDebuggedImages(const LookInside& options, bool beaconChosen, std::string& beaconFirmware, bool locatorChosen,
                          std::string& locatorFirmware, std::string* error) {
  for (const std::string& text : options.gdb) {
    const std::optional<GdbTarget> target = gdbTargetOf(text, error);
    if (!target) {
      return false;
    }
    const bool beacon = target->board == "beacon";
    std::string& firmware = beacon ? beaconFirmware : locatorFirmware;
    // Only a host build that was asked for is a conflict; one that is merely the default gives way
    // to the image.
    if ((beacon ? beaconChosen : locatorChosen) && firmware == "host") {
      *error = "--gdb " + target->board + " needs its chip image (--" + target->board +
               "=image): a host build has no emulated core to stop";
      return false;
    }
    firmware = "image";
  }
  return true;
}

// Each layer wraps the one before: the recorder takes the given boards, and the debugger takes the
// recorder's. `boards_` points at the outermost layer, or at `images` itself when neither option
// is given, so `images` must outlive this object.
LookingInside::LookingInside(BoardMaker& images, const LookInside& options, std::ostream& err)
    : vcdPath_(options.vcd), boards_(&images) {
  if (vcdPath_) {
    vcdFile_.open(*vcdPath_, std::ios::binary);
    if (!vcdFile_) {
      throw std::runtime_error("cannot write " + *vcdPath_);
    }
    waves_ = std::make_unique<WaveRecorder>(*boards_, vcdFile_, options.vcdSignals);
    boards_ = waves_.get();
  }
  if (!options.gdb.empty()) {
    debugging_ = std::make_unique<DebuggingMaker>(*boards_);
    for (const std::string& text : options.gdb) {
      std::string error;
      // The options hold only text, so each target is parsed again here, and a bad one throws even
      // if no validator saw it.
      const std::optional<GdbTarget> target = gdbTargetOf(text, &error);
      if (!target) {
        throw std::invalid_argument(error);
      }
      debugging_->serve(target->board, target->host, target->port, err);
    }
    boards_ = debugging_.get();
  }
}

bool LookingInside::finish(std::ostream& err) {
  if (waves_) {
    waves_->finish();
    // Buffered output must reach the file before its state is tested, or a late write error would
    // be missed.
    vcdFile_.flush();
    if (!vcdFile_) {
      err << "kit: cannot write " << *vcdPath_ << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace kit
