/*
 * Formats log entries as aligned text lines, escaping payload bytes so that control characters
 * cannot break a line.
 */
#include "radio/air_log.h"

#include <iomanip>
#include <sstream>
#include <string_view>

namespace kit {

namespace {

std::string printable(const std::vector<std::uint8_t>& bytes) {
  constexpr std::uint8_t kFirstPrintable = 0x20;
  constexpr std::uint8_t kLastPrintable = 0x7E;
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    // The backslash is escaped as well, as \x5C, so that a literal one cannot be confused with the
    // start of an escape.
    if (byte >= kFirstPrintable && byte <= kLastPrintable && byte != '\\') {
      text += static_cast<char>(byte);
    } else {
      text += "\\x";
      text += kHexDigits.at(byte >> 4U);
      text += kHexDigits.at(byte & 0xFU);
    }
  }
  return text;
}

}  // namespace

std::string describe(const AirLogEntry& entry) {
  constexpr double kNanosPerMilli = 1e6;
  std::ostringstream line;
  // setw holds for the next field only, hence its repetition. Widths are minimums: a longer sender
  // name is printed whole and shifts the rest. 1234567 ns prints as 1.235.
  line << std::fixed << std::setprecision(3) << std::setw(12) << static_cast<double>(entry.time) / kNanosPerMilli
       << " ms  " << std::left << std::setw(12) << entry.sender << ' ' << std::right << std::setw(3)
       << entry.payload.size() << "  " << printable(entry.payload);
  return line.str();
}

std::string airLogText(const std::deque<AirLogEntry>& log) {
  std::string text;
  for (const AirLogEntry& entry : log) {
    text += describe(entry) + "\n";
  }
  return text;
}

}  // namespace kit
