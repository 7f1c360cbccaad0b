// The host core's register accesses: the firmware's reads and writes charged and
// handed to the chip, the words it may read in place (direct_reads.h), and the SPI
// data write that may wait for the core's next entry.
#include "platform_register.h"
#include "vchip/cost_model.h"
#include "vchip/host_core.h"
#include "vchip/mcu.h"

namespace vchip {

std::uint32_t HostCore::readRegister(const PlatformRegister& reg, const FirmwareFrame* frame) {
  RegisterBus::Mapping* m = chip_.bus().mappingOf(reg);
  if (m == nullptr) {
    return reg.raw();
  }
  spendCycles(cost::kRegisterAccessCycles);
  return chip_.readMapped(*m, reg, frame);
}

void HostCore::writeRegister(PlatformRegister& reg, std::uint32_t value) {
  RegisterBus::Mapping* m = chip_.bus().mappingOf(reg);
  if (m == nullptr) {
    reg.setRaw(value);
    return;
  }
  spendCycles(cost::kRegisterAccessCycles);
  chip_.writeMapped(*m, reg, value);
}

void HostCore::allowDirectRead(std::size_t word, bool allowed) {
  directAllowed_.at(word) = allowed ? 1U : 0U;
  if (kitDirectReads.file != nullptr) {
    publishDirectRead(word);  // before the core is powered on, powerOn publishes them all
  }
}

void HostCore::offerBufferedWrite(Spi& bus, std::uint32_t statusAfter) {
  if (kitDirectReads.file == nullptr || !onFirmwareFiber()) {
    return;
  }
  PlatformRegister& data = bus.dataRegister();
  const RegisterBus::Mapping* m = chip_.bus().mappingOf(data);
  if (m != nullptr && m->gate.open()) {
    kitBufferedWrite.offered = &data;
    kitBufferedWrite.status = &bus.statusRegister();
    kitBufferedWrite.statusAfter = statusAfter;
    bufferedBus_ = &bus;
  }
}

void HostCore::applyBufferedWrite() {
  // All that writeMapped would do besides is moot for such a write: its clock is on,
  // it is no pin's, no span is open, and it neither schedules nor raises anything.
  kitBufferedWrite.pending = nullptr;
  bufferedBus_->takeWaitingData(kitBufferedWrite.value);
  chip_.noteWorldChange();
}

void HostCore::publishDirectRead(std::size_t word) {
  const RegisterBus::Mapping* m = chip_.bus().mappingOfWord(word);
  const bool open = m != nullptr && m->gate.open();
  kitDirectReads.allowed.at(word) = directAllowed_.at(word) != 0U && open ? 1U : 0U;
}

void HostCore::publishDirectReads() {
  for (std::size_t word = 0; word < directAllowed_.size(); ++word) {
    publishDirectRead(word);
  }
}

}  // namespace vchip
