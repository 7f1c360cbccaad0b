/*
 * Turns the command line into options, runs the beacon and a listener on one radio medium, and
 * prints what happened as a single time-ordered log. The run moves beacon and listener forward in
 * slices and notes each reception by its frame's start time. Only after the run are the air log,
 * those receptions and the pin history merged, sorted and written. Times stay in nanoseconds until
 * they are printed as seconds.
 */
#include "beacon_run.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "boards/beacon_board.h"
#include "devices/rfm69_link.h"
#include "devices/rfm69_listener.h"

namespace kit {

namespace {

constexpr const char* kUsage =
    "usage: beaconrun [--duration SECONDS] [--liftoff SECONDS] [--land SECONDS]\n"
    "                 [--distance METRES] [--seed N] [--tick-start MS] [--every-pass]\n"
    "Runs the beacon firmware on its virtual board with a locator's receiver listening\n"
    "at DISTANCE metres and prints the air log and the pins' activity. --every-pass\n"
    "runs every pass of the idle loop instead of skipping those that repeat: the log\n"
    "is the same, only slower to get.\n";

constexpr Nanos kListenSlice = seconds(1);

// A log line held back with its time, because air and pin events come from separate records and
// can be put in order only after the run.
struct Event {
  Nanos time;
  std::string line;
};

std::string secondsText(Nanos time) {
  // Ample room: a 64-bit count of nanoseconds is at most some 9.2e9 seconds, so sign, ten digits,
  // point and six decimals take 18 characters.
  std::array<char, 32> text{};
  const auto result =
      std::to_chars(text.begin(), text.end(), static_cast<double>(time) / 1e9, std::chars_format::fixed, 6);
  // to_chars writes no terminating zero, so the end comes from result.ptr. Six decimals round to
  // the microsecond: 1234567890 ns prints as 1.234568, and events less than a microsecond apart
  // can show the same time.
  return {text.begin(), result.ptr};
}

// Printable ASCII as it is, anything else (and the quote and backslash) as \xNN.
std::string quoted(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string text = "\"";
  for (const std::uint8_t b : bytes) {
    if (b >= 0x20U && b < 0x7FU && b != '"' && b != '\\') {
      text += static_cast<char>(b);
    } else {
      // Always two digits, high half first: a byte of 10 becomes \x0A.
      text += "\\x";
      text += kHex.at(b >> 4U);
      text += kHex.at(b & 0xFU);
    }
  }
  return text + "\"";
}

// A whole argument as a finite number of zero or more.
std::optional<double> number(const std::string& text) {
  std::size_t used = 0;
  double value = 0.0;
  try {
    // stod throws invalid_argument when there is no number and out_of_range when it is too large;
    // both are logic_errors.
    value = std::stod(text, &used);
  } catch (const std::logic_error&) {
    return std::nullopt;
  }
  // stod stops at the first character it can't use, so "5s" leaves used at 1 of 2 and is refused.
  // It also accepts "inf" and "nan", hence the finite check.
  if (used != text.size() || !std::isfinite(value) || value < 0.0) {
    return std::nullopt;
  }
  return value;
}

// Rounds rather than truncates, so a product that lands just below a whole nanosecond isn't cut to
// the one before.
Nanos fromSeconds(double value) { return static_cast<Nanos>(std::llround(value * 1e9)); }

}  // namespace

// Options may come in any order, and a repeated one overwrites the earlier value. None stands for
// --help as well as for a mistake; main looks at the first argument to choose the exit status.
std::optional<BeaconRunOptions> parseBeaconRunArguments(std::span<const std::string> args, std::ostream& err) {
  BeaconRunOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--help" || flag == "-h") {
      err << kUsage;
      return std::nullopt;
    }
    if (flag == "--every-pass") {
      options.everyPass = true;
      continue;
    }
    static constexpr std::array<const char*, 6> kFlags = {"--duration", "--liftoff", "--land",
                                                          "--distance", "--seed",    "--tick-start"};
    // The name is checked before the value, so an unknown last option is reported as unknown, not
    // as lacking a number.
    if (std::find(kFlags.begin(), kFlags.end(), flag) == kFlags.end()) {
      err << "beaconrun: unknown option " << flag << "\n" << kUsage;
      return std::nullopt;
    }
    const std::optional<double> value = i + 1 < args.size() ? number(args[i + 1]) : std::nullopt;
    if (!value) {
      err << "beaconrun: " << flag << " needs a number of zero or more\n" << kUsage;
      return std::nullopt;
    }
    // Steps over the value just read, so that it isn't taken for the next option.
    ++i;
    if (flag == "--duration") {
      options.duration = fromSeconds(*value);
    } else if (flag == "--liftoff") {
      options.liftOff = fromSeconds(*value);
    } else if (flag == "--land") {
      options.backOnPad = fromSeconds(*value);
    } else if (flag == "--distance") {
      options.listenerDistanceM = *value;
    } else if (flag == "--seed") {
      options.seed = static_cast<std::uint64_t>(*value);
    } else if (*value <= 4294967295.0) {
      // Only --tick-start is left here, since the list above let no other name through. The bound
      // keeps the cast in range: 4294966296 starts the tick 1000 ms before it wraps.
      options.tickStart = static_cast<std::uint32_t>(*value);
    } else {
      err << "beaconrun: --tick-start is a 32-bit count of milliseconds\n";
      return std::nullopt;
    }
  }
  return options;
}

