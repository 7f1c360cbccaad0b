/*
 * Decodes command bytes into register changes and stores data bytes in display RAM. command
 * collects a multi-byte command until its last argument is in, then hands it to execute; commands
 * without arguments go straight to executeSingle. Both share the address pointer with data, which
 * writes one byte and lets advance move on. Misuse is reported to the fault sink and processing
 * carries on, so a fault never stops the byte stream.
 */
#include "devices/ssd1306_controller.h"

#include <iomanip>
#include <sstream>

namespace kit {

namespace {

std::string hex(std::uint8_t byte) {
  std::ostringstream out;
  // int{byte} makes the stream print a number; a plain uint8_t would come out as a character.
  out << "0x" << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << int{byte};
  return out.str();
}

constexpr std::uint8_t kLowest6Bits = 0x3F;
constexpr std::uint8_t kMinimumMultiplex = 15;  // 16 rows at the fewest
constexpr std::uint8_t kChargePumpOn = 0x04;
constexpr std::uint8_t kComPinsFixedBit = 0x02;
constexpr std::uint8_t kComPinsFields = 0x30;

}  // namespace

Ssd1306Controller::Ssd1306Controller(FaultSink fault) : fault_(std::move(fault)) {
  // Display RAM holds no defined picture after power-up: a fixed noise pattern shows
  // a panel that is switched on before it was written.
  std::uint32_t state = 0x2545F491U;
  for (std::uint8_t& byte : ram_) {
    state = (state * 1664525U) + 1013904223U;  // a linear congruential sequence
    // The top byte is used because the low bits of such a sequence repeat after short periods.
    byte = static_cast<std::uint8_t>(state >> 24U);
  }
}

void Ssd1306Controller::reset() {
  registers_ = ControllerRegisters{};
  column_ = 0;
  page_ = 0;
  pageModeStart_ = 0;
  // A half-received command is dropped, so the next command byte counts as a new command and not
  // as an argument.
  command_.clear();
  argumentsDue_ = 0;
}

bool Ssd1306Controller::ramBit(const Ram& ram, int column, int row) {
  // Column 5, row 20 is byte 5 + 128 x 2 = 261, bit 4. Callers keep column within 0 to 127: at()
  // checks only the final index, so column 128 in row 0 would read page 1.
  const int index = column + (kColumns * (row / 8));
  return ((ram.at(static_cast<std::size_t>(index)) >> (row % 8)) & 1U) != 0U;
}

int Ssd1306Controller::argumentCount(std::uint8_t command) {
  switch (command) {
    case 0x20:  // addressing mode
    case 0x81:  // contrast
    case 0x8D:  // charge pump
    case 0xA8:  // multiplex ratio
    case 0xD3:  // display offset
    case 0xD5:  // clock divide and oscillator
    case 0xD9:  // pre-charge periods
    case 0xDA:  // COM pins
    case 0xDB:  // VCOMH deselect level
      return 1;
    case 0x21:  // column window
    case 0x22:  // page window
    case 0xA3:  // vertical scroll area
      return 2;
    case 0x29:  // vertical and horizontal scroll set-up
    case 0x2A:
      return 5;
    case 0x26:  // horizontal scroll set-up
    case 0x27:
      return 6;
    default:
      // Unknown commands count as having no arguments, so whatever follows them is decoded as
      // further commands.
      return 0;
  }
}

void Ssd1306Controller::command(std::uint8_t byte) {
  // Pending arguments come before decoding, since an argument may look like a command: 0x81 0xAF
  // sets the contrast to 175 and does not switch the display on.
  if (argumentsDue_ > 0) {
    command_.push_back(byte);
    if (--argumentsDue_ == 0) {
      const std::uint8_t code = command_.front();
      execute(code, std::vector<std::uint8_t>(command_.begin() + 1, command_.end()));
      command_.clear();
    }
    return;
  }
  argumentsDue_ = argumentCount(byte);
  if (argumentsDue_ > 0) {
    command_.assign(1, byte);
    return;
  }
  executeSingle(byte);
}

void Ssd1306Controller::executeSingle(std::uint8_t command) {
  ControllerRegisters& r = registers_;
  if (command <= 0x0F) {  // page addressing: low nibble of the start column
    // Each nibble command keeps the other half: 0x05 then 0x12 gives column 0x25, which is 37. The
    // two can come in either order.
    column_ = (column_ & 0xF0) | command;
    pageModeStart_ = column_;
  } else if (command <= 0x17) {  // high nibble
    column_ = (column_ & 0x0F) | ((command & 0x07) << 4);
    pageModeStart_ = column_;
  } else if (command >= 0x40 && command <= 0x7F) {
    r.startLine = command & kLowest6Bits;
  } else if (command >= 0xB0 && command <= 0xB7) {
    page_ = command & 0x07;
  } else {
    switch (command) {
      case 0x2E:
        r.scrolling = false;
        break;
      case 0x2F:
        r.scrolling = true;
        fault_("scrolling started: the model shows the picture without scrolling");
        break;
      case 0xA0:
      case 0xA1:
        r.segmentRemap = command == 0xA1;
        break;
      case 0xA4:
      case 0xA5:
        r.entireDisplayOn = command == 0xA5;
        break;
      case 0xA6:
      case 0xA7:
        r.inverted = command == 0xA7;
        break;
      case 0xAE:
        r.displayOn = false;
        break;
      case 0xAF:
        r.displayOn = true;
        // Tested only at this moment, so the charge pump has to be enabled (0x8D with bit 2 set)
        // before 0xAF. The display counts as on either way.
        if (!r.chargePump) {
          fault_("display switched on with the charge pump off: the module has no other panel supply and stays dark");
        }
        break;
      case 0xC0:
      case 0xC8:
        r.comScanReversed = command == 0xC8;
        break;
      case 0xE3:  // no operation
        break;
      default:
        fault_("unknown command " + hex(command));
        break;
    }
  }
}

void Ssd1306Controller::execute(std::uint8_t command, const std::vector<std::uint8_t>& arguments) {
  ControllerRegisters& r = registers_;
  // Safe to index: only commands with at least one argument get here, and only once all of them
  // have arrived.
  const std::uint8_t a = arguments.at(0);
  switch (command) {
    case 0x20:
      if ((a & 0x03U) == 0x03U) {
        fault_("addressing mode 3 is not valid; the mode stays as it was");
      } else {
        r.addressing = static_cast<Addressing>(a & 0x03U);
      }
      break;
    case 0x21:
    case 0x22:
      setWindow(command, a, arguments.at(1));
      break;
    case 0x81:
      r.contrast = a;
      break;
    case 0x8D:
      r.chargePump = (a & kChargePumpOn) != 0U;
      break;
    case 0xA8:
      // The value is the row count less one, so 63 means 64 rows and 14 is refused.
      if ((a & kLowest6Bits) < kMinimumMultiplex) {
        fault_("multiplex ratio " + std::to_string(a & kLowest6Bits) + " is below 15; it stays as it was");
      } else {
        r.multiplex = a & kLowest6Bits;
      }
      break;
    case 0xD3:
      r.displayOffset = a & kLowest6Bits;
      break;
    case 0xD5:
      r.clockDivide = a;
      break;
    case 0xD9:
      r.precharge = a;
      break;
    case 0xDA:
      if ((a & kComPinsFixedBit) == 0U) {
        fault_("COM pins setting " + hex(a) + " lacks its fixed bit 1");
      }
      // The fixed bit is forced on even after the fault: 0x10 is reported, then stored as 0x12.
      r.comPins = static_cast<std::uint8_t>((a & kComPinsFields) | kComPinsFixedBit);
      break;
    case 0xDB:
      r.vcomDeselect = a;
      break;
    // The vertical scroll area, 0xA3, ends up here too. Its arguments have been consumed by now,
    // so they are not mistaken for commands.
    default:  // scroll set-ups: stored by the chip, not shown by this model
      if (r.scrolling) {
        fault_("scroll set-up " + hex(command) + " while scrolling: stop scrolling first");
      }
      break;
  }
}

void Ssd1306Controller::setWindow(std::uint8_t command, std::uint8_t first, std::uint8_t last) {
  ControllerRegisters& r = registers_;
  if (command == 0x21) {
    r.columnStart = first & 0x7FU;
    r.columnEnd = last & 0x7FU;
    // Setting a window moves the pointer on that axis only; reaching the window's corner takes
    // both 0x21 and 0x22. The column that page addressing returns to is left alone.
    column_ = r.columnStart;
  } else {
    r.pageStart = first & 0x07U;
    r.pageEnd = last & 0x07U;
    page_ = r.pageStart;
  }
  // The window is stored even when reversed. Both axes are checked each time, so a reversed one is
  // reported again until it is corrected.
  if ((r.columnStart > r.columnEnd) || (r.pageStart > r.pageEnd)) {
    fault_("address window ends before it starts");
  }
}

void Ssd1306Controller::data(std::uint8_t byte) {
  if (registers_.scrolling) {
    fault_("display RAM written while scrolling: the controller may corrupt it");
  }
  const int index = column_ + (kColumns * page_);
  // The index stays inside the RAM because the masks on the commands and the wrapping in advance
  // hold the column to 0 to 127 and the page to 0 to 7.
  ram_.at(static_cast<std::size_t>(index)) = byte;
  advance();
}

void Ssd1306Controller::advance() {
  const ControllerRegisters& r = registers_;
  switch (r.addressing) {
    case Addressing::Horizontal:
      // With the full window, the byte after column 127 of page 0 goes to column 0 of page 1, and
      // 1024 bytes bring the pointer back to where it began.
      if (++column_ > r.columnEnd) {
        column_ = r.columnStart;
        // Comparing with >= also catches a page set beyond the window by 0xB0 to 0xB7: with pages
        // 0 to 3 and the pointer on 5, the next wrap goes to page 0.
        page_ = page_ >= r.pageEnd ? r.pageStart : page_ + 1;
      }
      break;
    case Addressing::Vertical:
      if (++page_ > r.pageEnd) {
        page_ = r.pageStart;
        column_ = column_ >= r.columnEnd ? r.columnStart : column_ + 1;
      }
      break;
    case Addressing::Page:
      // Page addressing ignores the column window and runs to the edge of the RAM.
      if (++column_ >= kColumns) {
        column_ = pageModeStart_;  // the page pointer stays
      }
      break;
  }
}

}  // namespace kit
