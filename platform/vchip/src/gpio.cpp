/*
 * Works out the level on each pin from its configuration, output latch, peripheral signal, outside
 * drive and debug port ownership, and tells the chip and the watchers when it changes. Register
 * writes, drive, release and setAlternateLevel store their input first and then call refresh,
 * which recomputes the pins named in a 64-bit mask, 16 bits to a port. Results are cached in
 * levels_, which level and reads of IDR use, so an input changed without a refresh goes unnoticed.
 * The debug field of MAPR lives apart in debugPort_, because it reads back as 0.
 */
#include "vchip/gpio.h"

#include "vchip/clock_tree.h"

#include <algorithm>
#include <bit>
#include <string>

#include "stm32f1xx_hal.h"
#include "vchip/log_tail.h"

namespace vchip {

namespace {

constexpr std::uint32_t kResetConfiguration = 0x44444444U;  // every pin a floating input
constexpr std::size_t kCrl = wordAt(offsetof(GPIO_TypeDef, CRL));
constexpr std::size_t kCrh = wordAt(offsetof(GPIO_TypeDef, CRH));
constexpr std::size_t kIdr = wordAt(offsetof(GPIO_TypeDef, IDR));
constexpr std::size_t kOdr = wordAt(offsetof(GPIO_TypeDef, ODR));
constexpr std::size_t kBsrr = wordAt(offsetof(GPIO_TypeDef, BSRR));
constexpr std::size_t kBrr = wordAt(offsetof(GPIO_TypeDef, BRR));
constexpr std::size_t kMapr = wordAt(offsetof(AFIO_TypeDef, MAPR));
constexpr std::size_t kExticr0 = wordAt(offsetof(AFIO_TypeDef, EXTICR));

// Index 19 is port 1, pin 3, which is PB3; bit 19 of a pin mask means the same pin.
Pin pinAt(int index) {
  return Pin{static_cast<Port>(index / kPinsPerPort), static_cast<std::uint8_t>(index % kPinsPerPort)};
}

constexpr std::uint64_t kAllPins = ~0ULL;

std::uint64_t bitOf(Pin pin) { return 1ULL << static_cast<unsigned>(pin.index()); }

// Port 1 with mask 0x00FF gives 0x00FF0000. The cut to 16 bits keeps a raw register value from
// spilling into the next port's pins.
std::uint64_t portPins(int port, std::uint32_t mask) {
  return static_cast<std::uint64_t>(mask & 0xFFFFU) << (static_cast<unsigned>(port) * kPinsPerPort);
}

}  // namespace

// read and write use the block number given here as the port index, so kPortA to kPortD must stay
// equal to 0 to 3.
Gpio::Gpio(const PeripheralContext& chip) : chip_(chip), afio_(chip.registers().afio) {
  chip.mapRegisters(&portBlock(0), sizeof(GPIO_TypeDef), GPIOA_BASE, *this, kPortA, ClockGate::GpioA, "GPIOA");
  chip.mapRegisters(&portBlock(1), sizeof(GPIO_TypeDef), GPIOB_BASE, *this, kPortB, ClockGate::GpioB, "GPIOB");
  chip.mapRegisters(&portBlock(2), sizeof(GPIO_TypeDef), GPIOC_BASE, *this, kPortC, ClockGate::GpioC, "GPIOC");
  chip.mapRegisters(&portBlock(3), sizeof(GPIO_TypeDef), GPIOD_BASE, *this, kPortD, ClockGate::GpioD, "GPIOD");
  chip.mapRegisters(&afio_, sizeof(afio_), AFIO_BASE, *this, kAfio, ClockGate::Afio, "AFIO");
  reset();
}

GPIO_TypeDef& Gpio::portBlock(int port) const { return chip_.registers().gpio.at(static_cast<std::size_t>(port)); }

// Sets levels directly instead of through refresh, so a reset logs no change and calls no watcher.
// Watches stay registered, but outside drives are forgotten.
void Gpio::reset() {
  for (int port = 0; port < kPortCount; ++port) {
    GPIO_TypeDef& block = portBlock(port);
    block.CRL.setRaw(kResetConfiguration);
    block.CRH.setRaw(kResetConfiguration);
    block.IDR.setRaw(0);
    block.ODR.setRaw(0);
    block.BSRR.setRaw(0);
    block.BRR.setRaw(0);
    block.LCKR.setRaw(0);
  }
  afio_.EVCR.setRaw(0);
  afio_.MAPR.setRaw(0);
  for (auto& reg : afio_.EXTICR) {
    reg.setRaw(0);
  }
  afio_.MAPR2.setRaw(0);
  debugPort_ = AFIO_MAPR_SWJ_CFG_RESET;
  driven_.fill(std::nullopt);
  alternateLevels_.fill(false);
  reportedConflict_.fill(false);
  // Must follow the clearing above, since computeLevel reads the registers, debugPort_ and both
  // level arrays. The debug pins come out at their idle levels, PA13 high and PA14 low for
  // example.
  for (int i = 0; i < kPortCount * kPinsPerPort; ++i) {
    levels_.at(static_cast<std::size_t>(i)) = computeLevel(pinAt(i));
  }
  history_.clear();
  changeCount_ = 0;
  // Counts on rather than going back to 0, so a version remembered from before the reset no longer
  // matches.
  ++setupVersion_;
}

// Each pin has four bits, mode in the lower two and CNF in the upper two. PB10 is in CRH, shifted
// by 4 * (10 % 8) = 8.
std::uint32_t Gpio::field(Pin pin) const {
  const GPIO_TypeDef& block = portBlock(static_cast<int>(pin.port));
  const std::uint32_t reg = pin.number < 8U ? block.CRL.raw() : block.CRH.raw();
  return (reg >> (4U * (pin.number % 8U))) & 0xFU;
}

// Mode 0 is an input, and its pull direction comes from the output latch. Field 0x8 is an input
// with a pull, 0xB a push-pull alternate output with speed 3, and 0x5 an open-drain output with
// speed 1.
PinSetup Gpio::setup(Pin pin) const {
  const std::uint32_t f = field(pin);
  const std::uint32_t mode = f & 0x3U;
  const std::uint32_t cnf = f >> 2U;
  PinSetup result;
  if (mode == 0U) {
    result.mode = cnf == 0U ? PinMode::Analog : PinMode::Input;
    if (cnf == 2U) {
      result.pull = outputLatch(pin) ? Pull::Up : Pull::Down;
    }
    return result;
  }
  result.mode = (cnf & 2U) != 0U ? PinMode::Alternate : PinMode::Output;
  result.openDrain = (cnf & 1U) != 0U;
  result.speed = static_cast<std::uint8_t>(mode);
  return result;
}

bool Gpio::outputLatch(Pin pin) const {
  return ((portBlock(static_cast<int>(pin.port)).ODR.raw() >> pin.number) & 1U) != 0U;
}

bool Gpio::level(Pin pin) const { return levels_.at(static_cast<std::size_t>(pin.index())); }

// Pins are given up in steps: code 1 frees PB4, code 2 also frees PA15 and PB3, and codes from 3
// up free all five.
bool Gpio::debugPortOwns(Pin pin) const {
  const std::uint32_t swj = debugPort_ >> AFIO_MAPR_SWJ_CFG_Pos;
  const bool serialWirePin = pin == pa(13) || pin == pa(14);
  const bool jtagPin = pin == pa(15) || pin == pb(3);
  switch (swj) {
    case 0U:
      return serialWirePin || jtagPin || pin == pb(4);
    case 1U:
      return serialWirePin || jtagPin;
    case 2U:
      return serialWirePin;
    default:
      return false;
  }
}

// Debug pins idle at their pull resistors: SWDIO, JTDI and NJTRST up, SWCLK down.
bool Gpio::debugLevel(Pin pin) const { return !(pin == pa(14) || pin == pb(3)); }

// The debug port comes before the pin's own configuration. An input follows the outside drive if
// there is one, then its pull; a push-pull output ignores the outside, and refresh reports the
// clash.
bool Gpio::computeLevel(Pin pin) const {
  if (debugPortOwns(pin)) {
    return debugLevel(pin);
  }
  const auto index = static_cast<std::size_t>(pin.index());
  const std::uint32_t f = field(pin);
  const std::uint32_t cnf = f >> 2U;
  if ((f & 0x3U) == 0U) {
    if (driven_.at(index).has_value()) {
      return *driven_.at(index);
    }
    return cnf == 2U && outputLatch(pin);  // pulled up, or pulled down, floating, analog: low
  }
  const bool output = (cnf & 2U) != 0U ? alternateLevels_.at(index) : outputLatch(pin);
  if ((cnf & 1U) != 0U) {
    // A released pin is high only while the outside drives it high. Undriven it reads low, as no
    // pull-up is assumed.
    return output && driven_.at(index).value_or(false);  // open drain only pulls low
  }
  return output;
}

void Gpio::drive(Pin pin, bool level) {
  driven_.at(static_cast<std::size_t>(pin.index())) = level;
  refresh(bitOf(pin));
}

// The pin falls back to its own configuration: an input with CNF 2 goes high if its latch is 1,
// other inputs go low.
void Gpio::release(Pin pin) {
  driven_.at(static_cast<std::size_t>(pin.index())).reset();
  refresh(bitOf(pin));
}

void Gpio::setAlternateLevel(Pin pin, bool level) {
  alternateLevels_.at(static_cast<std::size_t>(pin.index())) = level;
  refresh(bitOf(pin));
}

// The watcher is not told the present level here; it is called when refresh finds a change.
int Gpio::watch(Pin pin, Watcher watcher) {
  const int id = nextWatchId_++;
  watches_.push_back(Watch{id, pin, std::move(watcher)});
  return id;
}

void Gpio::unwatch(int id) {
  std::erase_if(watches_, [id](const Watch& w) { return w.id == id; });
}

std::vector<PinChange> Gpio::historyOf(Pin pin) const {
  std::vector<PinChange> result;
  for (const PinChange& change : history_) {
    if (change.pin == pin) {
      result.push_back(change);
    }
  }
  return result;
}

int Gpio::externalLinePort(int line) const {
  const auto reg = static_cast<std::size_t>(line / 4);
  return static_cast<int>((afio_.EXTICR[reg].raw() >> (4U * static_cast<std::uint32_t>(line % 4))) & 0xFU);
}

std::uint32_t Gpio::remap() const { return afio_.MAPR.raw(); }

void Gpio::refresh(std::uint64_t pins) {
  // All levels are set before anyone hears of a change, so a watcher sees them all.
  static_assert(kPinCount <= 64U, "a pin's bit in one word");
  std::uint64_t changed = 0;
  // Clearing the lowest set bit each round visits just the requested pins, in rising order: 0b1100
  // gives pin 2, then pin 3.
  for (std::uint64_t left = pins & kAllPins; left != 0U; left &= left - 1U) {
    const int i = std::countr_zero(left);
    const Pin pin = pinAt(i);
    const auto index = static_cast<std::size_t>(i);
    const bool next = computeLevel(pin);
    // Reported once per pin until the next reset. The flag is shared with checkDebugPins, so a pin
    // already reported there stays quiet here.
    if (driven_.at(index).has_value() && *driven_.at(index) != next && !reportedConflict_.at(index)) {
      const PinSetup s = setup(pin);
      if ((s.mode == PinMode::Output || s.mode == PinMode::Alternate) && !s.openDrain) {
        reportedConflict_.at(index) = true;
        chip_.report(pin.name() + " is driven from outside against its push-pull output");
      }
    }
    if (next != levels_.at(index)) {
      levels_.at(index) = next;
      changed |= std::uint64_t{1} << static_cast<unsigned>(i);
    }
  }
  for (; changed != 0U; changed &= changed - 1U) {
    const int i = std::countr_zero(changed);
    const Pin pin = pinAt(i);
    const bool level = levels_.at(static_cast<std::size_t>(i));
    // Logged before the chip and the watchers hear of it, so changes they cause in turn come later
    // in the history.
    logChange(PinChange{chip_.now(), pin, level, chip_.nowFraction()});
    chip_.chip().pinLevelChanged(pin, level);
    // Index loop: a watcher may add watches while it runs.
    for (std::size_t w = 0; w < watches_.size(); ++w) {  // NOLINT(modernize-loop-convert)
      if (watches_[w].pin == pin) {
        watches_[w].watcher(level);
      }
    }
  }
}

// The oldest entry goes when the history is full, but changeCount_ keeps counting, so differences
// between two counts stay true after entries are dropped.
void Gpio::logChange(const PinChange& change) {
  if (history_.size() == kHistoryCapacity) {
    history_.pop_front();
  }
  history_.push_back(change);
  ++changeCount_;
}

std::size_t Gpio::watchersOf(Pin pin) const {
  return static_cast<std::size_t>(
      std::count_if(watches_.begin(), watches_.end(), [pin](const Watch& w) { return w.pin == pin; }));
}

// `since` is an earlier changeCount_, and the difference is the length of the tail to repeat: a
// count of 40 with since 37 means the last 3 changes.
bool Gpio::canRepeatChanges(std::uint64_t since) const { return canRepeatTail(history_, changeCount_ - since); }

// Adds time-shifted copies of the tail to the history. They go through logChange, so they count
// towards changeCount_ and the capacity, but no level changes and no watcher runs.
void Gpio::repeatChanges(std::uint64_t since, std::uint64_t times, const CycleShift& shift) {
  repeatTail(history_, changeCount_ - since, times, [this, &shift](PinChange change) {
    shift.apply(change.time, change.fraction);
    logChange(change);
  });
}

// A nonzero mode makes the pin an output, yet computeLevel keeps it at its debug level while the
// debug port owns it, so firmware would see no effect.
void Gpio::checkDebugPins() {
  for (int i = 0; i < kPortCount * kPinsPerPort; ++i) {
    const Pin pin = pinAt(i);
    const auto index = static_cast<std::size_t>(i);
    if (debugPortOwns(pin) && (field(pin) & 0x3U) != 0U && !reportedConflict_.at(index)) {
      reportedConflict_.at(index) = true;
      chip_.report(pin.name() + " is set up as an output but still belongs to the debug port");
    }
  }
}

std::uint32_t Gpio::read(int block, std::size_t word, const PlatformRegister& reg) {
  if (block == kAfio || word != kIdr) {
    return reg.raw();  // set/reset words are kept at 0, so they read as 0
  }
  GPIO_TypeDef& port = portBlock(block);
  std::uint32_t idr = 0;
  for (std::uint8_t n = 0; n < kPinsPerPort; ++n) {
    const Pin pin{static_cast<Port>(block), n};
    // An analog pin reads 0 whatever its level; output pins read back their actual level, not
    // their latch.
    if (level(pin) && setup(pin).mode != PinMode::Analog) {
      idr |= 1U << n;
    }
  }
  port.IDR.setRaw(idr);
  return idr;
}

void Gpio::writePort(int port, std::size_t word, std::uint32_t value) {
  GPIO_TypeDef& block = portBlock(port);
  switch (word) {
    case kCrl:
      // Raised before refresh, so whatever a level change sets off already sees the new version.
      ++setupVersion_;
      block.CRL.setRaw(value);
      checkDebugPins();
      // CRL holds pins 0 to 7 and CRH pins 8 to 15, so only that half can change. The register
      // must be stored first, because computeLevel reads it.
      refresh(portPins(port, 0x00FFU));
      break;
    case kCrh:
      ++setupVersion_;
      block.CRH.setRaw(value);
      checkDebugPins();
      refresh(portPins(port, 0xFF00U));
      break;
    case kIdr:
      break;  // read-only
    case kOdr:
      block.ODR.setRaw(value & 0xFFFFU);
      refresh(portPins(port, 0xFFFFU));
      break;
    case kBsrr: {
      const std::uint32_t set = value & 0xFFFFU;
      const std::uint32_t clear = (value >> 16U) & 0xFFFFU;
      // Writing 0x00030001 asks to clear pins 0 and 1 and to set pin 0: pin 1 ends low and pin 0
      // high in the latch.
      block.ODR.setRaw((block.ODR.raw() & ~clear) | set);  // set wins when both are given
      refresh(portPins(port, set | clear));
      break;
    }
    case kBrr:
      block.ODR.setRaw(block.ODR.raw() & ~(value & 0xFFFFU));
      refresh(portPins(port, value));
      break;
    default:
      block.LCKR.setRaw(value);
      break;
  }
}

void Gpio::writeAfio(std::size_t word, std::uint32_t value) {
  if (word == kMapr) {
    ++setupVersion_;
    debugPort_ = value & AFIO_MAPR_SWJ_CFG;
    afio_.MAPR.setRaw(value & ~AFIO_MAPR_SWJ_CFG);  // the debug field reads back as 0
    checkDebugPins();
    // The new mapping and debugPort_ are stored by now, so models that look up their pins find the
    // new ones. The refresh after it covers all ports, since debug pins may have been freed.
    chip_.chip().remapChanged();
    refresh(kAllPins);
    return;
  }
  if (word >= kExticr0 && word < kExticr0 + 4U) {
    // No refresh is needed, as this changes no level; the external lines look the port up at each
    // pin change.
    afio_.EXTICR[word - kExticr0].setRaw(value & 0xFFFFU);
    return;
  }
  if (word == wordAt(offsetof(AFIO_TypeDef, EVCR))) {
    afio_.EVCR.setRaw(value);
  } else if (word == wordAt(offsetof(AFIO_TypeDef, MAPR2))) {
    afio_.MAPR2.setRaw(value);
  }
}

void Gpio::write(int block, std::size_t word, PlatformRegister& /*reg*/, std::uint32_t value) {
  if (block == kAfio) {
    writeAfio(word, value);
  } else {
    writePort(block, word, value);
  }
}

}  // namespace vchip
