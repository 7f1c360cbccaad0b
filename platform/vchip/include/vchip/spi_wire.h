// What a device on the bus samples from the master's waveform. The master's clock
// has 2 x bits edges per frame; with CPHA 0 it sets bit i before edge 2i + 1 and
// changes the line on the even edges, with CPHA 1 it drives bit i on edge 2i + 1.
// A device takes one bit on each clock edge of its own kind (rising for modes 0
// and 3, falling for 1 and 2), and where it samples on the very edge the master
// changes the line it still sees the old level, as a flip-flop after the edge does.
#pragma once

#include <cstdint>

#include "vchip/spi.h"

namespace vchip {

// Bits of `frame` in the order they cross the wire, the first one highest.
struct WireBits {
  std::uint16_t value = 0;
  int count = 0;
};

// Whether a device sampling on `edge` takes each bit of a whole frame where it is
// steady, most significant first, as a device takes nearly every frame: it then
// has the frame itself.
inline bool samplesTheFrameItself(const SpiFormat& format, SpiEdge edge) {
  // The master's odd edges (1, 3, ...) rise when the clock idles low.
  const SpiEdge oddEdge = format.clockIdleHigh ? SpiEdge::Falling : SpiEdge::Rising;
  return !format.lsbFirst && !(edge == oddEdge && format.secondEdge);
}

// The bits a device sampling on `edge` takes from `data`, shifted in `format`, in
// its first `edges` clock edges (a whole frame: 2 x format.bits); `lineBefore` is the
// data line's level before the frame's first bit.
WireBits sampledBits(std::uint16_t data, const SpiFormat& format, SpiEdge edge, bool lineBefore, int edges);

// The frame a device assembles from whole-frame samples, in the master's bit order.
std::uint16_t frameFrom(WireBits bits, const SpiFormat& format);

// The level the data line keeps after the frame: its last bit.
bool lastBitOf(std::uint16_t data, const SpiFormat& format);

}  // namespace vchip
