// Fuzz target: the locator's digital mode from a received frame to the finished
// frame buffer, on the locator's own modules (radio glue, driver, graph, text,
// display, LED, piezo, settings). Each input powers the modules up, picks the
// settings through the menus' selections, then delivers up to 64 frames: any
// FIFO contents of 0 to 66 bytes (any length byte, any bytes, zero bytes), any
// strength, CRC or not, at any spacing, each followed by a pass of the mode.
//
// Checks: no write out of bounds (the sanitizers); every pass returns within its
// bound; the "DIGITAL" title keeps its pixels whatever arrives; a received frame
// lights the LED when data blink is on and sounds the tone when sound is on.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/rfm69_model.h"
#include "digitalLocator.h"
#include "display.h"
#include "fuzz_chip.h"
#include "fuzz_hal.h"
#include "fuzz_input.h"
#include "piezo.h"
#include "radio/radio_medium.h"
#include "rssi.h"
#include "settings.h"
#include "vchip/firmware_ram.h"

namespace {

using vchip::milliseconds;
using vchip::Nanos;

constexpr int kMostFrames = 64;
constexpr std::uint8_t kLongPauses = 192;  // spacing bytes from here on
constexpr std::size_t kMostFifoBytes = kit::rfm69::Fifo::kCapacity;
// A pass waits at most 100 ms for a mode, and sends a frame of 1024 bytes and its
// window commands at 1.125 MHz (7.3 ms).
constexpr Nanos kPassBound = milliseconds(150);
// The title's cells: seven 8-pixel characters in rows 0-15.
constexpr std::size_t kTitleColumns = 56;
constexpr std::size_t kTitlePages = 2;

// Frames that went through a pass, over the whole run: the figure `make fuzz` prints.
struct FrameCount {
  std::uint64_t frames = 0;
  FrameCount() = default;
  FrameCount(const FrameCount&) = delete;
  FrameCount& operator=(const FrameCount&) = delete;
  FrameCount(FrameCount&&) = delete;
  FrameCount& operator=(FrameCount&&) = delete;
  ~FrameCount() {
    if (frames > 0U && std::getenv("KIT_FUZZ_COUNT_FRAMES") != nullptr) {
      static_cast<void>(std::fprintf(stderr, "digital_pass: %llu frames through the pass\n",
                                     static_cast<unsigned long long>(frames)));
    }
  }
};
FrameCount counted;

std::vector<std::uint8_t> titleOf(const SSD1306Frame& frame) {
  std::vector<std::uint8_t> cells;
  for (std::size_t page = 0; page < kTitlePages; ++page) {
    for (std::size_t x = 0; x < kTitleColumns; ++x) {
      cells.push_back(frame.at((page * kSsd1306Width) + x));
    }
  }
  return cells;
}

// Each selection within its item's options, from one input byte per item.
void chooseSettings(fuzz::Input& input) {
  for (MenuItem* item : {&itemDigitalSound, &itemDataBlink, &itemDigitalTimeout, &itemShowPayload}) {
    item->selected = static_cast<uint8_t>(input.byte() % item->itemsCount);
  }
  menuUpdateSettings();
}

Nanos timedPass(fuzz::FuzzChip& chip) {
  const Nanos start = chip.now();
  digitalLocatorLoop();
  const Nanos took = chip.now() - start;
  if (took > kPassBound) {
    fuzz::fail("a pass took " + std::to_string(took / 1000U) + " us");
  }
  return took;
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer's entry point
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  vchip::restoreFirmwareRam();
  fuzz::FuzzChip chip(static_cast<std::uint32_t>(input.word()) * 65536U);  // the tick anywhere, the wrap too
  fuzz::setActiveChip(&chip);
  kit::RadioMedium medium{1};
  kit::Rfm69Model radio(chip, medium, "radio", kit::Rfm69Wiring{1, vchip::pa(4), vchip::pb(1)});
  SPI_HandleTypeDef radioSpi{};
  radioSpi.Instance = SPI1;
  SPI_HandleTypeDef displaySpi{};
  displaySpi.Instance = SPI2;
  TIM_HandleTypeDef piezoTimer{};
  piezoTimer.Instance = TIM2;
  chip.advance(milliseconds(10));  // the module's power-on start-up

  dispInit(&displaySpi);
  piezoInit(&piezoTimer);
  digitalLocatorInit(&radioSpi);
  rssiClear();
  chooseSettings(input);
  digitalLocatorStart();
  timedPass(chip);
  const std::vector<std::uint8_t> title = titleOf(dispGetSSD1306()->frame);

  for (int frame = 0; frame < kMostFrames && !input.empty(); ++frame) {
    const std::uint8_t spacing = input.byte();
    const std::uint8_t rssiValue = input.byte();
    const bool crcOk = input.flag();
    const std::vector<std::uint8_t> fifo = input.bytes(input.byte() % (kMostFifoBytes + 1U));
    // Mostly frames close together with up to two passes before each; one in four
    // after a pause of up to 1.26 s (long enough for "NO SIG" at every timeout)
    // in which no pass runs, as when a display transfer stalls the loop.
    if (spacing < kLongPauses) {
      for (int pass = 0; pass < spacing % 3; ++pass) {
        timedPass(chip);
      }
    } else {
      chip.advance(milliseconds(20) * (spacing - kLongPauses));
    }
    const bool delivered = radio.deliverPacket(fifo, rssiValue, crcOk);
    timedPass(chip);
    if (titleOf(dispGetSSD1306()->frame) != title) {
      fuzz::fail("the title changed after a frame");
    }
    if (!delivered) {
      fuzz::fail("the radio was not in receive mode after a pass");
    }
    if (fifo.empty()) {
      continue;  // nothing to take: PayloadReady needs a byte in the FIFO
    }
    ++counted.frames;
    if (chip.pinLevel(vchip::pc(13)) != settings.dataBlink) {
      fuzz::fail("the LED does not follow the data blink setting after a frame");
    }
    if (fuzz::toneOn() != settings.digitalSound) {
      fuzz::fail("the tone does not follow the sound setting after a frame");
    }
  }
  fuzz::setActiveChip(nullptr);
  return 0;
}
