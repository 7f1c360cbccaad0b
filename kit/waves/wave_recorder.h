// The boards' pins and buses as waveforms: a BoardMaker that makes its boards with
// another and records the signals of each into one VCD, in virtual time. Each board
// tells its chip's logs (kit::SignalSink) as it runs; what every board has told up
// to a moment is written out in time order, so memory holds only about a quantum.
//
// Signals, named BOARD.SIGNAL (BOARD_SIGNAL in the file, in a module per board), in groups:
//   locator  led piezo button encoder_a encoder_b radio_dio2 radio_reset
//            radio: radio_cs radio_sck radio_mosi radio_miso (SPI1)
//            display: display_cs display_dc display_reset display_sck display_mosi display_miso (SPI2)
//   beacon   led buzzer liftoff analog_enable analog_data radio_dio2 radio_reset
//            radio: radio_cs radio_sck radio_mosi radio_miso (SPI1)
// A selection lists BOARD, BOARD.GROUP or BOARD.SIGNAL, comma-separated, or "all".
// The default is every pin, chip select included, and the locator's radio bus at bit
// level (1.3 MB of waveform a second): the beacon polls its radio all the time (4 MB a
// second) and the display bus carries a screen every pass (14 MB a second).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "waves/vcd_writer.h"
#include "world/board_images.h"

namespace kit {

class WaveRecorder final : public BoardMaker {
 public:
  // Throws std::invalid_argument, naming the signals there are, for a selection
  // that names none of them.
  WaveRecorder(BoardMaker& boards, std::ostream& out, const std::string& selection = "");
  WaveRecorder(const WaveRecorder&) = delete;
  WaveRecorder& operator=(const WaveRecorder&) = delete;
  ~WaveRecorder() override;

  BoardPtr<Beacon> beacon(const BoardSetup& setup) override;
  BoardPtr<Locator> locator(const BoardSetup& setup) override;

  // Writes all that the boards have told; nothing is recorded after it.
  void finish();
  // The signals recorded, as BOARD.SIGNAL.
  [[nodiscard]] std::vector<std::string> signals() const;

 private:
  class BoardSignals;
  struct Change {
    vchip::Nanos time;
    std::uint64_t order;
    int signal;
    bool level;
  };
  void record(vchip::Nanos time, int signal, bool level);
  // A board has told all it will up to a time: what every board has told goes out.
  void toldByABoard();
  void writeUntil(vchip::Nanos time);

  BoardMaker& boards_;
  VcdWriter vcd_;
  std::map<std::string, std::unique_ptr<BoardSignals>> boardSignals_;
  std::vector<Change> pending_;
  std::uint64_t order_ = 0;
  bool finished_ = false;
};

}  // namespace kit
