/*
 * Collects level changes from the boards' pins, SPI buses and timer outputs and writes them to one
 * VCD in time order. The constructor turns the selection into declared signals, and beacon() and
 * locator() attach the first board of each kind to its BoardSignals. While a board runs, its
 * callbacks put changes into pending_ through record(). Each toldUntil() then moves the point up
 * to which all live boards have reported, and what lies before it is sorted and written. finish()
 * writes the rest.
 */
#include "waves/wave_recorder.h"

#include <algorithm>
#include <array>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "boards/board_wiring.h"
#include "vchip/timer.h"
#include "waves/spi_waveform.h"

namespace kit {

namespace {

enum class Source : std::uint8_t { Pin, Spi, Timer };

// One signal a board can record: a pin, a timer channel on a pin, or a line of an SPI bus.
struct Probe {
  const char* name;
  const char* group;  // "" for a signal of its own
  Source source;
  vchip::Pin pin{};  // Pin, Timer
  int bus = 0;       // Spi
  SpiLine line = SpiLine::Clock;
  bool byDefault = true;
};

// The pins as the boards wire them: the kit's program sees a board only through
// kit::Board, never through its image's chip classes.
namespace locator = wiring::locator;
namespace beacon = wiring::beacon;
constexpr vchip::Pin kRadioSelect = wiring::kRadioChipSelect;
constexpr vchip::Pin kRadioReset = wiring::kRadioReset;
constexpr vchip::Pin kRadioDio2 = wiring::kRadioDio2;

// The order here is the order of declaration in the file. A name other than "locator" gets the
// beacon's table.
const std::vector<Probe>& probesOf(const std::string& board) {
  static const std::vector<Probe> locator = {
      {"led", "", Source::Pin, locator::kLed},
      {"piezo", "", Source::Timer, locator::kPiezo},
      {"button", "", Source::Pin, locator::kButton},
      {"encoder_a", "", Source::Pin, locator::kEncoderA},
      {"encoder_b", "", Source::Pin, locator::kEncoderB},
      {"radio_dio2", "", Source::Pin, kRadioDio2},
      {"radio_reset", "", Source::Pin, kRadioReset},
      {"radio_cs", "radio", Source::Pin, kRadioSelect},
      {"radio_sck", "radio", Source::Spi, {}, 1, SpiLine::Clock},
      {"radio_mosi", "radio", Source::Spi, {}, 1, SpiLine::Mosi},
      {"radio_miso", "radio", Source::Spi, {}, 1, SpiLine::Miso},
      {"display_cs", "display", Source::Pin, locator::kDisplayChipSelect},
      {"display_dc", "display", Source::Pin, locator::kDisplayDataCommand},
      {"display_reset", "display", Source::Pin, locator::kDisplayReset},
      {"display_sck", "display", Source::Spi, {}, 2, SpiLine::Clock, false},
      {"display_mosi", "display", Source::Spi, {}, 2, SpiLine::Mosi, false},
      {"display_miso", "display", Source::Spi, {}, 2, SpiLine::Miso, false},
  };
  static const std::vector<Probe> beacon = {
      {"led", "", Source::Pin, beacon::kLed},
      {"buzzer", "", Source::Pin, beacon::kBuzzer},
      {"liftoff", "", Source::Pin, beacon::kLiftOff},
      {"analog_enable", "", Source::Pin, beacon::kAnalogEnable},
      {"analog_data", "", Source::Pin, beacon::kAnalogData},
      {"radio_dio2", "", Source::Pin, kRadioDio2},
      {"radio_reset", "", Source::Pin, kRadioReset},
      {"radio_cs", "radio", Source::Pin, kRadioSelect},
      {"radio_sck", "radio", Source::Spi, {}, 1, SpiLine::Clock, false},
      {"radio_mosi", "radio", Source::Spi, {}, 1, SpiLine::Mosi, false},
      {"radio_miso", "radio", Source::Spi, {}, 1, SpiLine::Miso, false},
  };
  return board == "locator" ? locator : beacon;
}

// The constructor goes through the boards in this order, so each board's signals are declared
// together and share one module.
constexpr std::array<const char*, 2> kBoards = {"beacon", "locator"};

// The items of a comma-separated selection, without spaces around them.
std::vector<std::string> itemsOf(const std::string& selection) {
  std::vector<std::string> items;
  std::istringstream in(selection);
  for (std::string item; std::getline(in, item, ',');) {
    // An item of spaces alone is erased whole, since find_first_not_of gives npos, and is then
    // skipped. A selection of blanks and commas therefore counts as empty and brings the defaults.
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    if (!item.empty()) {
      items.push_back(item);
    }
  }
  return items;
}

bool names(const std::string& item, const std::string& board, const Probe& probe) {
  return item == "all" || item == board || item == board + "." + probe.group || item == board + "." + probe.name;
}

}  // namespace

// One board's side of the recorder: it maps pins, bus lines and the timer to VCD signals and
// remembers how far its board has reported. A signal that was not selected has no entry, and its
// events are dropped here.
class WaveRecorder::BoardSignals final : public SignalSink {
 public:
  explicit BoardSignals(WaveRecorder& recorder) : recorder_(recorder) {}

