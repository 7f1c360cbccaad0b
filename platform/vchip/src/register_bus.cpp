/*
 * Keeps the table of mapped register blocks and finds a register's mapping in two ways. A register
 * object is looked up through a per-word index over the register file, while a bus address is
 * found by scanning the mappings. Mapping a block fills both the list and the index, and an
 * address outside the mapped blocks gives null.
 */
#include "vchip/register_bus.h"

#include <limits>
#include <stdexcept>

#include "platform_register.h"

namespace vchip {

void RegisterBus::map(const void* block, std::size_t bytes, std::uint32_t busAddress, RegisterModel& model, int blockId,
                      ClockTree::GateBit gate, bool gpioPort, const char* name) {
  const Mapping mapping{
      static_cast<const std::byte*>(block), bytes, busAddress, &model, blockId, gate, name, false, gpioPort};
  // An index byte holds a mapping's position plus one, with 0 for unmapped words, so 255 mappings
  // fit and one more throws before it is stored.
  if (mappings_.size() >= std::numeric_limits<std::uint8_t>::max()) {
    throw std::logic_error("more register blocks than the lookup holds");
  }
  mappings_.push_back(mapping);
  // The block's words, by their place in the register file.
  mappingOfWord_.resize(kRegisterFileWords, 0);
  const std::size_t first = wordOfFile(block);
  for (std::size_t w = first; w < first + (bytes / sizeof(std::uint32_t)); ++w) {
    // The size after the push is the position plus one: the third block writes 3, which mappingOf
    // turns back into mappings_[2].
    mappingOfWord_.at(w) = static_cast<std::uint8_t>(mappings_.size());
  }
}

std::size_t RegisterBus::wordOfFile(const void* address) const {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): positions within one object, compared as numbers
  const auto offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(&registers_);
  return offset / sizeof(std::uint32_t);  // beyond the file when the address is before it
}

RegisterBus::Mapping* RegisterBus::mappingOf(const PlatformRegister& reg) {
  const std::size_t word = wordOfFile(&reg);
  if (word >= mappingOfWord_.size()) {
    return nullptr;
  }
  const std::uint8_t index = mappingOfWord_[word];
  return index == 0U ? nullptr : &mappings_[index - 1U];
}

std::pair<RegisterBus::Mapping*, PlatformRegister*> RegisterBus::registerAt(std::uint32_t address) {
  for (Mapping& m : mappings_) {
    // The first test keeps the subtraction from wrapping, and comparing offsets avoids an end
    // address that could overflow. An offset of 6 is rounded down to the word at 4.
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

std::size_t RegisterBus::wordIn(const Mapping& mapping, const PlatformRegister& reg) {
  // The register must lie inside this mapping's block, as the offset is not checked.
  const auto offset = static_cast<std::size_t>(reinterpret_cast<const std::byte*>(&reg) - mapping.begin);  // NOLINT
  return wordAt(offset);
}

}  // namespace vchip
