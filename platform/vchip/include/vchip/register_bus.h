// Where each register word of the chip lives and who owns it: the blocks the
// models map, at their place in the register file and at their bus address, each
// with its clock gate. Both cores reach the models through it: the host core by a
// word's place in the register file, an emulated core by its bus address.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vchip/clock_tree.h"
#include "vchip/register_file.h"
#include "vchip/register_model.h"

class PlatformRegister;

namespace vchip {

class RegisterBus {
 public:
  struct Mapping {
    const std::byte* begin;
    std::size_t bytes;
    std::uint32_t busAddress;
    RegisterModel* model;
    int blockId;
    ClockTree::GateBit gate;
    const char* name;
    bool reportedGated;
    bool gpioPort;
  };

  explicit RegisterBus(RegisterFile& registers) : registers_(registers) {}
  RegisterBus(const RegisterBus&) = delete;
  RegisterBus& operator=(const RegisterBus&) = delete;
  RegisterBus(RegisterBus&&) = delete;
  RegisterBus& operator=(RegisterBus&&) = delete;
  ~RegisterBus() = default;

  [[nodiscard]] RegisterFile& registers() const { return registers_; }
  // `block` of the register file, at `busAddress` on the chip's bus, owned by
  // `model` as its block `blockId`, clocked by `gate`.
  void map(const void* block, std::size_t bytes, std::uint32_t busAddress, RegisterModel& model, int blockId,
           ClockTree::GateBit gate, bool gpioPort, const char* name);

  // The word of the register file at `address`; past its end for an address outside it.
  [[nodiscard]] std::size_t wordOfFile(const void* address) const;
  // The mapping of a register word, null where no model owns it.
  Mapping* mappingOf(const PlatformRegister& reg);
  [[nodiscard]] const Mapping* mappingOfWord(std::size_t word) const {
    const std::uint8_t index = word < mappingOfWord_.size() ? mappingOfWord_[word] : 0U;
    return index == 0U ? nullptr : &mappings_[index - 1U];
  }
  // The mapping and the register at a bus address, if a register is there.
  std::pair<Mapping*, PlatformRegister*> registerAt(std::uint32_t address);
  // The word's index within its mapping's block.
  [[nodiscard]] static std::size_t wordIn(const Mapping& mapping, const PlatformRegister& reg);

 private:
  RegisterFile& registers_;
  std::vector<Mapping> mappings_;
  // The mapping of each word of the register file, as its index in mappings_ plus
  // one (0 for none): the lookup at every access.
  std::vector<std::uint8_t> mappingOfWord_;
};

}  // namespace vchip