  // Buses count from 1 and index spi_ from 0. A timer's pin goes into pins_ as well, because its
  // plain level counts while the timer does not drive it. There is room for one timer per board.
  void add(const Probe& probe, int signal) {
    if (probe.source == Source::Spi) {
      spi_.at(static_cast<std::size_t>(probe.bus - 1)).at(static_cast<std::size_t>(probe.line)) = signal;
      return;
    }
    pins_.emplace(probe.pin.index(), signal);
    if (probe.source == Source::Timer) {
      timer_ = Timer{probe.pin, signal};
    }
  }

  // A board of this name, made now: its signals from its levels at power-on.
  void attach(Board& board) {
    Chip& chip = board.chip();
    // From here on the board holds back writing: changes at or after this time wait until it
    // reports further.
    told_ = chip.now();
    live_ = true;
    for (const auto& [pin, signal] : pins_) {
      const vchip::Pin p{static_cast<vchip::Port>(pin / vchip::kPinsPerPort),
                         static_cast<std::uint8_t>(pin % vchip::kPinsPerPort)};
      // The dump starts each signal low, so a pin that is high at power-on needs this change to
      // show.
      recorder_.record(chip.now(), signal, chip.pinLevel(p));
    }
    if (timer_) {
      // attach() runs again when another first board of this name is made. Clearing the output and
      // moving drawnUntil to now keeps the earlier board's wave from being drawn on.
      timer_->output = {};
      timer_->drawnUntil = chip.now();
      chip.onTimerOutputChange([this, &chip] { timerChanged(chip); });
      timerChanged(chip);
    }
    // The board and the timer callback both keep a pointer to this object, so the recorder has to
    // outlive the board's running.
    board.recordSignals(this);
  }

  void pinChanged(vchip::Pin pin, bool level, vchip::Nanos time) override {
    const auto found = pins_.find(pin.index());
    // While the timer drives the pin, drawTimer() computes its edges; taking the pin's own changes
    // too would record them twice.
    if (found != pins_.end() && !(timer_ && timer_->output.driven && found->second == timer_->signal)) {
      recorder_.record(time, found->second, level);
    }
  }
  void spiTransaction(int bus, const vchip::SpiTransaction& transaction) override {
    const std::array<int, 3>& lines = spi_.at(static_cast<std::size_t>(bus - 1));
    // With no line of this bus selected, the costly bit-by-bit drawing is skipped.
    if (lines == std::array<int, 3>{-1, -1, -1}) {
      return;
    }
    drawSpiTransaction(transaction, [this, &lines](vchip::Nanos time, SpiLine line, bool level) {
      const int signal = lines.at(static_cast<std::size_t>(line));
      if (signal >= 0) {
        recorder_.record(time, signal, level);
      }
    });
  }
  void toldUntil(vchip::Nanos time) override {
    // The timer's edges have to be pending before told_ moves on. Drawn later, they could lie
    // before changes already written, and VcdWriter would throw.
    drawTimer(time);
    told_ = time;
    recorder_.toldByABoard();
  }

