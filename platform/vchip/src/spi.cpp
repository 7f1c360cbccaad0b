#include "vchip/spi.h"

#include "vchip/clock_tree.h"
#include "vchip/gpio.h"

#include <algorithm>
#include <string>
#include <utility>

#include "stm32f1xx_hal.h"
#include "vchip/log_tail.h"
#include "vchip/spi_wire.h"

namespace vchip {

namespace {

constexpr std::size_t kCr1 = wordAt(offsetof(SPI_TypeDef, CR1));
constexpr std::size_t kSr = wordAt(offsetof(SPI_TypeDef, SR));
constexpr std::size_t kDr = wordAt(offsetof(SPI_TypeDef, DR));
constexpr std::uint32_t kResetCrcPolynomial = 7U;
constexpr std::size_t kBytesAtFirst = 16;  // what a transaction's byte logs hold before they grow

}  // namespace

Spi::Spi(const PeripheralContext& chip, Gpio& gpio, int number)
    : chip_(chip),
      gpio_(gpio),
      number_(number),
      regs_(chip.registers().spi.at(static_cast<std::size_t>(number - 1))),
      gate_(number == 1 ? ClockGate::Spi1 : ClockGate::Spi2),
      frameEnd_([this] {
        frameEnd_.fired();
        finishFrame();
      }) {
  chip.mapRegisters(&regs(), sizeof(SPI_TypeDef), number == 1 ? SPI1_BASE : SPI2_BASE, *this, number, gate_,
                    number == 1 ? "SPI1" : "SPI2");
  reset();
}

void Spi::reset() {
  frameEnd_.cancel(chip_.events());
  SPI_TypeDef& r = regs();
  for (PlatformRegister* reg : {&r.CR1, &r.CR2, &r.DR, &r.RXCRCR, &r.TXCRCR, &r.I2SCFGR, &r.I2SPR}) {
    reg->setRaw(0);
  }
  r.CRCPR.setRaw(kResetCrcPolynomial);
  waiting_.reset();
  shifting_ = false;
  lineBefore_ = false;
  listeners_.clear();
  framing_.clear();
  ++selectionVersion_;
  receiveFull_ = false;
  overrun_ = false;
  overrunClearArmed_ = false;
  modeFault_ = false;
  publishStatus();
}

bool Spi::enabledMaster() const {
  const std::uint32_t cr1 = regs().CR1.raw();
  return (cr1 & SPI_CR1_SPE) != 0U && (cr1 & SPI_CR1_MSTR) != 0U;
}

Pin Spi::clockPin() const {
  if (number_ == 2) {
    return pb(13);
  }
  return (gpio_.remap() & AFIO_MAPR_SPI1_REMAP) != 0U ? pb(3) : pa(5);
}

Pin Spi::misoPin() const {
  if (number_ == 2) {
    return pb(14);
  }
  return (gpio_.remap() & AFIO_MAPR_SPI1_REMAP) != 0U ? pb(4) : pa(6);
}

Pin Spi::mosiPin() const {
  if (number_ == 2) {
    return pb(15);
  }
  return (gpio_.remap() & AFIO_MAPR_SPI1_REMAP) != 0U ? pb(5) : pa(7);
}

SpiFormat Spi::format() const { return cachedFrame().format; }

Nanos Spi::frameTime() const { return cachedFrame().time; }

// Every frame asks for its format and length, which change only with the control
// word or the clock set-up: they are worked out again only when one of them has.
const Spi::FrameSetup& Spi::cachedFrame() const {
  const RCC_TypeDef& rcc = chip_.registers().rcc;
  const FrameKey key{regs().CR1.raw(), rcc.CR.raw(), rcc.CFGR.raw()};
  if (!frameSetup_ || !(frameSetup_->key == key)) {
    const SpiFormat f = computeFormat();
    frameSetup_ = FrameSetup{key, f, f.clockHz == 0U ? 0 : cyclesToNanos(f.bits, f.clockHz)};
  }
  return *frameSetup_;
}

SpiFormat Spi::computeFormat() const {
  const std::uint32_t cr1 = regs().CR1.raw();
  const std::uint32_t bus = number_ == 1 ? chip_.clocks().pclk2Hz() : chip_.clocks().pclk1Hz();
  SpiFormat f;
  f.clockHz = bus >> (((cr1 & SPI_CR1_BR) >> SPI_CR1_BR_Pos) + 1U);
  f.clockIdleHigh = (cr1 & SPI_CR1_CPOL) != 0U;
  f.secondEdge = (cr1 & SPI_CR1_CPHA) != 0U;
  f.lsbFirst = (cr1 & SPI_CR1_LSBFIRST) != 0U;
  f.bits = (cr1 & SPI_CR1_DFF) != 0U ? 16 : 8;
  return f;
}

void Spi::attach(SpiDevice& device, Pin chipSelect) {
  devices_.push_back(Attachment{&device, chipSelect});
  ++selectionVersion_;
  addFrame(chipSelect);
}

void Spi::frameBy(Pin chipSelect) { addFrame(chipSelect); }

void Spi::addFrame(Pin chipSelect) {
  for (const Frame& frame : frames_) {
    if (frame.chipSelect == chipSelect) {
      return;
    }
  }
  frames_.push_back(Frame{chipSelect, std::nullopt});
  gpio_.watch(chipSelect, [this, chipSelect](bool level) { chipSelectChanged(chipSelect, level); });
  if (!gpio_.level(chipSelect)) {
    chipSelectChanged(chipSelect, false);
  }
}

void Spi::chipSelectChanged(Pin chipSelect, bool level) {
  if (!level && !spanSelect_ && !transactionOpen()) {
    openSpan(chipSelect);
  }
  if (level && shifting_ && reachesBus_) {
    cutFrames(chipSelect);
  }
  ++selectionVersion_;  // who listens and which transactions are open, for the next frame
  for (const Attachment& a : devices_) {
    if (a.chipSelect == chipSelect) {
      a.device->chipSelectChanged(!level, chip_.now());
    }
  }
  for (Frame& frame : frames_) {
    if (!(frame.chipSelect == chipSelect)) {
      continue;
    }
    if (!level && !frame.open) {
      SpiTransaction opened{chipSelect, chip_.now(), 0, {}, {}, chip_.nowFraction(), 0, {}, {}};
      logTransaction(std::move(opened), {}, {});
      frame.open = log_.size() - 1U;
    } else if (level && frame.open) {
      SpiTransaction& closed = log_.at(*frame.open);
      closed.end = chip_.now();
      closed.endFraction = chip_.nowFraction();
      frame.open.reset();
    }
  }
  if (level && spanSelect_ == chipSelect) {
    closeSpan();
  }
}

void Spi::logTransaction(SpiTransaction entry, std::span<const std::uint8_t> mosi, std::span<const std::uint8_t> miso,
                         std::span<const SpiFrameStart> frameStarts) {
  // A full log drops its oldest transaction, whose byte buffers the new one takes
  // over: a long run logs without allocating.
  if (log_.size() == kLogCapacity) {
    std::erase(framing_, &log_.front());
    entry.mosi = std::move(log_.front().mosi);
    entry.miso = std::move(log_.front().miso);
    entry.frameStarts = std::move(log_.front().frameStarts);
    log_.pop_front();
    for (Frame& other : frames_) {
      if (other.open && *other.open > 0U) {
        --*other.open;
      }
    }
  }
  // Room for a register access or a short burst at once, instead of a growth step
  // at each of its first frames.
  entry.mosi.reserve(std::max(mosi.size(), kBytesAtFirst));
  entry.miso.reserve(std::max(miso.size(), kBytesAtFirst));
  entry.mosi.assign(mosi.begin(), mosi.end());
  entry.miso.assign(miso.begin(), miso.end());
  entry.frameStarts.assign(frameStarts.begin(), frameStarts.end());
  log_.push_back(std::move(entry));
  ++logged_;
}

bool Spi::transactionOpen() const {
  return std::any_of(frames_.begin(), frames_.end(), [](const Frame& f) { return f.open.has_value(); });
}

Spi::BusState Spi::busState() const {
  return BusState{{regs_.CR1.raw(), regs_.CR2.raw(), regs_.SR.raw(), regs_.DR.raw()},
                  received_,
                  shiftedOut_,
                  lineBefore_,
                  receiveFull_,
                  overrun_,
                  overrunClearArmed_,
                  modeFault_,
                  reportedPins_,
                  unframedFrames_};
}

// A transaction from an idle bus: the chip is told, so that one which leaves the
// bus, its devices and everything else as they were counts as no change at all.
void Spi::openSpan(Pin chipSelect) {
  const bool mayHold = std::any_of(devices_.begin(), devices_.end(), [chipSelect](const Attachment& a) {
    return a.chipSelect == chipSelect && a.device->answersMayHold();
  });
  if (!mayHold || shifting_ || waiting_ || !chip_.chip().openBusSpan(*this, chipSelect)) {
    return;
  }
  spanSelect_ = chipSelect;
  spanStart_ = busState();
}

void Spi::closeSpan() {
  const Pin chipSelect = *spanSelect_;
  spanSelect_.reset();
  const Nanos now = chip_.now();
  std::optional<Nanos> holds;
  if (!shifting_ && !waiting_ && !frameEnd_.pending() && stalledUntil_ <= now && busState() == spanStart_) {
    holds = kAlways;
    for (const Attachment& a : devices_) {
      if (!(a.chipSelect == chipSelect)) {
        continue;
      }
      const std::optional<Nanos> until = a.device->answersHoldUntil(now);
      if (!until) {
        holds.reset();
        break;
      }
      holds = std::min(*holds, *until);
    }
  }
  chip_.chip().closeBusSpan(holds);
}

bool Spi::canRepeatTransactions(std::uint64_t since) const {
  return canRepeatTail(log_, logged_ - since) && !transactionOpen();
}

void Spi::repeatTransactions(std::uint64_t since, std::uint64_t times, const CycleShift& shift) {
  repeatTail(log_, logged_ - since, times, [this, &shift](const SpiTransaction& t) {
    SpiTransaction next{t.chipSelect, t.begin, t.end, {}, {}, t.beginFraction, t.endFraction, {}, t.format};
    shift.apply(next.begin, next.beginFraction);
    shift.apply(next.end, next.endFraction);
    logTransaction(std::move(next), t.mosi, t.miso, t.frameStarts);
    for (SpiFrameStart& start : log_.back().frameStarts) {
      shift.apply(start.time, start.fraction);
    }
  });
  ++selectionVersion_;
}

void Spi::clearTransactions() {
  std::deque<SpiTransaction> open;
  std::vector<SpiTransaction*> framing;
  for (Frame& frame : frames_) {
    if (!frame.open) {
      continue;
    }
    SpiTransaction* before = &log_.at(*frame.open);
    open.push_back(std::move(*before));
    frame.open = open.size() - 1U;
    if (std::find(framing_.begin(), framing_.end(), before) != framing_.end()) {
      framing.push_back(&open.back());
    }
  }
  framing_ = std::move(framing);  // a frame on the wire goes on into the transactions kept, and only those
  log_.swap(open);                // a swap keeps the moved transactions where they are
  ++selectionVersion_;
}

// Every frame asks how its pins are set, which changes only with their set-up
// words or the remap: worked out again only when one of them was written.
const Spi::Routing& Spi::cachedRouting() const {
  if (!routing_ || routing_->setupVersion != gpio_.setupVersion()) {
    workOutRouting();
  }
  return *routing_;
}

void Spi::workOutRouting() const {
  const Gpio& gpio = gpio_;
  routing_ =
      Routing{gpio.setupVersion(),
              gpio.setup(clockPin()).mode == PinMode::Alternate && gpio.setup(mosiPin()).mode == PinMode::Alternate,
              gpio.setup(misoPin()).mode == PinMode::Input};
}

bool Spi::pinsRouted() {
  if (cachedRouting().sends) {
    return true;
  }
  if (!reportedPins_) {
    reportedPins_ = true;
    chip_.report(std::string(number_ == 1 ? "SPI1" : "SPI2") + " sends with " + clockPin().name() + " or " +
                 mosiPin().name() + " not set to its alternate function: nothing reaches the bus");
  }
  return false;
}

void Spi::startFrame(std::uint16_t data) {
  // The frame's own format and length, whatever changes meanwhile; taken field by
  // field, as a copy of the whole set-up would be read back across two stores.
  const FrameSetup& setup = cachedFrame();
  const Nanos length = setup.time;
  shiftFormat_ = setup.format;
  shifting_ = true;
  shiftedOut_ = data;
  shiftStart_ = chip_.now();
  if (keepFrameStarts_) {
    shiftStartFraction_ = chip_.nowFraction();
  }
  reachesBus_ = pinsRouted();
  if (reachesBus_) {
    if (selectionBuilt_ != selectionVersion_) {
      selectListeners();
    }
    if (listeners_.size() > 1U) {
      chip_.report("two devices selected on one SPI bus at once");
    }
    if (framing_.empty()) {
      ++unframedFrames_;
    }
  }
  frameEnd_.schedule(chip_.events(), std::max(chip_.now(), stalledUntil_) + length);
  // The next data write only fills the empty buffer while this frame shifts, unless
  // an interrupt follows the flags or a span's proof follows the bus.
  if (!waiting_ && !spanSelect_ && (regs().CR2.raw() & (SPI_CR2_TXEIE | SPI_CR2_RXNEIE | SPI_CR2_ERRIE)) == 0U) {
    chip_.chip().offerBufferedWrite(*this, (statusWord() & ~SPI_SR_TXE) | SPI_SR_BSY);
  }
}

// The devices whose chip select is low and the transactions open, which change
// only with a chip select: worked out again for a frame only after one has.
void Spi::selectListeners() {
  listeners_.clear();
  framing_.clear();
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    if (!gpio_.level(devices_[i].chipSelect)) {
      listeners_.push_back(i);
    }
  }
  for (const Frame& frame : frames_) {
    if (frame.open) {
      framing_.push_back(&log_.at(*frame.open));
    }
  }
  selectionBuilt_ = selectionVersion_;
}

