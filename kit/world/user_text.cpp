/*
 * Prepares text typed by a person for messages and reads whole numbers out of it. shownText()
 * walks the bytes, copying printable ASCII and UTF-8 sequences and escaping the rest, and
 * inQuotes() wraps its result. The number reader and the byte-order mark stripper stand apart and
 * keep no state.
 */
#include "world/user_text.h"

#include <charconv>

namespace kit {

namespace {

constexpr std::size_t kLongestShown = 40;  // bytes of a piece shown before it is cut
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the UTF-8 sequence that starts at `text[at]`, or 0 when none does.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 lie past the last code
  // point, so neither counts as a start.
  if (lead >= 0xC2U && lead <= 0xDFU) {
    length = 2;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    length = 3;
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    length = 4;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is none; its bytes are then escaped one by one.
  if (at + length > text.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0U) != 0x80U) {
      return 0;
    }
  }
  return length;
}

std::string escaped(unsigned char byte) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  return std::string("\\x") + kDigits[byte >> 4U] + kDigits[byte & 0x0FU];
}

}  // namespace

std::string shownText(std::string_view text) {
  std::string shown;
  std::size_t at = 0;
  // The limit is tested only between pieces, so a two-byte character starting at byte 39 is still
  // shown whole.
  while (at < text.size() && at < kLongestShown) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20U && byte < 0x7FU) {
      shown += static_cast<char>(byte);
      ++at;
    } else if (const std::size_t length = byte >= 0x80U ? utf8SequenceAt(text, at) : 0; length > 0) {
      shown += text.substr(at, length);
      at += length;
    } else {
      shown += escaped(byte);
      ++at;
    }
  }
  // The length given is that of the whole input: 100 plain letters show as the first 40 and "...
  // (100 bytes)".
  if (at < text.size()) {
    shown += "... (" + std::to_string(text.size()) + " bytes)";
  }
  return shown;
}

std::string inQuotes(std::string_view text) { return "'" + shownText(text) + "'"; }

std::optional<std::uint64_t> wholeNumberOf(std::string_view text) {
  // Checked up front because from_chars would stop quietly at the first non-digit: "12x" would
  // read as 12.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto* end = text.data() + text.size();  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  const auto result = std::from_chars(text.data(), end, value);
  // With digits only, what can still fail is the size: 18446744073709551616 is one too large and
  // gives none.
  if (result.ec != std::errc{} || result.ptr != end) {
    return std::nullopt;
  }
  return value;
}

std::string_view withoutByteOrderMark(std::string_view text) {
  return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

}  // namespace kit