  [[nodiscard]] bool live() const { return live_; }
  [[nodiscard]] vchip::Nanos told() const { return told_; }

 private:
  // A timer channel's output on a pin: a square wave while it switches.
  struct Timer {
    vchip::Pin pin;
    int signal;
    vchip::ChannelOutput output{};
    vchip::Nanos since = 0;
    vchip::Nanos drawnUntil = 0;
  };

  void timerChanged(Chip& chip) {
    // The new output takes effect no earlier than what is already drawn. The old wave is drawn up
    // to that moment first, while its frequency and start are still in timer_.
    const vchip::Nanos now = std::max(chip.now(), timer_->drawnUntil);
    drawTimer(now);
    timer_->output = chip.timerOutputOn(timer_->pin);
    timer_->since = now;
    // A steady output gets its level here. A switching one gets its first edge from the next
    // drawTimer(), whose pass 0 starts exactly at `since`.
    if (!timer_->output.driven || timer_->output.frequencyHz <= 0.0) {
      recorder_.record(now, timer_->signal, timer_->output.driven ? timer_->output.level : chip.pinLevel(timer_->pin));
    }
  }
  // Draws the edges from drawnUntil up to, but not including, `until`, so successive calls join
  // without a gap or a double edge.
  void drawTimer(vchip::Nanos until) {
    if (!timer_ || until <= timer_->drawnUntil) {
      return;
    }
    if (!timer_->output.driven || timer_->output.frequencyHz <= 0.0) {
      timer_->drawnUntil = until;
      return;
    }
    const double period = 1e9 / timer_->output.frequencyHz;
    const double high = period * std::clamp(timer_->output.dutyCycle, 0.0, 1.0);
    const auto edge = [this](double offset) { return timer_->since + static_cast<vchip::Nanos>(offset); };
    // Edges are counted from `since`, not from the last edge, so rounding does not build up. At
    // 4000 Hz and half duty, with since 0, drawnUntil 300000 and until 600000, pass starts at 1:
    // the rise at 250000 is already drawn, the fall at 375000 and the rise at 500000 are recorded,
    // and the fall at 625000 is left for the next call.
    auto pass = static_cast<std::uint64_t>(static_cast<double>(timer_->drawnUntil - timer_->since) / period);
    for (; edge(static_cast<double>(pass) * period) < until; ++pass) {
      const double start = static_cast<double>(pass) * period;
      if (edge(start) >= timer_->drawnUntil) {
        recorder_.record(edge(start), timer_->signal, high > 0.0);
      }
      // At a duty of 0 or 1 there is no falling edge: the level recorded at the start of the
      // period holds throughout.
      if (high > 0.0 && high < period && edge(start + high) >= timer_->drawnUntil && edge(start + high) < until) {
        recorder_.record(edge(start + high), timer_->signal, false);
      }
    }
    timer_->drawnUntil = until;
  }

