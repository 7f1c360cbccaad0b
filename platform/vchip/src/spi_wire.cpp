#include "vchip/spi_wire.h"

namespace vchip {

namespace {

// Bit i of the frame on the wire, i = 0 first.
bool wireBit(std::uint16_t data, const SpiFormat& format, int i) {
  const int position = format.lsbFirst ? i : format.bits - 1 - i;
  return ((data >> position) & 1U) != 0U;
}

}  // namespace

WireBits sampledBits(std::uint16_t data, const SpiFormat& format, SpiEdge edge, bool lineBefore, int edges) {
  // The master's odd edges (1, 3, ...) rise when the clock idles low.
  const SpiEdge oddEdge = format.clockIdleHigh ? SpiEdge::Falling : SpiEdge::Rising;
  const bool onOddEdges = edge == oddEdge;
  WireBits bits;
  if (edges >= 2 * format.bits && samplesTheFrameItself(format, edge)) {
    bits.value = static_cast<std::uint16_t>(data & ((1U << static_cast<unsigned>(format.bits)) - 1U));
    bits.count = format.bits;
    return bits;
  }
  for (int e = onOddEdges ? 1 : 2; e <= edges && e <= 2 * format.bits; e += 2) {
    const int sample = (e - 1) / 2;
    bool level = false;
    if (onOddEdges && format.secondEdge) {
      // Edge 2i + 1 is where the master drives bit i: the device still sees bit i - 1.
      level = sample == 0 ? lineBefore : wireBit(data, format, sample - 1);
    } else {
      level = wireBit(data, format, sample);
    }
    bits.value = static_cast<std::uint16_t>((bits.value << 1U) | (level ? 1U : 0U));
    ++bits.count;
  }
  return bits;
}

std::uint16_t frameFrom(WireBits bits, const SpiFormat& format) {
  if (!format.lsbFirst) {
    return bits.value;
  }
  std::uint16_t frame = 0;
  for (int i = 0; i < bits.count; ++i) {
    frame = static_cast<std::uint16_t>(frame | (((bits.value >> (bits.count - 1 - i)) & 1U) << i));
  }
  return frame;
}

bool lastBitOf(std::uint16_t data, const SpiFormat& format) { return wireBit(data, format, format.bits - 1); }

}  // namespace vchip
