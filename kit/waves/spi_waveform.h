// An SPI bus's clock and data lines drawn from the frames of one logged
// transaction: each frame's 2 x bits clock edges at the bus's rate from the moment
// it started shifting, the data changing as the clock's phase has it (CPHA 0: each
// bit set up half a clock before the edge that takes it; CPHA 1: set on the edge
// before), in the frame's bit order. A logic analyser's SPI decoder, told the mode,
// reads back exactly the logged bytes.
#pragma once

#include <cstdint>
#include <functional>

#include "vchip/spi.h"
#include "vchip/time.h"

namespace kit {

enum class SpiLine : std::uint8_t { Clock, Mosi, Miso };

// Calls `edge` for every level the lines take during the transaction's frames, in
// time order per line.
void drawSpiTransaction(const vchip::SpiTransaction& transaction,
                        const std::function<void(vchip::Nanos, SpiLine, bool)>& edge);

}  // namespace kit
