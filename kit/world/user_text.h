// Text that came from a person (a scenario file, the command line): how a message
// shows a piece of it, and how whole numbers are read from it. Shared by the
// scenario parser and the kit's command line, so that both refuse alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// A piece of input as a message quotes it: control bytes and bytes that are no
// UTF-8 written as \xNN, so that junk never reaches a terminal raw, and a long
// piece cut after its first characters with its length, so that a message fits
// on a line.
std::string shownText(std::string_view text);
// The same in single quotes: 'text'.
std::string inQuotes(std::string_view text);

// Decimal digits only, 0 to 2^64 - 1: a seed, read exactly. None for anything
// else (a sign, a fraction, an exponent, a value too large to hold).
std::optional<std::uint64_t> wholeNumberOf(std::string_view text);

// Strips a UTF-8 byte-order mark from the start of a file's text.
std::string_view withoutByteOrderMark(std::string_view text);

}  // namespace kit