  WaveRecorder& recorder_;
  std::map<int, int> pins_;  // by pin index
  // By bus, then by SpiLine; -1 marks a line that is not recorded.
  std::array<std::array<int, 3>, 2> spi_{{{-1, -1, -1}, {-1, -1, -1}}};
  std::optional<Timer> timer_;
  vchip::Nanos told_ = 0;
  bool live_ = false;  // a board of this name has been made: until then it holds nothing back
};

WaveRecorder::WaveRecorder(BoardMaker& boards, std::ostream& out, const std::string& selection)
    : boards_(boards), vcd_(out) {
  const std::vector<std::string> items = itemsOf(selection);
  std::vector<bool> used(items.size(), false);
  for (const char* board : kBoards) {
    auto signals = std::make_unique<BoardSignals>(*this);
    for (const Probe& probe : probesOf(board)) {
      // The defaults count only for an empty selection. "locator.radio, beacon.led" declares
      // beacon_led first, then the locator's radio_cs, radio_sck, radio_mosi and radio_miso.
      bool chosen = items.empty() && probe.byDefault;
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (names(items[i], board, probe)) {
          chosen = true;
          used[i] = true;
        }
      }
      if (chosen) {
        signals->add(probe, vcd_.declare(board, std::string(board) + "_" + probe.name));
      }
    }
    boardSignals_.emplace(board, std::move(signals));
  }
  // Each item has to match at least one signal, so a misspelt one is refused even beside good
  // ones, and before start() has written a header.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!used[i]) {
      std::string known;
      for (const char* board : kBoards) {
        for (const Probe& probe : probesOf(board)) {
          known += std::string(known.empty() ? "" : ", ") + board + "." + probe.name;
        }
      }
      throw std::invalid_argument("--vcd-signals: '" + items[i] +
                                  "' names no signal (all, a board, BOARD.radio, BOARD.display, or one of " + known +
                                  ")");
    }
  }
  vcd_.start();
}

WaveRecorder::~WaveRecorder() {
  try {
    finish();
  } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor throws nothing; finish() is there to call first
  }
}

BoardPtr<Beacon> WaveRecorder::beacon(const BoardSetup& setup) {
  BoardPtr<Beacon> board = boards_.beacon(setup);
  if (setup.instance == 0) {  // the signals are the field's first beacon's
    boardSignals_.at("beacon")->attach(*board);
  }
  return board;
}

BoardPtr<Locator> WaveRecorder::locator(const BoardSetup& setup) {
  BoardPtr<Locator> board = boards_.locator(setup);
  if (setup.instance == 0) {
    boardSignals_.at("locator")->attach(*board);
  }
  return board;
}

std::vector<std::string> WaveRecorder::signals() const {
  std::vector<std::string> names;
  for (const char* board : kBoards) {
    for (const Probe& probe : probesOf(board)) {
      names.push_back(std::string(board) + "." + probe.name);
    }
  }
  return names;
}

void WaveRecorder::record(vchip::Nanos time, int signal, bool level) {
  // `order` settles ties: changes in the same nanosecond are written as they were recorded, such
  // as an SPI data level before the clock edge that comes with it.
  if (!finished_) {
    pending_.push_back(Change{time, order_++, signal, level});
  }
}

void WaveRecorder::toldByABoard() {
  // The slowest live board sets the limit: with the beacon told until 5 ms and the locator until 3
  // ms, changes before 3 ms go out. A board not made yet does not count.
  vchip::Nanos until = std::numeric_limits<vchip::Nanos>::max();
  for (const auto& [name, signals] : boardSignals_) {
    if (signals->live()) {
      until = std::min(until, signals->told());
    }
  }
  writeUntil(until);
}

void WaveRecorder::writeUntil(vchip::Nanos time) {
  // A change exactly at `time` stays pending, since a board may still report others at that
  // moment.
  const auto later =
      std::stable_partition(pending_.begin(), pending_.end(), [time](const Change& c) { return c.time < time; });
  // Sorting is needed because a timer's edges arrive in one batch, behind pin changes of the same
  // stretch, and boards report one after another.
  std::sort(pending_.begin(), later,
            [](const Change& a, const Change& b) { return a.time != b.time ? a.time < b.time : a.order < b.order; });
  for (auto c = pending_.begin(); c != later; ++c) {
    vcd_.change(c->time, c->signal, c->level);
  }
  pending_.erase(pending_.begin(), later);
}

void WaveRecorder::finish() {
  if (!finished_) {
    // No board is waited for any more. A running timer's wave ends where its board last reported.
    writeUntil(std::numeric_limits<vchip::Nanos>::max());
    finished_ = true;
  }
}

}  // namespace kit
