// The GDB remote serial protocol's framing: "$payload#cs" packets with a modulo-256
// checksum of the payload in two hex digits, '+' and '-' acknowledgements, the
// interrupt byte 0x03, and '}' escaping (the byte after it XOR 0x20) of binary data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

struct RspInput {
  enum class Kind : std::uint8_t {
    Packet,       // a whole packet with a good checksum: `payload`, unescaped
    BadChecksum,  // a packet whose checksum does not match (or is not hex): ask again
    TooLong,      // a packet longer than the framer takes: dropped
    Interrupt,    // 0x03 between packets: the client asks the target to stop
    Ack,          // '+': the last packet sent arrived
    Nak,          // '-': send it again
  };
  Kind kind = Kind::Packet;
  std::string payload;
};

// Takes the client's bytes one at a time; bytes between packets other than the
// ones above are ignored, as the protocol's noise.
class RspFramer {
 public:
  static constexpr std::size_t kMaxPayload = 16384;

  std::optional<RspInput> feed(char byte);

 private:
  enum class State : std::uint8_t { Idle, Payload, Escaped, Checksum1, Checksum2 };
  State state_ = State::Idle;
  std::string payload_;
  std::uint8_t sum_ = 0;
  int checksum_ = 0;
  bool checksumValid_ = true;
  bool tooLong_ = false;
};

// `payload` as a packet, with the bytes the framing reserves escaped.
std::string rspPacket(std::string_view payload);

// Hex text of bytes, and bytes of hex text (nullopt for odd length or a non-hex digit).
std::string toHex(std::string_view bytes);
std::optional<std::string> fromHex(std::string_view hex);
// A number in hex digits, as addresses and lengths are written; nullopt for none or overflow.
std::optional<std::uint32_t> hexNumber(std::string_view digits);
// A 32-bit register's value as the target sends it: its bytes lowest first.
std::string registerHex(std::uint32_t value);
std::optional<std::uint32_t> registerFromHex(std::string_view hex);

}  // namespace kit
