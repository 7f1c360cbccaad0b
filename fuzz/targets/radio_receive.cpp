// Fuzz target: the radio driver's receive path against the RFM69 model, with any
// FIFO contents and length, any RegIrqFlags2 bits stuck, a module that never
// reports ModeReady or PacketSent or does not answer at all, and any buffer size
// the caller passes. Packets come straight from the chip, or are caught while the
// beacon listens before talking on a jammed channel and handed out afterwards.
//
// Checks: the driver never writes past the caller's buffer (the sanitizers), hands
// out no more bytes than asked for, and those bytes are the FIFO's in order (a FIFO
// read empty gives zeros); every call returns within its time bound; the module
// notes no misuse of its bus.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/rfm69_model.h"
#include "devices/rfm69_registers.h"
#include "digitalBeacon.h"
#include "fuzz_chip.h"
#include "fuzz_input.h"
#include "main.h"
#include "radio/radio_medium.h"
#include "rfm69.h"
#include "vchip/firmware_ram.h"

namespace {

using vchip::milliseconds;
using vchip::Nanos;

constexpr std::size_t kFifoBytes = kit::rfm69::Fifo::kCapacity;
constexpr int kMostOperations = 8;
// The waits in each call: mode changes (100 ms each), listening (500 ms plus a
// fresh reading), the sent packet (100 ms); the bus bytes come on top.
constexpr Nanos kReceiveBound = milliseconds(150);
constexpr Nanos kSendBound = milliseconds(1000);

kit::Rfm69Faults faultsFrom(std::uint8_t bits) {
  constexpr std::array<std::uint8_t, 5> kStuckChoices = {
      kit::rfm69::kIrqFlags2FifoNotEmpty, kit::rfm69::kIrqFlags2PayloadReady, kit::rfm69::kIrqFlags2CrcOk,
      kit::rfm69::kIrqFlags2FifoFull, kit::rfm69::kIrqFlags2FifoOverrun};
  kit::Rfm69Faults faults;
  faults.modeNeverReady = (bits & 0x01U) != 0U;
  faults.packetNeverSent = (bits & 0x02U) != 0U;
  faults.dead = (bits & 0x0CU) == 0x0CU;
  for (std::size_t i = 0; i < kStuckChoices.size(); ++i) {
    if ((bits & (0x08U << i)) != 0U) {
      faults.irqFlags2Stuck |= kStuckChoices.at(i);
    }
  }
  return faults;
}

// The bytes a reader of the FIFO gets: what it holds, then zeros.
void checkCount(int count, std::size_t asked) {
  if (count < 0 || static_cast<std::size_t>(count) > asked) {
    fuzz::fail("receive handed out " + std::to_string(count) + " bytes for a buffer of " + std::to_string(asked));
  }
}

void checkContents(const char* out, int count, const std::vector<std::uint8_t>& fifo) {
  for (int i = 0; i < count; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const std::uint8_t expected = index < fifo.size() && index < kFifoBytes ? fifo[index] : 0U;
    if (static_cast<std::uint8_t>(out[i]) != expected) {  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
      fuzz::fail("byte " + std::to_string(i) + " differs from the FIFO's");
    }
  }
}

void checkBound(Nanos took, Nanos bound, const char* what) {
  if (took > bound) {
    fuzz::fail(std::string(what) + " took " + std::to_string(took / 1000U) + " us");
  }
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer's entry point
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  vchip::restoreFirmwareRam();
  fuzz::FuzzChip chip;
  fuzz::setActiveChip(&chip);
  kit::RadioMedium medium{1};
  kit::Rfm69Model radio(chip, medium, "radio", kit::Rfm69Wiring{1, vchip::pa(4), vchip::pb(1)});
  SPI_HandleTypeDef spi{};
  spi.Instance = SPI1;
  chip.advance(milliseconds(10));  // the module's power-on start-up
  digitalBeaconInit(&spi);

  const kit::Rfm69Faults faults = faultsFrom(input.byte());
  radio.setFaults(faults);
  for (int operation = 0; operation < kMostOperations && !input.empty(); ++operation) {
    const std::uint8_t kind = input.byte() % 3U;
    const std::size_t asked = input.byte();
    const std::uint8_t rssiValue = input.byte();
    const bool crcOk = input.flag();
    const std::vector<std::uint8_t> fifo = input.bytes(input.byte() % (kFifoBytes + 5U));
    auto out = std::make_unique<char[]>(asked);  // exactly the size the caller claims

    // What the FIFO holds for this receive; the check is left out where stuck flags
    // let the driver read the FIFO again after the packet, over what it had caught.
    std::vector<std::uint8_t> inFifo;
    bool contentsKnown = true;
    if (kind == 0U) {
      // Receive mode first, then a packet as the packet engine leaves it.
      const Nanos start = chip.now();
      rfm69_receive(&rfm69, out.get(), static_cast<unsigned int>(asked));
      checkBound(chip.now() - start, kReceiveBound, "entering receive mode");
      if (radio.deliverPacket(fifo, rssiValue, crcOk)) {
        inFifo = fifo;
      }
    } else if (kind == 1U) {
      // A busy channel while the beacon listens before talking, for 10 to 73 ms; the
      // packet arrives meanwhile.
      const Nanos start = chip.now();
      medium.jam(start, start + milliseconds(10 + (rssiValue % 64U)), -40.0);
      chip.at(start + milliseconds(5 + (rssiValue % 64U)),
              [&radio, &fifo, rssiValue, crcOk] { radio.deliverPacket(fifo, rssiValue, crcOk); });
      digitalBeaconSend("GROUND");
      checkBound(chip.now() - start, kSendBound, "a send");
      chip.advance(milliseconds(100));  // the jamming and any late delivery are over
      inFifo = fifo;
      contentsKnown = faults.irqFlags2Stuck == 0U;
    }
    const Nanos start = chip.now();
    const int count = rfm69_receive(&rfm69, out.get(), static_cast<unsigned int>(asked));
    checkBound(chip.now() - start, kReceiveBound, "a receive");
    checkCount(count, asked);
    if (contentsKnown) {
      checkContents(out.get(), count, inFifo);
    }
    if (faults.dead && count != 0) {
      fuzz::fail("a module that does not answer gave a packet");
    }
  }
  if (!chip.reports().empty()) {
    fuzz::fail("the module noted: " + chip.reports().front());
  }
  fuzz::setActiveChip(nullptr);
  return 0;
}
