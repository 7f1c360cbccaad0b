/*
 * Feeds the bytes from the SPI bus to a controller model and turns the controller's state into
 * pictures. exchange() routes each byte as a command or as data, while the reset watcher and
 * chipSelectChanged() decide when that state is copied as a finished frame. picture() works from
 * the live state and lastFrame() from the copy, each through its own cache. Wrong use of the bus
 * or the reset line is reported to the chip and does not throw.
 */
#include "devices/oled_panel.h"

#include "devices/panel_view.h"

namespace kit {

OledPanel::OledPanel(Chip& chip, Pin dataCommand, Pin reset)
    : chip_(chip),
      dataCommand_(dataCommand),
      controller_([this](const std::string& fault) { note(fault); }),
      resetHeld_(!chip.pinLevel(reset)),
      resetSince_(chip.now()),
      resetWatch_(chip.watchPin(reset, [this](bool level) { resetLineChanged(level); })) {
  // changedSinceFrame_ starts out true, so this copies the initial state and lastFrame() has a
  // frame before any transfer.
  takeFrame();
}

OledPanel::~OledPanel() { chip_.unwatchPin(resetWatch_); }

void OledPanel::note(const std::string& fault) {
  // Faults are told apart by their whole text, so reset pulses of 1000 ns and 2000 ns are reported
  // separately.
  if (noted_.insert(fault).second) {
    chip_.report("OLED panel: " + fault);
  }
}

void OledPanel::resetLineChanged(bool level) {
  if (!level) {
    resetHeld_ = true;
    resetSince_ = chip_.now();
    controller_.reset();  // the controller is held in its reset state while the line is low
    changedSinceFrame_ = true;
    takeFrame();
    return;
  }
  // A rising level counts as the end of a pulse only if the line was seen low before.
  if (!resetHeld_) {
    return;
  }
  resetHeld_ = false;
  const Nanos pulse = chip_.now() - resetSince_;
  // A short pulse has already reset the controller when the line fell, but it does not set
  // resetOnce_, so without an earlier good pulse later bytes are reported as well.
  if (pulse < kMinResetPulse) {
    note("reset pulse of " + std::to_string(pulse) + " ns, shorter than the 3 us the controller needs");
    return;
  }
  resetOnce_ = true;
}

void OledPanel::chipSelectChanged(bool selected, Nanos /*now*/) {
  // Selecting restarts the controller's bit counter; bytes arrive whole in this model.
  // Deselecting ends a transfer: what it sent is a whole frame, or a whole command.
  if (!selected) {
    takeFrame();
  }
}

void OledPanel::takeFrame() {
  if (changedSinceFrame_) {
    frame_.registers = controller_.registers();
    frame_.ram = controller_.ram();
    changedSinceFrame_ = false;
  }
}

void OledPanel::checkFormat(const SpiFormat& format) {
  if (format.clockHz > kMaxClockHz) {
    note("serial clock of " + std::to_string(format.clockHz) + " Hz, above the controller's 10 MHz");
  }
  if (format.bits != 8 || format.lsbFirst) {
    note("frames must be 8 bits, most significant bit first");
  }
  // Equal flags mean the rising edge: idle low with the first edge is mode 0, idle high with the
  // second is mode 3. Modes 1 and 2 have unequal flags.
  if (format.clockIdleHigh != format.secondEdge) {
    note("data must be taken on the rising clock edge (SPI mode 0 or 3)");
  }
}

std::uint16_t OledPanel::exchange(std::uint16_t mosi, const SpiFormat& format, Nanos /*now*/) {
  checkFormat(format);
  // These bytes reach neither the controller nor the counters, and the frame stays unchanged.
  if (resetHeld_) {
    note("bytes sent while the reset line is low are lost");
    return 0;
  }
  if (!resetOnce_) {
    // Only reported: the byte is still carried out below.
    note("driven before its reset pulse: the controller's state is undefined after power-up");
  }
  const auto byte = static_cast<std::uint8_t>(mosi);
  changedSinceFrame_ = true;
  if (chip_.pinLevel(dataCommand_)) {
    ++dataBytes_;
    controller_.data(byte);
  } else {
    ++commandBytes_;
    controller_.command(byte);
  }
  return 0;  // the module has no data output
}

const PanelPicture& OledPanel::ShownPicture::of(const ControllerRegisters& registers,
                                                const Ssd1306Controller::Ram& ram) {
  // valid forces the first computation; without it, a controller state equal to the default one
  // would return a picture that was never worked out.
  if (!valid || state.registers != registers || state.ram != ram) {
    state.registers = registers;
    state.ram = ram;
    picture = viewOf(registers, ram);
    valid = true;
  }
  return picture;
}

PanelPicture OledPanel::picture() const { return shown_.of(controller_.registers(), controller_.ram()); }

PanelPicture OledPanel::lastFrame() const { return framed_.of(frame_.registers, frame_.ram); }

}  // namespace kit