std::uint16_t Spi::sampledBy(const SpiDevice& device) const {
  const SpiEdge edge = device.samplingEdge();
  if (samplesTheFrameItself(shiftFormat_, edge)) {
    return static_cast<std::uint16_t>(shiftedOut_ & ((1U << static_cast<unsigned>(shiftFormat_.bits)) - 1U));
  }
  const int edges = 2 * shiftFormat_.bits;
  return frameFrom(sampledBits(shiftedOut_, shiftFormat_, edge, lineBefore_, edges), shiftFormat_);
}

void Spi::cutFrames(Pin chipSelect) {
  const Nanos halfBit = shiftFormat_.clockHz == 0U ? 0 : cyclesToNanos(1, 2U * shiftFormat_.clockHz);
  const Nanos elapsed = chip_.now() - shiftStart_;
  // Edges strictly before the select line rose reached the device.
  const auto edges = static_cast<int>(halfBit == 0 ? 0 : (elapsed == 0 ? 0 : (elapsed - 1) / halfBit));
  std::erase_if(listeners_, [&](std::size_t index) {
    const Attachment& a = devices_[index];
    if (!(a.chipSelect == chipSelect)) {
      return false;
    }
    const WireBits bits = sampledBits(shiftedOut_, shiftFormat_, a.device->samplingEdge(), lineBefore_, edges);
    if (bits.count == shiftFormat_.bits) {
      // Its last sampling edge was in: the device has the frame; the master's reply is cut.
      static_cast<void>(a.device->exchange(frameFrom(bits, shiftFormat_), shiftFormat_, chip_.now()));
      return true;
    }
    a.device->cutFrame(bits.value, bits.count, shiftFormat_, chip_.now());
    chip_.report(std::string(number_ == 1 ? "SPI1" : "SPI2") + ": chip select " + chipSelect.name() + " raised after " +
                 std::to_string(bits.count) + " of " + std::to_string(shiftFormat_.bits) +
                 " bits of a frame: the device got a cut frame");
    return true;
  });
}

