/*
 * Turns the logged bytes of one SPI transaction back into line levels: each frame's value is
 * rebuilt from its bytes, then walked bit by bit from the frame's own start time, with two data
 * levels and two clock edges reported per bit.
 */
#include "waves/spi_waveform.h"

#include <cmath>
#include <cstddef>

namespace kit {

namespace {

// A frame's value from the logged bytes: a 16-bit frame's low byte comes first.
std::uint16_t frameOf(const std::vector<std::uint8_t>& bytes, std::size_t frame, int bits) {
  if (bits == 16) {
    const std::size_t at = 2 * frame;
    // A frame whose bytes are not in the log counts as zero, so its clock edges are still drawn.
    return at + 1 < bytes.size() ? static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8U)) : 0U;
  }
  return frame < bytes.size() ? bytes[frame] : 0U;
}

bool bitOf(std::uint16_t frame, int index, const vchip::SpiFormat& format) {
  const int shift = format.lsbFirst ? index : format.bits - 1 - index;
  return ((frame >> static_cast<unsigned>(shift)) & 1U) != 0U;
}

}  // namespace

void drawSpiTransaction(const vchip::SpiTransaction& transaction,
                        const std::function<void(vchip::Nanos, SpiLine, bool)>& edge) {
  const vchip::SpiFormat& format = transaction.format;
  if (format.clockHz == 0U) {
    return;
  }
  // Kept as a fraction and rounded per edge from the frame's start, so the error does not add up:
  // at 18 MHz it is 27.78 ns, and the 16th edge falls at 444 ns, where steps of 28 ns would give
  // 448.
  const double halfBit = 1e9 / (2.0 * format.clockHz);
  for (std::size_t frame = 0; frame < transaction.frameStarts.size(); ++frame) {
    const vchip::Nanos start = transaction.frameStarts[frame].time;
    const auto at = [start, halfBit](int halfBits) {
      return start + static_cast<vchip::Nanos>(std::llround(halfBits * halfBit));
    };
    const std::uint16_t mosi = frameOf(transaction.mosi, frame, format.bits);
    const std::uint16_t miso = frameOf(transaction.miso, frame, format.bits);
    for (int bit = 0; bit < format.bits; ++bit) {
      // CPHA 0: the bit is on the line before its first edge; CPHA 1: from that edge.
      const vchip::Nanos dataAt = at((2 * bit) + (format.secondEdge ? 1 : 0));
      edge(dataAt, SpiLine::Mosi, bitOf(mosi, bit, format));
      edge(dataAt, SpiLine::Miso, bitOf(miso, bit, format));
      edge(at((2 * bit) + 1), SpiLine::Clock, !format.clockIdleHigh);
      edge(at((2 * bit) + 2), SpiLine::Clock, format.clockIdleHigh);
    }
  }
}

}  // namespace kit
