#include "emu/emulated_chip.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vchip::emu {

namespace {

// The chip backend's millisecond tick count, which the tick interrupt advances.
constexpr const char* kTickSymbol = "uwTick";
constexpr Nanos kStartUpLimit = milliseconds(100);

}  // namespace

EmulatedChip::EmulatedChip(ElfImage image, std::uint32_t crystalHz, Nanos powerOnAt)
    : image_(std::move(image)),
      mcu_(BoardConfig{.crystalHz = crystalHz, .core = CoreKind::Emulated, .powerOnAt = powerOnAt}),
      bus_(mcu_),
      core_(bus_, image_) {
  core_.startAt(powerOnAt);
  core_.alsoResetWithCore([this] {
    mcu_.nvic().reset();
    mcu_.sysTick().reset();
  });
  mcu_.attachCore(link_);
  noteHalt();
}

EmulatedChip::~EmulatedChip() = default;

void EmulatedChip::Link::idleUntil(Nanos /*time*/) {
  throw std::logic_error("an emulated chip's time is its core's: it runs with the core");
}

void EmulatedChip::runCore(Nanos time) {
  core_.runUntil(time);
  noteHalt();
  // The core may end short of the requested time or past it; taking the later one keeps the chip
  // from falling behind either.
  mcu_.catchUp(std::max(time, core_.now()));
}

void EmulatedChip::noteHalt() {
  if (core_.halted()) {
    mcu_.coreStopped(core_.haltReason());
  }
}

std::uint32_t EmulatedChip::tick() const { return core_.word(image_.address(kTickSymbol)); }

bool EmulatedChip::runTo(const char* symbol, Nanos limit) {
  const bool reached = core_.runTo(image_.address(symbol), limit);
  noteHalt();
  mcu_.catchUp(core_.now());
  return reached;
}

void EmulatedChip::startTickAt(std::uint32_t value) {
  if (!runTo("main", now() + kStartUpLimit)) {
    throw std::runtime_error("the image did not reach main: " +
                             (core_.halted() ? core_.haltReason() : std::string("start-up code too slow")));
  }
  // Written only after main is reached, because C start-up code initialises static data and would
  // overwrite an earlier value.
  core_.setWord(image_.address(kTickSymbol), value);
}

}  // namespace vchip::emu
