// A debugger's way into an emulated core: its registers and memory, breakpoints
// and watchpoints placed in the engine (flash is never written for them), a single
// step, and the stops it is told of. Every call is virtual and takes values only,
// so a debugger in the kit's program reaches a core inside a separately loaded
// board image.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "vchip/time.h"

namespace vchip::emu {

// The registers a debugger sees, in the order of the core's target description.
enum class DebugRegister : std::uint8_t {
  R0,
  R1,
  R2,
  R3,
  R4,
  R5,
  R6,
  R7,
  R8,
  R9,
  R10,
  R11,
  R12,
  Sp,
  Lr,
  Pc,
  Xpsr,
  Msp,
  Psp,
  Primask,
  Basepri,
  Faultmask,
  Control,
};
inline constexpr int kDebugRegisterCount = static_cast<int>(DebugRegister::Control) + 1;

enum class WatchKind : std::uint8_t { Write, Read, Access };

struct DebugStop {
  enum class Why : std::uint8_t {
    Asked,       // the debugger asked the core to stop, or it has just attached
    Breakpoint,  // the PC reached a breakpoint; the instruction there has not run
    Watchpoint,  // an instruction accessed a watched range; the PC is on the next one
    Fault,       // the core stopped for good: haltReason says why
  };
  Why why = Why::Asked;
  std::uint32_t dataAddress = 0;  // for a watchpoint: the address accessed
  WatchKind watch = WatchKind::Write;
};

// Implemented by the debugger.
class DebugClient {
 public:
  DebugClient() = default;
  DebugClient(const DebugClient&) = delete;
  DebugClient& operator=(const DebugClient&) = delete;
  virtual ~DebugClient() = default;

  // The core stopped for the debugger. It stays stopped, and since the kit runs its
  // boards in one thread virtual time stands still for all of them, until this
  // returns; meanwhile the debugger may read, write and step the core.
  virtual void stopped(const DebugStop& stop) = 0;
  // Asked as each slice of the core's run starts: whether it should stop first.
  virtual bool wantsStop() = 0;
};

// Implemented by the emulated core.
class DebugPort {
 public:
  DebugPort() = default;
  DebugPort(const DebugPort&) = delete;
  DebugPort& operator=(const DebugPort&) = delete;
  virtual ~DebugPort() = default;

  // The client told of stops from now on; null lets the core run on alone.
  virtual void attach(DebugClient* client) = 0;

  [[nodiscard]] virtual std::uint32_t readRegister(DebugRegister reg) const = 0;
  virtual void writeRegister(DebugRegister reg, std::uint32_t value) = 0;
  // Reads or writes bytes at `address`: flash and SRAM directly, the peripheral and
  // system regions through the chip's register models, exactly as the core's own
  // accesses would (a read of a data or status register has its usual side
  // effects). Flash cannot be written. False, touching nothing, when any byte of
  // the range has no memory or register behind it.
  virtual bool readMemory(std::uint32_t address, std::span<std::uint8_t> bytes) = 0;
  virtual bool writeMemory(std::uint32_t address, std::span<const std::uint8_t> bytes) = 0;

  // Breakpoints on flash or SRAM code; watchpoints on SRAM. False where not possible.
  virtual bool setBreakpoint(std::uint32_t address, bool on) = 0;
  virtual bool setWatchpoint(WatchKind kind, std::uint32_t address, std::uint32_t bytes, bool on) = 0;
  virtual void clearBreakpointsAndWatchpoints() = 0;

  // While stopped: runs one instruction, or enters an exception that is due, as the
  // core would next; a sleeping core sleeps until its next event instead.
  virtual void step() = 0;

  // While stopped: the core starts over from the reset vector, as a local reset
  // (AIRCR.VECTRESET) does: its registers, the interrupt controller and SysTick are
  // reset; SRAM and the peripherals keep their state. False for a core stopped for good.
  virtual bool reset() = 0;

  [[nodiscard]] virtual Nanos now() const = 0;
  // Empty while the core can run; otherwise why it stopped for good.
  [[nodiscard]] virtual std::string haltReason() const = 0;
};

}  // namespace vchip::emu
