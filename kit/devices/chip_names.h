// The virtual chip's vocabulary that the kit's models and world speak: time, pins,
// the chip as a device model sees it, and the SPI wire's terms. Everything else of
// the chip is named with its namespace where the kit uses it (vchip::Mcu).
#pragma once

#include <cstdint>

#include "vchip/chip.h"
#include "vchip/pin.h"
#include "vchip/time.h"

namespace vchip {
struct PinChange;  // vchip/gpio.h
struct SpiFormat;  // vchip/spi.h
enum class SpiEdge : std::uint8_t;
}  // namespace vchip

namespace kit {

using vchip::ChannelOutput;
using vchip::Chip;
using vchip::cyclesToNanos;
using vchip::kNanosPerSecond;
using vchip::microseconds;
using vchip::milliseconds;
using vchip::Nanos;
using vchip::nanosToCycles;
using vchip::pa;
using vchip::pb;
using vchip::pc;
using vchip::pd;
using vchip::Pin;
using vchip::PinChange;
using vchip::pinOf;
using vchip::Port;
using vchip::seconds;
using vchip::SpiDevice;
using vchip::SpiEdge;
using vchip::SpiFormat;

}  // namespace kit
