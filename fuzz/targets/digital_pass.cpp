// Fuzz target: the locator's digital mode on the virtual chip, through the real
// HAL, with the radio module and the OLED panel on its buses. Each input powers
// the board up with the tick anywhere (across its wrap too), picks the settings,
// then delivers up to 32 frames: any FIFO contents of 0 to 66 bytes, at one of two
// strengths, at any spacing up to 1.26 s, with bus faults between them (stalls of
// either bus, flipped or late bits from the radio, a dead radio, stuck flags).
//
// Checks on what the user sees, every whole frame the panel takes: "DIGITAL" in
// place; the top right either "NO SIG" (or its blink's blank) or a figure from 0 to
// -127 dBm; the tone at 8 Hz per dB above 1540 Hz while a figure shows and sound is
// on, silence otherwise; the payload line only glyphs. Away from faults, exactly:
// after a packet the figure is -RegRssiValue/2 of that packet and the payload line
// is the packet's printable text within its field, until the timeout the settings
// document has passed; after it, "NO SIG"; before any packet, "NO SIG". A frame
// at least every 150 ms. And 1.5 s after a fault the radio listens again.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "boards/locator_board.h"
#include "bus_faults.h"
#include "digitalLocator.h"
#include "display.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "locator_screen.h"
#include "main.h"
#include "piezo.h"
#include "rssi.h"
#include "screen_reader.h"
#include "settings.h"

namespace {

using vchip::milliseconds;
using vchip::Nanos;

constexpr int kMostFrames = 32;
constexpr std::uint8_t kLongPauses = 192;  // spacing bytes from here on pause, below wait for frames
constexpr std::uint8_t kFaultBytes = 224;  // fault bytes from here on start a fault window
constexpr std::size_t kMostFifoBytes = 66;
// Frames checked over the whole run, and those checked exactly: the figures `make fuzz` prints.
struct FrameCount {
  std::uint64_t frames = 0;
  std::uint64_t exact = 0;
  FrameCount() = default;
  FrameCount(const FrameCount&) = delete;
  FrameCount& operator=(const FrameCount&) = delete;
  FrameCount(FrameCount&&) = delete;
  FrameCount& operator=(FrameCount&&) = delete;
  ~FrameCount() {
    if (frames > 0U && std::getenv("KIT_FUZZ_COUNT_FRAMES") != nullptr) {
      static_cast<void>(std::fprintf(stderr, "digital_pass: %llu frames checked, %llu exactly\n",
                                     static_cast<unsigned long long>(frames), static_cast<unsigned long long>(exact)));
    }
  }
};
FrameCount counted;

// The Timeout item's options as the settings document them.
constexpr std::array<Nanos, 6> kTimeouts = {milliseconds(50),  milliseconds(100), milliseconds(250),
                                            milliseconds(500), milliseconds(750), milliseconds(1000)};
constexpr Nanos kSetUp = milliseconds(200);  // the board, the panel's reset and the radio's
constexpr Nanos kFrameGapBound = milliseconds(150);
constexpr Nanos kAfterFault = milliseconds(1500);  // the radio set up again, the panel too
constexpr Nanos kTick = milliseconds(2);           // a soft timer may end up to a tick early or late
constexpr vchip::Pin kDisplayDataCommand = vchip::pa(9);
constexpr std::size_t kFrameBytes = 1024;

struct Chosen {
  bool sound;
  bool blink;
  bool payload;
  Nanos timeout;
  std::array<std::uint8_t, 4> selections;  // Sound, Data blink, Timeout, Show payload
};

Chosen settingsFrom(fuzz::Input& input) {
  Chosen s{};
  for (std::uint8_t& selection : s.selections) {
    selection = input.byte();
  }
  s.selections[0] %= 2U;
  s.selections[1] %= 2U;
  s.selections[2] %= kTimeouts.size();
  s.selections[3] %= 2U;
  // In every two-way selector option 0 is on.
  s.sound = s.selections[0] == 0U;
  s.blink = s.selections[1] == 0U;
  s.timeout = kTimeouts.at(s.selections[2]);
  s.payload = s.selections[3] == 0U;
  return s;
}

// The tick to start from: 0, or up to 524 s before its wrap, which the smallest
// choices reach within the run.
std::uint32_t tickFrom(std::uint16_t word) { return word == 0U ? 0U : 0U - (8U * word); }

struct Delivery {
  Nanos at;
  std::uint8_t rssiValue;
  std::string line;
  bool clean;           // away from every fault
  Nanos shownFrom = 0;  // the end of the frame the panel was taking then: the next pass takes it
};

struct Frame {
  Nanos begin;
  Nanos end;
};

class Run {
 public:
  Run(fuzz::Input& input, const Chosen& chosen)
      : settings_(chosen),
        board_(medium_, kit::LocatorBoardOptions{.tickStart = tickFrom(input.word()), .bootFirmware = false}) {
    fuzz::prepare(board_.chip());
    board_.chip().boot([selections = chosen.selections] {
      HAL_Init();
      SystemClock_Config();
      MX_GPIO_Init();
      MX_SPI1_Init();
      MX_SPI2_Init();
      MX_TIM2_Init();
      dispInit(&hspi2);
      piezoInit(&htim2);
      digitalLocatorInit(&hspi1);
      rssiClear();
      itemDigitalSound.selected = selections[0];
      itemDataBlink.selected = selections[1];
      itemDigitalTimeout.selected = selections[2];
      itemShowPayload.selected = selections[3];
      menuUpdateSettings();
      digitalLocatorStart();
      for (;;) {
        digitalLocatorLoop();
      }
    });
    runFor(kSetUp);
  }

