// A peripheral model that owns register blocks of the virtual chip. The chip
// passes it every firmware access to a word of its blocks.
#pragma once

#include <cstddef>
#include <cstdint>

class PlatformRegister;

namespace vchip {

class RegisterModel {
 public:
  RegisterModel() = default;
  RegisterModel(const RegisterModel&) = delete;
  RegisterModel& operator=(const RegisterModel&) = delete;
  virtual ~RegisterModel() = default;

  // The firmware reads `reg`, word `word` of block `block`: the value it sees.
  // Reading may change state, as it does for flags that clear when read.
  virtual std::uint32_t read(int block, std::size_t word, const PlatformRegister& reg) = 0;
  // The firmware writes `value` to `reg`: store what the hardware keeps of it and act on it.
  virtual void write(int block, std::size_t word, PlatformRegister& reg, std::uint32_t value) = 0;
  // Whether reading the word now changes nothing, and what it reads changes only
  // with an event or a write: such reads may end a pass that repeats (see
  // cost_model.h), as a polled status flag does.
  [[nodiscard]] virtual bool readIsQuiet(int /*block*/, std::size_t /*word*/) const { return false; }
};

// Index of a register within its block, from its byte offset.
constexpr std::size_t wordAt(std::size_t byteOffset) { return byteOffset / 4U; }

}  // namespace vchip
