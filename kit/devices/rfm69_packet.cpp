/*
 * Builds and takes apart frames as plain byte vectors, keeping no state between calls. encodeFrame
 * assembles the packet first, adds the CRC, whitens the result and only then puts the preamble and
 * sync word in front. decodeFrame goes the other way: findSync locates the sync word, the bytes
 * after it are whitened again, then length, completeness and CRC are checked in that order. Both
 * directions share crc16 and whiten, so a change to either helper has to suit both.
 */
#include "devices/rfm69_packet.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace kit::rfm69 {

namespace {

constexpr std::uint16_t kCrcPolynomial = 0x1021;
constexpr std::uint16_t kCrcInitial = 0x1D0F;
constexpr std::uint16_t kPn9Seed = 0x1FF;
constexpr std::uint8_t kPreambleByteShifted = 0x55;  // the same pattern seen one bit later

bool preambleByte(std::uint8_t byte) { return byte == kPreambleByte || byte == kPreambleByteShifted; }

// `got` must hold at least as many bytes as `expected`, whose size alone drives the loop.
unsigned int bitErrors(std::span<const std::uint8_t> got, std::span<const std::uint8_t> expected) {
  unsigned int errors = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The XOR is promoted to int while std::popcount takes only unsigned types, hence the inner
    // cast.
    errors += static_cast<unsigned int>(std::popcount(static_cast<std::uint8_t>(got[i] ^ expected[i])));
  }
  return errors;
}

// Where the sync word starts, after enough preamble for the receiver to lock.
std::optional<std::size_t> findSync(const PacketFormat& format, std::span<const std::uint8_t> air) {
  constexpr std::size_t kLockBytes = (kPreambleBitsToLock + 7U) / 8U;
  const std::size_t syncBytes = format.syncWord.size();
  // With sync word 2D D4 and air bytes AA AA AA 2D D4, position 2 compares AA 2D and fails at zero
  // tolerance, then position 3 matches. The loop bound also keeps the subspan within `air`.
  for (std::size_t start = kLockBytes; start + syncBytes <= air.size(); ++start) {
    if (!preambleByte(air[start - 1U])) {
      return std::nullopt;  // the preamble ended without a sync word
    }
    const bool lockedOn = std::all_of(air.begin() + static_cast<std::ptrdiff_t>(start - kLockBytes),
                                      air.begin() + static_cast<std::ptrdiff_t>(start), preambleByte);
    if (lockedOn && bitErrors(air.subspan(start, syncBytes), format.syncWord) <= format.syncTolerance) {
      return start;
    }
  }
  return std::nullopt;
}

}  // namespace

std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = kCrcInitial;
  for (const std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ (byte << 8U));
    for (int bit = 0; bit < 8; ++bit) {
      // The top bit has to be read before the shift discards it.
      const bool top = (crc & 0x8000U) != 0U;
      crc = static_cast<std::uint16_t>(crc << 1U);
      crc = top ? static_cast<std::uint16_t>(crc ^ kCrcPolynomial) : crc;
    }
  }
  // Empty input gives the inverted initial value, 0xE2F0.
  return static_cast<std::uint16_t>(~crc);
}

void whiten(std::span<std::uint8_t> bytes) {
  std::uint16_t state = kPn9Seed;
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(byte ^ (state & 0xFFU));
    for (int bit = 0; bit < 8; ++bit) {
      // Bits 0 and 5 of the nine-bit state feed bit 8. Eight steps take it from 0x1FF to 0x1E1, so
      // the first two bytes are XORed with 0xFF and 0xE1.
      const auto feedback = static_cast<std::uint16_t>((state ^ (state >> 5U)) & 1U);
      state = static_cast<std::uint16_t>((state >> 1U) | (feedback << 8U));
    }
  }
}

EncodedFrame encodeFrame(const PacketFormat& format, std::span<const std::uint8_t> fifo) {
  EncodedFrame frame;
  std::size_t payloadBytes = format.payloadLength;
  std::vector<std::uint8_t> packet;
  if (format.variableLength) {
    payloadBytes = fifo.empty() ? 0U : fifo[0];
    packet.push_back(fifo.empty() ? 0U : fifo[0]);
    fifo = fifo.empty() ? fifo : fifo.subspan(1);
    frame.fifoBytesUsed = 1;
  }
  frame.underrun = fifo.size() < payloadBytes;
  const std::size_t available = std::min(fifo.size(), payloadBytes);
  frame.payload.assign(fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(available));
  // FIFO bytes 03 11 22 in variable-length mode give the payload 11 22 00 and set underrun.
  frame.payload.resize(payloadBytes, 0U);
  frame.fifoBytesUsed += available;
  packet.insert(packet.end(), frame.payload.begin(), frame.payload.end());
  if (format.crcOn) {
    // The CRC covers the length byte too, and is taken before whitening because decodeFrame checks
    // it after removing the whitening.
    const std::uint16_t crc = crc16(packet);
    packet.push_back(static_cast<std::uint8_t>(crc >> 8U));
    packet.push_back(static_cast<std::uint8_t>(crc));
  }
  if (format.dcFree == DcFree::Whitening) {
    whiten(packet);
  }
  frame.air.assign(format.preambleBytes, kPreambleByte);
  if (format.syncOn) {
    frame.air.insert(frame.air.end(), format.syncWord.begin(), format.syncWord.end());
  }
  frame.air.insert(frame.air.end(), packet.begin(), packet.end());
  return frame;
}

DecodedFrame decodeFrame(const PacketFormat& format, std::span<const std::uint8_t> air) {
  DecodedFrame frame;
  const std::optional<std::size_t> sync = findSync(format, air);
  if (!sync) {
    return frame;
  }
  frame.synced = true;
  frame.syncIndex = *sync;
  const std::span<const std::uint8_t> afterSync = air.subspan(*sync + format.syncWord.size());
  std::vector<std::uint8_t> packet;
  // A copy, since whiten works in place and `air` is read-only.
  packet.assign(afterSync.begin(), afterSync.end());
  if (format.dcFree == DcFree::Whitening) {
    whiten(packet);  // whitening is its own inverse
  }
  if (format.variableLength && (packet.empty() || packet[0] > format.payloadLength)) {
    return frame;  // a length byte above the limit: the packet is dropped
  }
  // A length byte of 5 means 6 bytes for the FIFO, and 8 bytes needed in all when the CRC is on.
  const std::size_t packetBytes = format.variableLength ? 1U + packet[0] : format.payloadLength;
  if (packet.size() < packetBytes + (format.crcOn ? kCrcBytes : 0U)) {
    return frame;  // the frame ended early
  }
  // This says nothing about the CRC: a frame with a bad one is still accepted here, and
  // Receiver::decide chooses whether to keep it.
  frame.accepted = true;
  frame.fifoBytes.assign(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(packetBytes));
  if (format.crcOn) {
    const auto sent = static_cast<std::uint16_t>((packet[packetBytes] << 8U) | packet[packetBytes + 1U]);
    frame.crcOk = crc16(frame.fifoBytes) == sent;
  }
  return frame;
}

}  // namespace kit::rfm69