void Spi::finishFrame() {
  shifting_ = false;
  std::uint16_t miso = 0;
  if (reachesBus_) {
    for (const std::size_t index : listeners_) {
      const Attachment& a = devices_[index];
      miso = static_cast<std::uint16_t>(miso | a.device->exchange(sampledBy(*a.device), shiftFormat_, chip_.now()));
    }
    if (miso != 0U && !cachedRouting().receives) {
      miso = 0;  // the data-in pin is not an input: nothing comes back
    }
    for (SpiTransaction* t : framing_) {
      if (keepFrameStarts_) {
        t->frameStarts.push_back(SpiFrameStart{shiftStart_, shiftStartFraction_});
      }
      t->format = shiftFormat_;
      t->mosi.push_back(static_cast<std::uint8_t>(shiftedOut_));
      t->miso.push_back(static_cast<std::uint8_t>(miso));
      if (shiftFormat_.bits == 16) {
        t->mosi.push_back(static_cast<std::uint8_t>(shiftedOut_ >> 8U));
        t->miso.push_back(static_cast<std::uint8_t>(miso >> 8U));
      }
    }
  }
  lineBefore_ = lastBitOf(shiftedOut_, shiftFormat_);
  if (receiveFull_) {
    overrun_ = true;  // the new frame is lost, the unread one stays
  } else {
    received_ = miso;
    receiveFull_ = true;
  }
  if (waiting_ && enabledMaster()) {
    const std::uint16_t next = *waiting_;
    waiting_.reset();
    startFrame(next);
  }
  publishStatus();
}

