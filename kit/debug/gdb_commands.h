// The GDB remote protocol's commands on one emulated core: registers through the
// Cortex-M3 target description, memory, breakpoints and watchpoints, step,
// continue, detach, and the monitor's commands. A malformed or impossible request
// gets an error reply ("E" and a number), one this server does not know the empty
// reply the protocol asks for, so that the client goes on either way.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "emu/debug_port.h"

namespace kit {

struct GdbReply {
  enum class Then : std::uint8_t {
    Reply,   // send `text` and wait for the next packet
    Resume,  // the target runs on; the stop reply follows when it stops
    Detach,  // send `text`, forget the client's breakpoints, let the target run
  };
  std::string text;
  Then then = Then::Reply;
  std::vector<std::string> console;  // lines for the client's console, sent first
};

class GdbCommands {
 public:
  explicit GdbCommands(vchip::emu::DebugPort& port) : port_(&port) {}

  // A board made anew (a reset through the kit): the client's breakpoints and
  // watchpoints are placed on its core as they were.
  void retarget(vchip::emu::DebugPort& port);
  GdbReply handle(std::string_view packet);
  // The stop reply for `stop`; '?' answers with the last one.
  std::string stopReply(const vchip::emu::DebugStop& stop);
  // Clears what the client placed, as a detach or a lost client leaves the target.
  void forgetPoints();

 private:
  GdbReply readRegisters() const;
  GdbReply writeRegisters(std::string_view hex);
  GdbReply readRegister(std::string_view args) const;
  GdbReply writeRegister(std::string_view args);
  GdbReply readMemory(std::string_view args);
  GdbReply writeMemory(std::string_view args, bool binary);
  GdbReply point(std::string_view args, bool insert);
  GdbReply query(std::string_view packet);
  GdbReply features(std::string_view annex) const;
  GdbReply monitor(std::string_view hexCommand);
  GdbReply resume(std::string_view actions);
  GdbReply stepped();
  GdbReply stoppedForGood();  // the stop reply, and why, for a core that will not run again

  vchip::emu::DebugPort* port_;
  std::string lastStop_ = "S05";
  std::set<std::uint32_t> breakpoints_;
  std::set<std::tuple<vchip::emu::WatchKind, std::uint32_t, std::uint32_t>> watchpoints_;
};

// The target description the client reads (qXfer:features:read:target.xml).
std::string_view cortexM3TargetDescription();

}  // namespace kit