  void addFault(const fuzz::FaultWindow& window) {
    fuzz::schedule(window, board_.chip(), board_.radio());
    faults_.push_back(window);
  }

  // Runs until `frames` more whole frames have reached the panel, or for at most `limit`.
  void waitFrames(int frames, Nanos limit) {
    const std::size_t until = frames_.size() + static_cast<std::size_t>(frames);
    const Nanos end = now() + limit;
    while (frames_.size() < until && now() < end) {
      step();
    }
  }

  void runFor(Nanos duration) {
    const Nanos end = now() + duration;
    while (now() < end) {
      step();
    }
  }

  // Delivers the frame while the panel takes one, when the radio is not being read.
  void deliver(const std::vector<std::uint8_t>& fifo, std::uint8_t rssiValue) {
    const Nanos end = now() + milliseconds(3000);
    while (!frameInProgress() && now() < end) {
      step();
    }
    const bool inFrame = frameInProgress();
    if (!board_.radio().deliverPacket(fifo, rssiValue, true)) {
      if (now() > lastFaultEnd() + kAfterFault) {
        fuzz::fail("the radio was not listening " + std::to_string((now() - lastFaultEnd()) / milliseconds(1)) +
                   " ms after the last fault");
      }
      return;
    }
    if (fifo.empty()) {
      return;  // nothing to take: no packet for the firmware
    }
    deliveries_.push_back(
        Delivery{now(), rssiValue, fuzz::expectedPayloadLine(fifo), inFrame && !faultNear(now(), now())});
  }

  [[nodiscard]] Nanos now() const { return board_.chip().now(); }

 private:
  [[nodiscard]] bool frameInProgress() {
    const auto& log = board_.chip().spi(2).transactions();
    return !log.empty() && log.back().end == 0 && board_.chip().pinLevel(kDisplayDataCommand) &&
           log.back().mosi.size() < kFrameBytes - 64U;
  }

  [[nodiscard]] Nanos lastFaultEnd() const {
    Nanos end = 0;
    for (const fuzz::FaultWindow& window : faults_) {
      end = std::max(end, window.until);
    }
    return end;
  }

  // Whether a fault window, or the time the boards need after one, overlaps [from, until].
  [[nodiscard]] bool faultNear(Nanos from, Nanos until) const {
    return std::any_of(faults_.begin(), faults_.end(), [&](const fuzz::FaultWindow& window) {
      return window.from < until && window.until + kAfterFault > from;
    });
  }

  void step() {
    board_.runFor(milliseconds(1));
    takeFrames();
  }

  // The frames the panel took since the last look; the latest is checked while the
  // panel still shows it whole.
  void takeFrames() {
    const auto& log = board_.chip().spi(2).transactions();
    std::optional<Frame> latest;
    for (std::size_t i = seen_; i < log.size(); ++i) {
      if (log[i].end == 0) {
        break;
      }
      seen_ = i + 1U;
      if (log[i].mosi.size() == kFrameBytes) {
        latest = Frame{log[i].begin, log[i].end};
        frames_.push_back(*latest);
      }
    }
    for (Delivery& delivery : deliveries_) {
      if (delivery.shownFrom == 0 && !frames_.empty() && frames_.back().end > delivery.at) {
        delivery.shownFrom = frames_.back().end;
      }
    }
    if (latest && !(log.back().end == 0 && board_.chip().pinLevel(kDisplayDataCommand))) {
      check(*latest);
    }
  }

  [[nodiscard]] std::optional<double> toneAt(Nanos time) {
    for (const kit::ToneSpan& span : board_.piezo().history()) {
      if (span.begin <= time && (!span.end || *span.end > time)) {
        return span.frequencyHz > 0.0 ? std::optional(span.frequencyHz) : std::nullopt;
      }
    }
    return std::nullopt;
  }