void Spi::writeControl(std::uint32_t value) {
  SPI_TypeDef& r = regs();
  const bool softwareSelectLow =
      (value & SPI_CR1_MSTR) != 0U && (value & SPI_CR1_SSM) != 0U && (value & SPI_CR1_SSI) == 0U;
  if (softwareSelectLow) {
    // A master whose own select input reads low sees another master: mode fault.
    modeFault_ = true;
    value &= ~(SPI_CR1_MSTR | SPI_CR1_SPE);
    chip_.report(std::string(number_ == 1 ? "SPI1" : "SPI2") + " mode fault: master with its software select low");
  }
  r.CR1.setRaw(value & 0xFFFFU);
  if (enabledMaster() && waiting_ && !shifting_) {
    const std::uint16_t next = *waiting_;
    waiting_.reset();
    startFrame(next);
  }
}

std::uint32_t Spi::statusWord() const {
  std::uint32_t sr = 0;
  sr |= waiting_ ? 0U : SPI_SR_TXE;
  sr |= receiveFull_ ? SPI_SR_RXNE : 0U;
  sr |= (shifting_ || waiting_) ? SPI_SR_BSY : 0U;
  sr |= overrun_ ? SPI_SR_OVR : 0U;
  sr |= modeFault_ ? SPI_SR_MODF : 0U;
  return sr;
}

