/*
 * Turns unusable command line input into one-line complaints. The two validators go to CLI11,
 * which takes an empty string as acceptance and other text as the refusal; the two
 * optional-returning checks are called directly, and there nullopt means acceptance. Nothing here
 * stores a parsed value or ends the program, so the caller acts on the answer.
 */
#include "command_line.h"

#include <charconv>
#include <cmath>
#include <span>
#include <sstream>

#include "world/user_text.h"

namespace kit {

namespace {

// Default stream formatting keeps six significant digits and drops trailing zeros: 0.25 stays
// "0.25", 1000000 becomes "1e+06".
std::string figure(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

CLI::Validator numberFrom(double low, double high) {
  const std::string range = figure(low) + " to " + figure(high);
  return CLI::Validator(
      [low, high, range](const std::string& text) -> std::string {
        double value = 0.0;
        const char* end = text.data() + text.size();  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        const auto read = std::from_chars(text.data(), end, value);
        // from_chars stops at the first character it cannot use, so "12x" is caught by ptr != end.
        // It also reads "inf" and "nan", and a NaN would pass both range comparisons, hence
        // isfinite.
        if (text.empty() || read.ec != std::errc{} || read.ptr != end || !std::isfinite(value) || value < low ||
            value > high) {
          return "a number from " + range + ", not " + inQuotes(text);
        }
        return {};
      },
      range);
}

CLI::Validator seedNumber() {
  return {[](const std::string& text) -> std::string {
            return wholeNumberOf(text) ? std::string()
                                       : "a whole number from 0 to 18446744073709551615, not " + inQuotes(text);
          },
          "0 to 2^64-1"};
}

std::optional<std::string> unknownSubcommand(int argc, const char* const* argv,
                                             const std::vector<std::string>& subcommands) {
  const std::span<const char* const> args{argv, static_cast<std::size_t>(argc)};
  if (args.size() < 2 || std::string_view(args[1]).starts_with('-')) {
    return std::nullopt;
  }
  for (const std::string& name : subcommands) {
    if (name == args[1]) {
      return std::nullopt;
    }
  }
  std::string known;
  for (const std::string& name : subcommands) {
    known += (known.empty() ? "" : ", ") + name;
  }
  return "no subcommand " + inQuotes(args[1]) + ": the subcommands are " + known;
}

std::optional<std::string> missingChipImage(const std::filesystem::path& image, std::string_view board) {
  // The error_code overload reports instead of throwing, so a path that cannot be examined counts
  // as missing, as does a directory.
  std::error_code error;
  if (std::filesystem::is_regular_file(image, error)) {
    return std::nullopt;
  }
  return "the " + std::string(board) + "'s chip image " + image.string() + " is missing: build it with `make stm32`";
}

}  // namespace kit
