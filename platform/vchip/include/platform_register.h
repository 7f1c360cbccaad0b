// Register word of the virtual chip. Firmware reads and writes it exactly as it
// would a volatile word on the chip; each access is passed to the peripheral
// model that owns the word, so a read of a counter shows the count at the
// current virtual time and a write takes effect as the hardware would.
#pragma once

#include <cstdint>

class PlatformRegister;

namespace vchip {
uint32_t readRegister(const PlatformRegister& reg);
void writeRegister(PlatformRegister& reg, uint32_t value);
}  // namespace vchip

class PlatformRegister {
 public:
  PlatformRegister() = default;
  PlatformRegister(const PlatformRegister&) = delete;
  PlatformRegister& operator=(const PlatformRegister&) = delete;
  ~PlatformRegister() = default;

  // Implicit like a volatile word, so firmware expressions read the same on both builds.
  operator uint32_t() const {
    return vchip::readRegister(*this);
  }  // NOLINT(google-explicit-constructor,hicpp-explicit-conversions)

  PlatformRegister& operator=(uint32_t value) {
    vchip::writeRegister(*this, value);
    return *this;
  }

  // The stored word, without notifying the model; for the models themselves.
  [[nodiscard]] uint32_t raw() const { return raw_; }
  void setRaw(uint32_t value) { raw_ = value; }

 private:
  uint32_t raw_ = 0;
};

// A read made only for its side effect (clearing a flag). A cast to void of a
// register reads nothing here, since the word is a class: this is the only form.
inline void platformDummyRead(const PlatformRegister& reg) { static_cast<void>(vchip::readRegister(reg)); }
