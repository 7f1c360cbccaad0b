// The RFM69's packet engine: how it turns FIFO bytes into a frame on the air and
// what a receiver recovers from one. A frame is the preamble, the sync word, then
// the packet: a length byte in variable-length mode, the payload and a CRC-16,
// whitened from the length byte on when DC-free coding by whitening is chosen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kit::rfm69 {

enum class DcFree : std::uint8_t { None = 0, Manchester = 1, Whitening = 2 };

// The packet settings of the register file.
struct PacketFormat {
  std::size_t preambleBytes = 0;
  bool syncOn = false;
  std::vector<std::uint8_t> syncWord;  // 1 to 8 bytes
  unsigned int syncTolerance = 0;      // bit errors accepted in the sync word
  bool variableLength = false;
  std::uint8_t payloadLength = 0;  // fixed length, or the largest length byte accepted
  DcFree dcFree = DcFree::None;
  bool crcOn = false;
  bool crcAutoClearOff = false;  // keep a packet that fails its CRC
  std::uint8_t addressFiltering = 0;
};

inline constexpr std::uint8_t kPreambleByte = 0xAA;  // alternating ones and zeros
inline constexpr std::size_t kCrcBytes = 2;
// A receiver needs this much preamble before the sync word to settle and lock
// (assumed: two bytes; the datasheet figure was not at hand).
inline constexpr std::size_t kPreambleBitsToLock = 16;

// CRC-16 with the CCITT polynomial 0x1021 as the chip computes it: initial value
// 0x1D0F, most significant bit first, result inverted.
std::uint16_t crc16(std::span<const std::uint8_t> bytes);
// XORs `bytes` with the PN9 sequence (x^9 + x^5 + 1, seeded with 0x1FF) from its start.
void whiten(std::span<std::uint8_t> bytes);

struct EncodedFrame {
  std::vector<std::uint8_t> air;      // every byte on the air, preamble first
  std::vector<std::uint8_t> payload;  // the payload without the length byte
  std::size_t fifoBytesUsed = 0;
  bool underrun = false;  // the FIFO held fewer bytes than the packet needs; zeros went out
};

// The frame for the packet at the head of `fifo`.
EncodedFrame encodeFrame(const PacketFormat& format, std::span<const std::uint8_t> fifo);

struct DecodedFrame {
  bool synced = false;        // a preamble and the sync word were found
  std::size_t syncIndex = 0;  // where the sync word starts
  bool accepted = false;      // complete, with a length the receiver takes
  bool crcOk = false;
  std::vector<std::uint8_t> fifoBytes;  // what goes into the FIFO: length byte and payload
};

// What a receiver with `format` recovers from the bytes it demodulated.
DecodedFrame decodeFrame(const PacketFormat& format, std::span<const std::uint8_t> air);

}  // namespace kit::rfm69
