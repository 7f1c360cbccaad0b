// Register words whose stored value is what a read returns at this moment, with
// nothing else for the read to do. The firmware's reads of them take the word
// straight from the register file and add their cycles to the hook's count
// without entering the chip, unless the charge reaches the hook's stop. A model
// allows a word while it keeps the stored value current; the chip withdraws it
// while the block's clock is off.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vchip/register_file.h"

namespace vchip {

struct DirectReads {
  const void* file;     // the register file the flags stand for; null with no chip
  std::uint64_t bytes;  // its size, 0 with no chip
  // An interrupt waits: the next way into the chip takes it, so none is direct.
  std::uint8_t interruptWaits;
  std::array<std::uint8_t, kRegisterFileWords> allowed;  // by word
};

}  // namespace vchip

// One per firmware image, like the hook's count; read by the register read itself.
extern "C" __attribute__((visibility("hidden"))) vchip::DirectReads kitDirectReads;

namespace vchip {

// A register whose next write only changes its model's state and the model's status
// word, with nothing due before it: a write to an SPI's data register while a frame
// shifts and the buffer is empty. The firmware's write leaves the value waiting
// (`pending`) with its cycles on the hook's count, and the status word as the
// model would set it; the chip hands it to the model at its next entry, before
// anything else, which is where the model would have been then. One write per
// offer; every entry withdraws it.
struct BufferedWrite {
  PlatformRegister* offered;  // null: none
  PlatformRegister* status;
  std::uint32_t statusAfter;
  PlatformRegister* pending;  // null: none
  std::uint32_t value;
};

}  // namespace vchip

extern "C" __attribute__((visibility("hidden"))) vchip::BufferedWrite kitBufferedWrite;