void runBeacon(const BeaconRunOptions& options, std::ostream& out) {
  RadioMedium medium{options.seed};
  BeaconBoard beacon{medium, Position{}, options.tickStart};
  beacon.chip().setRepeatSkipping(!options.everyPass);
  Rfm69Listener listener{medium, "listener", Position{options.listenerDistanceM, 0.0, 0.0}};
  listener.configure(rfm69::kLinkRegisters);
  if (options.liftOff) {
    beacon.liftOffAt(*options.liftOff);
  }
  if (options.backOnPad) {
    beacon.backOnGroundAt(*options.backOnPad);
  }
  // The listener looks at the air every second of the run, well within the
  // medium's memory of past frames.
  std::map<Nanos, int> heard;  // frame start -> strength the listener read
  // The last slice is cut to the duration: 2.5 s runs to 1, 2 and 2.5 s, and a duration of 0 runs
  // no slice.
  for (Nanos until = 0; until < options.duration;) {
    until = std::min(until + kListenSlice, options.duration);
    // The beacon goes first, so that its frames up to `until` are on the medium when the listener
    // looks.
    beacon.runUntil(until);
    for (const HeardPacket& packet : listener.listen(until)) {
      heard[packet.time] = packet.rssiDbm;
    }
  }
  // Frames still on the air when the run stopped are decided by their planned end.
  for (const HeardPacket& packet : listener.listen(RadioMedium::kForever)) {
    heard[packet.time] = packet.rssiDbm;
  }
  std::vector<Event> events;
  std::size_t packets = 0;
  for (const AirLogEntry& entry : medium.airLog()) {
    ++packets;
    std::string line = "air    length=" + std::to_string(entry.payload.size()) + " payload=" + quoted(entry.payload) +
                       " end=" + secondsText(entry.end);
    // A reception belongs to a frame only if their start times agree to the nanosecond.
    const auto found = heard.find(entry.time);
    line += found == heard.end() ? " heard=no" : " heard=yes rssi_dbm=" + std::to_string(found->second);
    events.push_back(Event{entry.time, line});
  }
  const std::array<std::pair<Pin, const char*>, 5> watched{{{BeaconBoard::kLed, "LED"},
                                                            {BeaconBoard::kBuzzer, "BUZZER"},
                                                            {BeaconBoard::kAnalogEnable, "ANL_ENABLE"},
                                                            {BeaconBoard::kAnalogData, "ANL_DATA"},
                                                            {BeaconBoard::kLiftOff, "LIFTOFF"}}};
  for (const PinChange& change : beacon.chip().gpio().history()) {
    for (const auto& [pin, name] : watched) {
      if (change.pin == pin) {
        const std::string kind = pin == BeaconBoard::kLiftOff ? "switch " : "pin    ";
        events.push_back(Event{change.time, kind + name + "=" + (change.level ? "1" : "0")});
      }
    }
  }
  // Stable, so events at the same nanosecond keep the order they were added in: air before pins,
  // and pins as the history has them.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });

  out << "# beacon on the virtual STM32F103 for " << secondsText(options.duration) << " s, listener at "
      << options.listenerDistanceM << " m, seed " << options.seed;
  if (options.liftOff) {
    out << ", lift-off at " << secondsText(*options.liftOff) << " s";
  }
  out << "\n# time_s event details\n";
  for (const Event& event : events) {
    out << secondsText(event.time) << " " << event.line << "\n";
  }
  out << "# summary: packets=" << packets << " heard=" << heard.size()
      << " faults=" << beacon.chip().diagnostics().entries().size() << "\n";
  for (const vchip::Diagnostics::Entry& fault : beacon.chip().diagnostics().entries()) {
    out << "# fault at " << secondsText(fault.time) << " s: " << fault.message << "\n";
  }
}

}  // namespace kit
