// The chip as an emulated core reaches it: word accesses at bus addresses routed
// to the same models a host build's register words reach, and the core's time.
#include <stdexcept>

#include "vchip/mcu.h"

namespace vchip {

std::pair<Mcu::Mapping*, PlatformRegister*> Mcu::registerAt(std::uint32_t address) {
  for (Mapping& m : mappings_) {
    if (address >= m.busAddress && address - m.busAddress < m.bytes) {
      // The chip's own block, at the word's offset in it.
      // NOLINTBEGIN(cppcoreguidelines-pro-type-const-cast,cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic)
      auto* word =
          reinterpret_cast<PlatformRegister*>(const_cast<std::byte*>(m.begin) + ((address - m.busAddress) & ~3U));
      // NOLINTEND(cppcoreguidelines-pro-type-const-cast,cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-pointer-arithmetic)
      return {&m, word};
    }
  }
  return {nullptr, nullptr};
}

void Mcu::catchUp(Nanos time) {
  if (!emulated()) {
    throw std::logic_error("a host build's chip keeps its own time");
  }
  if (time > now_) {
    advanceTo(time);
  }
}

std::optional<std::uint32_t> Mcu::busRead(std::uint32_t address) {
  const auto [mapping, reg] = registerAt(address);
  if (mapping == nullptr) {
    return std::nullopt;
  }
  return readMapped(*mapping, *reg, nullptr);
}

bool Mcu::busWrite(std::uint32_t address, std::uint32_t value) {
  const auto [mapping, reg] = registerAt(address);
  if (mapping == nullptr) {
    return false;
  }
  writeMapped(*mapping, *reg, value);
  return true;
}

std::optional<std::uint32_t> Mcu::peekRegister(std::uint32_t address) {
  const auto [mapping, reg] = registerAt(address);
  if (mapping == nullptr) {
    return std::nullopt;
  }
  return reg->raw();
}

void Mcu::coreStopped(const std::string& reason) {
  if (!halted_) {
    halted_ = true;
    report("core halted: " + reason);
  }
}

}  // namespace vchip
