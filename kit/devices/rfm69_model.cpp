/*
 * Simulates a radio module driven byte by byte over SPI. Each exchange first passes the wiring
 * faults and the access checks, then brings the receiver up to the current time, and only then
 * reads or writes a register; writes to the mode register start and stop the receiver and
 * transmitter. Received frames are worked out when the chip is next accessed, while sending starts
 * from a scheduled action or from the end of a FIFO write. The register file, the FIFO and the
 * mode are shared by all these paths.
 */
#include "devices/rfm69_model.h"

#include <algorithm>
#include <string>

#include "devices/rfm69_timing.h"

namespace kit {

using rfm69::Mode;
using rfm69::Reg;

namespace {

constexpr std::uint32_t kMaxClockHz = 10'000'000;
constexpr std::uint8_t kWriteAccess = 0x80;
constexpr std::uint8_t kAddressMask = 0x7F;
constexpr std::uint8_t kLastMode = static_cast<std::uint8_t>(Mode::Receive);

// Rounds down: 1999 ns reads as 1 us.
std::string microsecondsText(Nanos duration) { return std::to_string(duration / 1000U) + " us"; }

}  // namespace

// The members' declaration order matters here: the name must be set before it joins the medium,
// and the radio id must exist before the receiver and transmitter take it.
Rfm69Model::Rfm69Model(Chip& chip, RadioMedium& medium, std::string name, Rfm69Wiring wiring, rfm69::Variant variant)
    : chip_(chip),
      medium_(medium),
      name_(std::move(name)),
      wiring_(wiring),
      variant_(variant),
      radio_(medium.join(name_)),
      receiver_(medium, radio_),
      transmitter_(medium, radio_),
      accessibleFrom_(chip.now() + rfm69::kPowerOnStartup) {
  if (wiring_.reset) {
    resetWatch_ = chip_.watchPin(*wiring_.reset, [this](bool level) { resetLineChanged(level); });
    // A line that is already high counts as a pulse beginning now, so its later fall is measured
    // from power-up.
    if (chip_.pinLevel(*wiring_.reset)) {
      resetLineChanged(true);
    }
  }
  chip_.attachSpi(wiring_.bus, *this, wiring_.chipSelect);
}

Rfm69Model::~Rfm69Model() {
  // The watch's callback holds a pointer to this object, so it must go first.
  if (resetWatch_) {
    chip_.unwatchPin(*resetWatch_);
  }
  medium_.leave(radio_);
}

void Rfm69Model::chipSelectChanged(bool selected, Nanos now) {
  if (selected) {
    addressed_ = false;
    wroteFifo_ = false;
    onlyReads_ = true;
    return;
  }
  // Waiting for the end of the transaction lets a packet written in one go reach the FIFO whole,
  // rather than starting on its first byte.
  if (wroteFifo_ && mode_ == Mode::Transmit) {
    tryTransmit(now);  // with the start condition met by the bytes just written
  }
}

bool Rfm69Model::deliverPacket(std::span<const std::uint8_t> fifo, std::uint8_t rssiValue, bool crcOk) {
  if (mode_ != Mode::Receive) {
    return false;
  }
  // Frames already due are handled first, so they cannot later land on top of the contents placed
  // here.
  catchUp(chip_.now());
  fifo_.clear();
  fifo_.push(fifo);
  receiver_.hold(rssiValue, crcOk);
  return true;
}

std::uint8_t Rfm69Model::onTheWire(std::uint8_t reply) {
  std::uint8_t sent = reply ^ faults_.misoFlipped;
  if (faults_.misoLate) {
    const bool last = (sent & 1U) != 0U;
    // The whole stream shifts by one bit: replies 0x01 then 0x00 arrive as 0x00 then 0x80 when the
    // bit before them was 0.
    sent = static_cast<std::uint8_t>((sent >> 1U) | (misoLastBit_ ? 0x80U : 0U));
    misoLastBit_ = last;
  }
  return sent;
}

std::uint16_t Rfm69Model::exchange(std::uint16_t mosi, const SpiFormat& format, Nanos now) {
  // Returning before the answer is worked out keeps registers, FIFO and address untouched.
  if (faults_.dead) {
    return 0;
  }
  if (faults_.misoFlipped != 0U || faults_.misoLate) {
    return onTheWire(static_cast<std::uint8_t>(answer(mosi, format, now)));
  }
  return answer(mosi, format, now);
}

std::uint16_t Rfm69Model::answer(std::uint16_t mosi, const SpiFormat& format, Nanos now) {
  const bool usable = formatAccepted(format) && accessible(now);
  if (!usable || mode_ == Mode::Receive) {
    onlyReads_ = false;  // a misuse, or a receiver that follows the air
  }
  if (!usable) {
    return 0;
  }
  catchUp(now);
  // The boost may still be on while the receiver starts up; it is reported only once the mode is
  // ready.
  if (mode_ == Mode::Receive && now >= modeReadyAt_ && regs_.boostOn()) {
    reportOnce("receives with the +20 dBm boost on: it must be off once the receiver runs");
  }
  const auto byte = static_cast<std::uint8_t>(mosi);
  // The first byte of a transaction is the address: 0x81 means a write that starts at register 1,
  // with the next data byte going to register 2.
  if (!addressed_) {
    addressed_ = true;
    writing_ = (byte & kWriteAccess) != 0U;
    address_ = byte & kAddressMask;
    return 0;
  }
  const auto reg = static_cast<Reg>(address_);
  // Reading the FIFO removes a byte, and the signal strength registers follow a measurement, so a
  // repeat of these reads could answer differently.
  if (writing_ || reg == Reg::Fifo || reg == Reg::RssiConfig || reg == Reg::RssiValue) {
    onlyReads_ = false;
  }
  std::uint8_t reply = 0;
  if (writing_) {
    // While a byte is written the chip sends out what the register held before.
    reply = address_ == static_cast<std::uint8_t>(Reg::Fifo) ? 0U : peekRegister(address_, now);
    writeRegister(address_, byte, now);
  } else {
    reply = readRegister(address_, now);
  }
  // Staying on the FIFO's address allows a burst of its bytes in one transaction. Other addresses
  // count up and wrap from 0x7F to 0.
  if (address_ != static_cast<std::uint8_t>(Reg::Fifo)) {
    address_ = (address_ + 1U) & kAddressMask;
  }
  return reply;
}

// Goes through every check rather than stopping at the first, so one frame can give several
// reports. A wrong SPI mode is reported but does not refuse the byte.
bool Rfm69Model::formatAccepted(const SpiFormat& format) {
  bool accepted = true;
  if (format.bits != 8U) {
    reportOnce("SPI frames of " + std::to_string(format.bits) + " bits; the chip takes 8-bit frames");
    accepted = false;
  }
  if (format.clockIdleHigh || format.secondEdge) {
    // Still clocked in: the bus hands the chip the bits it samples on its rising edges.
    const int spiMode = (format.clockIdleHigh ? 2 : 0) + (format.secondEdge ? 1 : 0);
    reportOnce("SPI mode " + std::to_string(spiMode) + "; the chip takes mode 0");
  }
  if (format.lsbFirst) {
    reportOnce("SPI least significant bit first; the chip takes the most significant bit first");
    accepted = false;
  }
  if (format.clockHz > kMaxClockHz) {
    reportOnce("SPI clock of " + std::to_string(format.clockHz) + " Hz; the chip takes at most 10 MHz");
    accepted = false;
  }
  return accepted;
}

std::optional<Nanos> Rfm69Model::answersHoldUntil(Nanos now) const {
  if (!onlyReads_ || inReset_ || faults_.misoLate) {  // a late line carries a bit from one byte to the next
    return std::nullopt;
  }
  Nanos until = vchip::Spi::kAlways;
  // The earliest change still ahead limits how long the answers stand. At time 400, with the mode
  // ready at 500 and access allowed since 300, they hold until 500.
  for (const Nanos change :
       {modeReadyAt_, accessibleFrom_, transmitter_.nextChange(now).value_or(vchip::Spi::kAlways)}) {
    if (change > now) {
      until = std::min(until, change);
    }
  }
  return until;
}

bool Rfm69Model::accessible(Nanos now) {
  if (inReset_) {
    reportOnce("accessed while its reset line is high");
    return false;
  }
  if (now < accessibleFrom_) {
    reportOnce("accessed " + microsecondsText(accessibleFrom_ - now) + " before it has started");
    return false;
  }
  return true;
}

// Works on edges: the rise starts the pulse and the fall ends it. A repeated level changes
// nothing, so the start time is not moved.
void Rfm69Model::resetLineChanged(bool level) {
  const Nanos now = chip_.now();
  if (level && !inReset_) {
    inReset_ = true;
    resetRaisedAt_ = now;
    return;
  }
  if (level || !inReset_) {
    return;
  }
  inReset_ = false;
  // Too short a pulse leaves registers, FIFO and mode as they were.
  if (now - resetRaisedAt_ < rfm69::kResetPulseMinimum) {
    reportOnce("reset pulse of " + microsecondsText(now - resetRaisedAt_) + " is shorter than the 100 us it needs");
    return;
  }
  resetChip(now);
}

void Rfm69Model::resetChip(Nanos now) {
  transmitter_.stop(now);
  receiver_.reset();
  regs_.reset();
  fifo_.clear();
  mode_ = Mode::Standby;  // the chip leaves reset in standby
  modeReadyAt_ = now;
  // Counting the reset as a mode change cancels a transmission start scheduled before it.
  ++modeChanges_;
  accessibleFrom_ = now + rfm69::kResetStartup;
}

std::uint8_t Rfm69Model::readRegister(std::uint8_t address, Nanos now) {
  if (address == static_cast<std::uint8_t>(Reg::RssiValue) && mode_ == Mode::Receive) {
    // Only the first reading since the last frame sets this time; later ones keep it and just
    // raise the count.
    firstReadingAt_ = readingsBeforeFrame_++ == 0 ? now : firstReadingAt_;
    lastReadingAt_ = now;
  }
  if (address != static_cast<std::uint8_t>(Reg::Fifo)) {
    return peekRegister(address, now);
  }
  const std::uint8_t byte = fifo_.pop();
  fifoMayHaveEmptied(now);
  return byte;
}

// Has no side effects, so it can also supply the old value sent back during a write. Absent
// registers and the FIFO give 0 here; taking a FIFO byte is left to readRegister.
std::uint8_t Rfm69Model::peekRegister(std::uint8_t address, Nanos now) const {
  if (!rfm69::Registers::exists(address)) {
    return 0;
  }
  switch (static_cast<Reg>(address)) {
    case Reg::Fifo:
      return 0;
    case Reg::OpMode:
      return regs_.get(address) & static_cast<std::uint8_t>(~rfm69::kOpModeListenAbort);
    case Reg::RssiConfig:
      return receiver_.rssiDone(now) ? rfm69::kRssiConfigDone : 0U;
    case Reg::RssiValue:
      return receiver_.rssiValue(now, regs_);
    case Reg::IrqFlags1:
      return irqFlags1(now);
    case Reg::IrqFlags2:
      return irqFlags2(now);
    default:
      return regs_.get(address);
  }
}

void Rfm69Model::writeRegister(std::uint8_t address, std::uint8_t value, Nanos now) {
  // Such writes are dropped without a report.
  if (!rfm69::Registers::exists(address) || rfm69::Registers::readOnly(address)) {
    return;
  }
  switch (static_cast<Reg>(address)) {
    case Reg::Fifo:
      fifo_.push(value);
      wroteFifo_ = true;
      return;
    case Reg::OpMode:
      writeOpMode(value, now);
      return;
    case Reg::RssiConfig:
      if ((value & rfm69::kRssiConfigStart) != 0U) {
        receiver_.startRssi(now, regs_);
      }
      return;
    case Reg::IrqFlags2:
      // Writing a 1 to this flag empties the FIFO along with it, so a packet held there is given
      // up too. The other bits have no effect.
      if ((value & rfm69::kIrqFlags2FifoOverrun) != 0U) {
        fifo_.clear();
        fifoMayHaveEmptied(now);
      }
      return;
    case Reg::PacketConfig2:
      // The restart bit is a command, not a setting, so it is not stored. Outside receive mode it
      // does nothing.
      regs_.set(address, value & static_cast<std::uint8_t>(~rfm69::kPacketConfig2RestartRx));
      if ((value & rfm69::kPacketConfig2RestartRx) != 0U && mode_ == Mode::Receive) {
        fifo_.clear();
        fifoMayHaveEmptied(now);
        receiver_.restart(now, regs_);
      }
      return;
    default:
      regs_.set(address, value);
      return;
  }
}

void Rfm69Model::writeOpMode(std::uint8_t value, Nanos now) {
  if ((value & rfm69::kOpModeSequencerOff) != 0U) {
    reportOnce("sequencer switched off: manual mode control is not modelled");
  }
  if ((value & rfm69::kOpModeListenOn) != 0U) {
    reportOnce("listen mode is not modelled");
  }
  regs_.set(Reg::OpMode, value & static_cast<std::uint8_t>(~rfm69::kOpModeListenAbort));
  const auto code = static_cast<std::uint8_t>((value & rfm69::kOpModeModeMask) >> rfm69::kOpModeModeShift);
  // The register keeps the reserved value, but the sequencer stays in its present mode.
  if (code > kLastMode) {
    reportOnce("reserved mode " + std::to_string(code) + " commanded");
    return;
  }
  // Writing the current mode again must not restart it, or a change to another bit of this
  // register would interrupt reception.
  if (static_cast<Mode>(code) != mode_) {
    enterMode(static_cast<Mode>(code), now);
  }
}

// Stops what the old mode was running before the new one starts. The FIFO is emptied only on
// entering receive mode, so bytes loaded in standby survive the change to transmit.
void Rfm69Model::enterMode(Mode next, Nanos now) {
  const Mode previous = mode_;
  if (previous == Mode::Receive) {
    receiver_.stop(now, regs_);
  }
  if (previous == Mode::Transmit) {
    transmitter_.stop(now);
  }
  mode_ = next;
  ++modeChanges_;
  modeReadyAt_ = now + rfm69::modeChangeTime(previous, next, regs_);
  if (next == Mode::Receive) {
    checkSupported(Use::Receive);
    fifo_.clear();  // the packet engine starts afresh
    receiver_.start(now, modeReadyAt_, regs_);
  } else if (next == Mode::Transmit) {
    transmitter_.start(modeReadyAt_);
    // Covers a FIFO filled before the mode change, where no later write would trigger the start.
    scheduleTransmission(modeReadyAt_);
  }
}

std::uint8_t Rfm69Model::irqFlags1(Nanos now) const {
  const bool modeReady = now >= modeReadyAt_;
  const bool synthesizing = mode_ == Mode::Synthesizer || mode_ == Mode::Transmit || mode_ == Mode::Receive;
  std::uint8_t flags = 0;
  flags |= modeReady ? rfm69::kIrqFlags1ModeReady : 0U;
  flags |= mode_ == Mode::Receive && receiver_.ready(now) ? rfm69::kIrqFlags1RxReady : 0U;
  flags |= mode_ == Mode::Transmit && transmitter_.ready(now) ? rfm69::kIrqFlags1TxReady : 0U;
  flags |= synthesizing && modeReady ? rfm69::kIrqFlags1PllLock : 0U;
  // Applied last, so the lock and receiver or transmitter flags still behave normally.
  if (faults_.modeNeverReady) {
    flags &= static_cast<std::uint8_t>(~rfm69::kIrqFlags1ModeReady);
  }
  return flags;
}

std::uint8_t Rfm69Model::irqFlags2(Nanos now) const {
  const std::size_t threshold = regs_.get(Reg::FifoThresh) & rfm69::kFifoThreshLevel;
  // Both are needed: the flag falls once the last byte of the packet has been read.
  const bool packet = receiver_.holdsPacket() && !fifo_.empty();
  std::uint8_t flags = 0;
  flags |= fifo_.full() ? rfm69::kIrqFlags2FifoFull : 0U;
  flags |= !fifo_.empty() ? rfm69::kIrqFlags2FifoNotEmpty : 0U;
  // Strictly more than the threshold: with 15, the sixteenth byte raises it.
  flags |= fifo_.size() > threshold ? rfm69::kIrqFlags2FifoLevel : 0U;
  flags |= fifo_.overrun() ? rfm69::kIrqFlags2FifoOverrun : 0U;
  flags |= mode_ == Mode::Transmit && transmitter_.packetSent(now) ? rfm69::kIrqFlags2PacketSent : 0U;
  flags |= packet ? rfm69::kIrqFlags2PayloadReady : 0U;
  flags |= packet && receiver_.crcOk() ? rfm69::kIrqFlags2CrcOk : 0U;
  if (faults_.packetNeverSent) {
    flags &= static_cast<std::uint8_t>(~rfm69::kIrqFlags2PacketSent);
  }
  // Stuck bits are added after the other fault, so a stuck PacketSent reads set even when that
  // fault suppresses it.
  return flags | faults_.irqFlags2Stuck;
}

void Rfm69Model::fifoMayHaveEmptied(Nanos now) {
  // Tells the receiver that its packet has been taken, but only if it was holding one; emptying
  // the FIFO at other times means nothing to it.
  if (fifo_.empty() && receiver_.holdsPacket()) {
    receiver_.fifoEmptied(now, regs_);
  }
}

void Rfm69Model::catchUp(Nanos now) {
  if (mode_ == Mode::Receive) {
    receiver_.catchUp(now, regs_, fifo_);
  }
}

void Rfm69Model::scheduleTransmission(Nanos when) {
  // The weak pointer is tested before any member is touched, as the model may be gone by then. The
  // counter catches a mode left and entered again: a start made under change 5 does nothing once
  // change 7 has begun, which has its own.
  chip_.at(when, [this, alive = std::weak_ptr<int>(alive_), mode = modeChanges_] {
    if (!alive.expired() && mode == modeChanges_) {
      tryTransmit(chip_.now());
    }
  });
}

void Rfm69Model::tryTransmit(Nanos now) {
  // Both the scheduled start and the end of a FIFO write lead here, so either may find the mode
  // left or the transmitter busy.
  if (mode_ != Mode::Transmit || !transmitter_.idle(now)) {
    return;
  }
  const std::uint8_t threshold = regs_.get(Reg::FifoThresh);
  // The register picks the rule: any byte at all, or more bytes than the level, so a level of 15
  // starts at 16 bytes.
  const bool startCondition = (threshold & rfm69::kFifoThreshStartOnNotEmpty) != 0U
                                  ? !fifo_.empty()
                                  : fifo_.size() > (threshold & rfm69::kFifoThreshLevel);
  if (!startCondition) {
    return;
  }
  checkSupported(Use::Transmit);
  noteFrameSent(now);
  for (const std::string& fault : transmitter_.send(now, regs_, variant_, fifo_)) {
    reportOnce(fault);
  }
}

// Readings at 100 and 300 followed by a frame at 350 add 250 to the repeated readings' time and 50
// to the time from the last reading.
void Rfm69Model::noteFrameSent(Nanos now) {
  ++sendRecord_.frames;
  if (readingsBeforeFrame_ > 0) {
    ++sendRecord_.afterReadings;
    sendRecord_.lastReadingToFrame += now - lastReadingAt_;
  }
  if (readingsBeforeFrame_ > 1) {
    ++sendRecord_.afterRepeatedReadings;
    sendRecord_.repeatedReadingsTime += now - firstReadingAt_;
  }
  // Makes the next reading count as the first for the following frame.
  readingsBeforeFrame_ = 0;
}

// Only reports; the caller goes on in any case. Receive mode is checked on entry, transmission at
// each frame, when the registers it uses are final.
void Rfm69Model::checkSupported(Use use) {
  const rfm69::PacketFormat format = regs_.packetFormat();
  if (regs_.dataMode() != rfm69::kDataModePacket) {
    reportOnce("continuous data mode is not modelled");
  }
  if (format.dcFree == rfm69::DcFree::Manchester || static_cast<std::uint8_t>(format.dcFree) > 2U) {
    reportOnce("Manchester or reserved DC-free coding is not modelled");
  }
  if (format.addressFiltering != 0U) {
    reportOnce("address filtering is not modelled");
  }
  if ((regs_.get(Reg::PacketConfig2) & rfm69::kPacketConfig2AesOn) != 0U) {
    reportOnce("AES is not modelled");
  }
  if (use == Use::Receive && !format.syncOn) {
    reportOnce("receiving without a sync word is not modelled");
  }
}

void Rfm69Model::reportOnce(const std::string& message) {
  // The whole text is the key, so the same misuse with another number in it is reported again. The
  // set outlasts a reset.
  if (reported_.insert(message).second) {
    chip_.report("RFM69 '" + name_ + "': " + message);
  }
}

}  // namespace kit