void Spi::publishStatus() {
  regs().SR.setRaw(statusWord());
  if (overrunClearArmed_ == statusDirect_) {
    allowStatusReads(!overrunClearArmed_);
  }
}

void Spi::allowStatusReads(bool allowed) {
  statusDirect_ = allowed;
  chip_.chip().allowDirectRead(regs().SR, allowed);
}

std::uint32_t Spi::read(int /*block*/, std::size_t word, const PlatformRegister& reg) {
  if (word == kDr) {
    receiveFull_ = false;
    overrunClearArmed_ = overrun_;
    publishStatus();
    return received_;
  }
  if (word == kSr) {
    const std::uint32_t sr = statusWord();
    if (overrunClearArmed_) {
      overrun_ = false;  // a read of the data then of the status clears the overrun
      overrunClearArmed_ = false;
      publishStatus();
    }
    return sr;
  }
  return reg.raw();
}

bool Spi::readIsQuiet(int /*block*/, std::size_t word) const { return word == kSr && !overrunClearArmed_; }

void Spi::write(int /*block*/, std::size_t word, PlatformRegister& reg, std::uint32_t value) {
  if (word == kCr1) {
    writeControl(value);
    publishStatus();
    return;
  }
  if (word == kSr) {
    return;  // the flags are cleared by reading, not by writing
  }
  if (word != kDr) {
    reg.setRaw(value & 0xFFFFU);
    return;
  }
  const auto data = static_cast<std::uint16_t>(value);
  if (enabledMaster() && !shifting_ && !waiting_) {
    startFrame(data);
  } else {
    waiting_ = data;
  }
  publishStatus();
}

}  // namespace vchip