  void check(const Frame& frame) {
    const Nanos passFrom = frames_.size() >= 2U ? frames_[frames_.size() - 2U].end : 0;
    const bool nearFault = faultNear(passFrom, frame.end);
    if (passFrom != 0 && !nearFault && frame.end - passFrom > kFrameGapBound) {
      fuzz::fail("no frame for " + std::to_string((frame.end - passFrom) / milliseconds(1)) + " ms");
    }
    if (nearFault && faultNear(frame.begin, frame.end)) {
      // A display fault may leave any picture until the panel is set up again.
      const bool displayFault = std::any_of(faults_.begin(), faults_.end(), [&](const fuzz::FaultWindow& w) {
        return w.fault == fuzz::BusFault::DisplayStall && w.from < frame.end && w.until + kAfterFault > frame.begin;
      });
      if (displayFault) {
        return;
      }
    }
    ++counted.frames;
    const kit::PanelPicture picture = board_.panel().picture();
    if (test::ScreenReader::mono12().read(picture, 0, 13, 7) != "DIGITAL") {
      fuzz::fail("the title is not \"DIGITAL\"");
    }
    const fuzz::TopRight top = fuzz::readTopRight(picture);
    if (!top.noSignal && (!top.dbm || *top.dbm > 0 || *top.dbm < -127)) {
      fuzz::fail("the top right shows neither NO SIG nor a figure from 0 to -127 dBm");
    }
    std::string line;
    const bool lineRead = fuzz::readPayloadLine(picture, line);
    if (lineRead && line.find(fuzz::kNoGlyph) != std::string::npos) {
      fuzz::fail("the payload line holds \"" + line + "\": something that is no glyph");
    }
    if (top.noSignal && lineRead && line != std::string(fuzz::kScreenCells, ' ')) {
      fuzz::fail("the payload line holds \"" + line + "\" without a signal");
    }
    // The tone as the pass that drew the frame left it: the next pass begins after its end.
    const std::optional<double> tone = toneAt(frame.end - 1);
    if (top.noSignal && tone) {
      fuzz::fail("a tone with no signal");
    }
    if (top.dbm && settings_.sound != tone.has_value()) {
      fuzz::fail(settings_.sound ? "no tone with a figure and sound on" : "a tone with sound off");
    }
    if (top.dbm && tone && !fuzz::toneAgrees(*tone, *top.dbm)) {
      fuzz::fail("a tone of " + std::to_string(*tone) + " Hz for " + std::to_string(*top.dbm) + " dBm");
    }
    checkExactly(frame, passFrom, top, lineRead ? std::optional(line) : std::nullopt);
  }

  // Away from faults: the last packet's figure and text until its timeout, then NO SIG.
  void checkExactly(const Frame& frame, Nanos passFrom, const fuzz::TopRight& top,
                    const std::optional<std::string>& line) {
    if (faultNear(passFrom, frame.end)) {
      return;
    }
    const Delivery* last = nullptr;
    for (const Delivery& delivery : deliveries_) {
      if (delivery.at < passFrom) {
        last = &delivery;
      }
    }
    if (last == nullptr) {
      if (faults_.empty() && !top.noSignal) {
        fuzz::fail("a figure before any packet");
      }
      return;
    }
    if (!last->clean || last->shownFrom == 0 || passFrom < last->shownFrom) {
      return;
    }
    ++counted.exact;
    if (frame.begin + kTick < last->shownFrom + settings_.timeout) {
      const int expected = fuzz::expectedDbm(last->rssiValue);
      if (top.dbm != expected) {
        fuzz::fail("the figure is not " + std::to_string(expected) + " dBm " +
                   std::to_string((frame.begin - last->at) / milliseconds(1)) + " ms after the packet");
      }
      const std::string shown = settings_.payload ? last->line : std::string(fuzz::kScreenCells, ' ');
      if (line && *line != shown) {
        fuzz::fail("the payload line holds \"" + *line + "\" where \"" + shown + "\" belongs");
      }
    } else if (passFrom > last->shownFrom + settings_.timeout + kTick && !top.noSignal) {
      fuzz::fail("a figure " + std::to_string((passFrom - last->shownFrom) / milliseconds(1)) +
                 " ms after the packet, past the timeout of " + std::to_string(settings_.timeout / milliseconds(1)) +
                 " ms");
    }
  }

  Chosen settings_;
  kit::RadioMedium medium_{1};
  kit::LocatorBoard board_;
  std::vector<fuzz::FaultWindow> faults_;
  std::vector<Delivery> deliveries_;
  std::vector<Frame> frames_;
  std::size_t seen_ = 0;
};

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer's entry point
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const Chosen chosen = settingsFrom(input);
  Run run(input, chosen);
  const std::array<std::uint8_t, 2> levels = {input.byte(), input.byte()};
  for (int frame = 0; frame < kMostFrames && !input.empty(); ++frame) {
    const std::uint8_t faultByte = input.byte();
    if (faultByte >= kFaultBytes) {
      const std::uint8_t kind = input.byte();
      run.addFault(fuzz::faultFrom(kind, input.byte(), run.now()));
    }
    const std::uint8_t spacing = input.byte();
    const std::uint8_t strength = levels.at(input.byte() & 1U);
    const std::vector<std::uint8_t> fifo = input.bytes(input.byte() % (kMostFifoBytes + 1U));
    if (spacing < kLongPauses) {
      run.waitFrames(1 + (spacing % 3), milliseconds(3000));
    } else {
      run.runFor(milliseconds(20) * (spacing - kLongPauses));
    }
    run.deliver(fifo, strength);
  }
  run.runFor(chosen.timeout + milliseconds(200));  // past the timeout after the last packet
  return 0;
}
