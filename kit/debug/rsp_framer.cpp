/*
 * Decodes the client's byte stream into packets and signals, and encodes packets and hex text for
 * the way back. feed() is a state machine that keeps the partial payload, the running sum and its
 * flags between calls, so bytes must arrive in order, and a call returns nothing until an input is
 * complete. rspPacket() does the reverse for sending and keeps no state. The hex helpers share one
 * digit parser, and the register pair builds on the byte pair.
 */
#include "debug/rsp_framer.h"

#include <array>

namespace kit {

namespace {

constexpr char kInterrupt = 0x03;
constexpr char kEscape = '}';
constexpr std::uint8_t kEscapeXor = 0x20;
constexpr std::string_view kDigits = "0123456789abcdef";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

std::optional<RspInput> RspFramer::feed(char byte) {
  switch (state_) {
    case State::Idle:
      if (byte == '$') {
        state_ = State::Payload;
        payload_.clear();
        sum_ = 0;
        tooLong_ = false;
      } else if (byte == kInterrupt) {
        return RspInput{RspInput::Kind::Interrupt, {}};
      } else if (byte == '+') {
        return RspInput{RspInput::Kind::Ack, {}};
      } else if (byte == '-') {
        return RspInput{RspInput::Kind::Nak, {}};
      }
      return std::nullopt;
    case State::Payload:
    case State::Escaped:
      if (byte == '#') {
        state_ = State::Checksum1;
        return std::nullopt;
      }
      // The checksum covers the bytes as sent, so the escape byte and its still encoded follower
      // are added before decoding.
      sum_ = static_cast<std::uint8_t>(sum_ + static_cast<std::uint8_t>(byte));
      if (state_ == State::Payload && byte == kEscape) {
        state_ = State::Escaped;
        return std::nullopt;
      }
      if (payload_.size() < kMaxPayload) {
        payload_.push_back(state_ == State::Escaped ? static_cast<char>(byte ^ kEscapeXor) : byte);
      } else {
        // Excess bytes are dropped but still consumed, which keeps the framer in step up to the
        // '#' and its two digits.
        tooLong_ = true;
      }
      state_ = State::Payload;
      return std::nullopt;
    case State::Checksum1:
      checksum_ = hexDigit(byte);
      // A bad first digit is only remembered, because the second one must still be consumed before
      // the packet is judged.
      checksumValid_ = checksum_ >= 0;
      state_ = State::Checksum2;
      return std::nullopt;
    case State::Checksum2: {
      state_ = State::Idle;
      const int low = hexDigit(byte);
      // Tested before the checksum, so a payload that was cut short is not returned as a packet
      // even when its sum matches.
      if (tooLong_) {
        return RspInput{RspInput::Kind::TooLong, {}};
      }
      if (!checksumValid_ || low < 0 || ((checksum_ << 4) | low) != sum_) {
        return RspInput{RspInput::Kind::BadChecksum, {}};
      }
      return RspInput{RspInput::Kind::Packet, std::move(payload_)};
    }
  }
  return std::nullopt;
}

std::string rspPacket(std::string_view payload) {
  std::string packet = "$";
  std::uint8_t sum = 0;
  const auto put = [&packet, &sum](char c) {
    packet.push_back(c);
    sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  };
  for (const char c : payload) {
    // '*' marks run-length encoding in replies, so it is escaped too. A '#' (0x23) goes out as '}'
    // and 0x03, which add 0x80 to the sum.
    if (c == '$' || c == '#' || c == kEscape || c == '*') {
      put(kEscape);
      put(static_cast<char>(c ^ kEscapeXor));
    } else {
      put(c);
    }
  }
  // "OK" sums to 0x4f + 0x4b = 0x9a and leaves as "$OK#9a".
  packet.push_back('#');
  packet.push_back(kDigits[sum >> 4U]);
  packet.push_back(kDigits[sum & 0xFU]);
  return packet;
}

std::string toHex(std::string_view bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    hex.push_back(kDigits[b >> 4U]);
    hex.push_back(kDigits[b & 0xFU]);
  }
  return hex;
}

std::optional<std::string> fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) {
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>((high << 4) | low));
  }
  return bytes;
}

std::optional<std::uint32_t> hexNumber(std::string_view digits) {
  // Eight digits fill 32 bits, so the shifts below cannot push a digit out.
  if (digits.empty() || digits.size() > 8) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (const char c : digits) {
    const int digit = hexDigit(c);
    if (digit < 0) {
      return std::nullopt;
    }
    value = (value << 4U) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::string registerHex(std::uint32_t value) {
  std::array<char, 4> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // 0x12345678 gives the bytes 78 56 34 12, hence "78563412", whatever the host's byte order.
    bytes.at(i) = static_cast<char>(value >> (8U * i));
  }
  return toHex(std::string_view(bytes.data(), bytes.size()));
}

std::optional<std::uint32_t> registerFromHex(std::string_view hex) {
  const std::optional<std::string> bytes = hex.size() == 8 ? fromHex(hex) : std::nullopt;
  if (!bytes) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    // The cast to uint8_t comes first: with a signed char, 0x80 would widen to 0xffffff80 and set
    // the higher bytes too.
    value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>((*bytes)[i])) << (8U * i);
  }
  return value;
}

}  // namespace kit
