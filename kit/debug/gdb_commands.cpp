/*
 * Turns one unframed packet into a call on the debug port and a reply that tells the caller what
 * to do next. The first character picks the handler; resuming and detaching are only announced in
 * the reply, while a single step runs here and is answered at once. Breakpoints and watchpoints
 * accepted by the port are also kept in two sets, from which a new core can be given the same
 * ones. The last stop is remembered as text for later '?' packets.
 */
#include "debug/gdb_commands.h"

#include <array>
#include <iomanip>
#include <optional>
#include <sstream>

#include "debug/rsp_framer.h"

namespace kit {

namespace {

using vchip::emu::DebugRegister;
using vchip::emu::DebugStop;
using vchip::emu::kDebugRegisterCount;
using vchip::emu::WatchKind;

// Error numbers as GDB shows them: the errno of the failure.
constexpr const char* kMalformed = "E01";
constexpr const char* kNoSuchRegister = "E02";
constexpr const char* kBadAccess = "E14";  // EFAULT
// A full read becomes 8192 hex digits, which fits the packet size offered in the qSupported reply:
// 4000 there is hexadecimal, 16384 bytes.
constexpr std::uint32_t kLongestRead = 4096;
constexpr const char* kThread = "thread:1;";

GdbReply reply(std::string text) { return GdbReply{std::move(text), GdbReply::Then::Reply, {}}; }

// "ADDR,LENGTH" in hex, and what follows a ':' after it when there is one.
struct Range {
  std::uint32_t address;
  std::uint32_t length;
  std::string_view rest;
};

// Splits at the first comma and at the first colon after it, so "20000010,4:ff" gives 0x20000010,
// 4 and "ff". Without a colon the length's character count comes out huge, and substr cuts it at
// the end of the text.
std::optional<Range> rangeOf(std::string_view args) {
  const std::size_t comma = args.find(',');
  if (comma == std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t colon = args.find(':', comma);
  const std::optional<std::uint32_t> address = hexNumber(args.substr(0, comma));
  const std::optional<std::uint32_t> length = hexNumber(args.substr(comma + 1, colon - comma - 1));
  if (!address || !length) {
    return std::nullopt;
  }
  return Range{*address, *length, colon == std::string_view::npos ? std::string_view{} : args.substr(colon + 1)};
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The fraction is padded to nine digits, as 1,000,000,005 ns would otherwise read 1.5 rather than
// 1.000000005.
std::string secondsOf(vchip::Nanos time) {
  std::ostringstream text;
  text << time / vchip::kNanosPerSecond << "." << std::setw(9) << std::setfill('0') << time % vchip::kNanosPerSecond;
  return text.str();
}

}  // namespace

// The sets are the source here, not the old core, so the old port is never touched and may already
// be gone.
void GdbCommands::retarget(vchip::emu::DebugPort& port) {
  port_ = &port;
  for (const std::uint32_t address : breakpoints_) {
    port_->setBreakpoint(address, true);
  }
  for (const auto& [kind, address, length] : watchpoints_) {
    port_->setWatchpoint(kind, address, length, true);
  }
}

// The sets must be emptied along with the core; otherwise the next retarget would bring back the
// points of a client that has left.
void GdbCommands::forgetPoints() {
  port_->clearBreakpointsAndWatchpoints();
  breakpoints_.clear();
  watchpoints_.clear();
}

std::string GdbCommands::stopReply(const DebugStop& stop) {
  switch (stop.why) {
    case DebugStop::Why::Asked:
      lastStop_ = std::string("T02") + kThread;  // SIGINT, as for an interrupt
      break;
    case DebugStop::Why::Breakpoint:
      lastStop_ = std::string("T05hwbreak:;") + kThread;
      break;
    case DebugStop::Why::Watchpoint: {
      // The protocol names the three watch kinds differently, and the data address follows in hex:
      // a write at 0x20000010 gives "T05watch:20000010;thread:1;".
      const char* kind = stop.watch == WatchKind::Write ? "watch" : stop.watch == WatchKind::Read ? "rwatch" : "awatch";
      std::ostringstream address;
      address << std::hex << stop.dataAddress;
      lastStop_ = std::string("T05") + kind + ":" + address.str() + ";" + kThread;
      break;
    }
    case DebugStop::Why::Fault:
      lastStop_ = std::string("T0b") + kThread;  // SIGSEGV: the core stopped for good
      break;
  }
  return lastStop_;
}

// An empty reply means "not supported" to the client, so unknown letters end there and not in an
// error. The letter is stripped for most handlers, but v and q packets are matched whole because
// their names are longer.
GdbReply GdbCommands::handle(std::string_view packet) {
  if (packet.empty()) {
    return reply("");
  }
  const char command = packet.front();
  const std::string_view args = packet.substr(1);
  switch (command) {
    case '?':
      return reply(lastStop_);
    case 'g':
      return readRegisters();
    case 'G':
      return writeRegisters(args);
    case 'p':
      return readRegister(args);
    case 'P':
      return writeRegister(args);
    case 'm':
      return readMemory(args);
    case 'M':
      return writeMemory(args, false);
    case 'X':
      return writeMemory(args, true);
    case 'Z':
    case 'z':
      return point(args, command == 'Z');
    case 'c':
      return resume("c");
    case 's':
      return resume("s");
    case 'v':
      if (startsWith(packet, "vCont?")) {
        return reply("vCont;c;C;s;S");
      }
      if (startsWith(packet, "vCont;")) {
        return resume(packet.substr(std::string_view("vCont;").size()));
      }
      return reply("");  // vMustReplyEmpty and every other v packet
    case 'H':
    case 'T':
      return reply("OK");  // one thread, always alive and selected
    case 'D':
      return GdbReply{"OK", GdbReply::Then::Detach, {}};
    case 'k':
      return GdbReply{"", GdbReply::Then::Detach, {}};  // the kit runs on without the client
    case 'q':
    case 'Q':
      return query(packet);
    default:
      return reply("");
  }
}

GdbReply GdbCommands::readRegisters() const {
  std::string hex;
  for (int r = 0; r < kDebugRegisterCount; ++r) {
    hex += registerHex(port_->readRegister(static_cast<DebugRegister>(r)));
  }
  return reply(hex);
}

GdbReply GdbCommands::writeRegisters(std::string_view hex) {
  // Registers come as eight digits each with no separators, so register 2 is read from digits 16
  // to 23 and any other total length is refused.
  if (hex.size() != static_cast<std::size_t>(kDebugRegisterCount) * 8U) {
    return reply(kMalformed);
  }
  // All values are decoded before the first one is written, so a bad digit near the end leaves the
  // core's registers as they were.
  std::array<std::uint32_t, kDebugRegisterCount> values{};
  for (std::size_t r = 0; r < values.size(); ++r) {
    const std::optional<std::uint32_t> value = registerFromHex(hex.substr(r * 8U, 8U));
    if (!value) {
      return reply(kMalformed);
    }
    values.at(r) = *value;
  }
  for (std::size_t r = 0; r < values.size(); ++r) {
    // A register that already holds the value sent is not written.
    if (values.at(r) != port_->readRegister(static_cast<DebugRegister>(r))) {
      port_->writeRegister(static_cast<DebugRegister>(r), values.at(r));
    }
  }
  return reply("OK");
}

GdbReply GdbCommands::readRegister(std::string_view args) const {
  const std::optional<std::uint32_t> number = hexNumber(args);
  if (!number) {
    return reply(kMalformed);
  }
  if (*number >= static_cast<std::uint32_t>(kDebugRegisterCount)) {
    return reply(kNoSuchRegister);
  }
  return reply(registerHex(port_->readRegister(static_cast<DebugRegister>(*number))));
}

GdbReply GdbCommands::writeRegister(std::string_view args) {
  const std::size_t equals = args.find('=');
  const std::optional<std::uint32_t> number =
      equals == std::string_view::npos ? std::nullopt : hexNumber(args.substr(0, equals));
  // The value is decoded only when the number was, so a present value proves both and the number
  // can be dereferenced after the one check. A bad value is therefore reported before an unknown
  // register.
  const std::optional<std::uint32_t> value =
      number ? registerFromHex(args.substr(equals + 1)) : std::optional<std::uint32_t>{};
  if (!value) {
    return reply(kMalformed);
  }
  if (*number >= static_cast<std::uint32_t>(kDebugRegisterCount)) {
    return reply(kNoSuchRegister);
  }
  port_->writeRegister(static_cast<DebugRegister>(*number), *value);
  return reply("OK");
}

GdbReply GdbCommands::readMemory(std::string_view args) {
  const std::optional<Range> range = rangeOf(args);
  if (!range || !range->rest.empty()) {
    return reply(kMalformed);
  }
  // A longer request is shortened and not refused; the protocol lets a reply carry fewer bytes
  // than were asked for, and the client asks again for the rest.
  std::string bytes(std::min(range->length, kLongestRead), '\0');
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): bytes of a string as bytes
  if (!port_->readMemory(range->address, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()})) {
    return reply(kBadAccess);
  }
  return reply(toHex(bytes));
}

GdbReply GdbCommands::writeMemory(std::string_view args, bool binary) {
  const std::optional<Range> range = rangeOf(args);
  // The colon is looked for separately because rest is empty both when it is absent and when no
  // data follows it. "X20000000,0:" thus passes as a write of no bytes, while "X20000000,0" is
  // malformed.
  if (!range || args.find(':') == std::string_view::npos) {
    return reply(kMalformed);
  }
  const std::optional<std::string> bytes = binary ? std::optional(std::string(range->rest)) : fromHex(range->rest);
  // The stated length must match the data exactly, so a truncated packet writes nothing.
  if (!bytes || bytes->size() != range->length) {
    return reply(kMalformed);
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): bytes of a string as bytes
  const std::span<const std::uint8_t> data{reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()};
  return reply(port_->writeMemory(range->address, data) ? "OK" : kBadAccess);
}

GdbReply GdbCommands::point(std::string_view args, bool insert) {
  // "TYPE,ADDR,KIND": a breakpoint's kind is its instruction's size, a watchpoint's its length.
  const std::size_t comma = args.find(',');
  // The type has to be a single character, which leaves "ADDR,KIND" from the third on:
  // "2,20000010,4" is parsed as "20000010,4". Empty arguments have no comma and fail here too, so
  // front() below has a character to read.
  const std::optional<Range> range = comma == 1 ? rangeOf(args.substr(2)) : std::nullopt;
  if (!range) {
    return reply(kMalformed);
  }
  const char type = args.front();
  // Software (0) and hardware (1) breakpoints are both placed through the same port call.
  if (type == '0' || type == '1') {
    if (!port_->setBreakpoint(range->address, insert)) {
      return reply(kBadAccess);
    }
    if (insert) {
      // Bit 0 is the Thumb bit and not part of the instruction's address. With it cleared,
      // 0x08000101 and 0x08000100 are one entry, and either form removes it.
      breakpoints_.insert(range->address & ~1U);
    } else {
      breakpoints_.erase(range->address & ~1U);
    }
    return reply("OK");
  }
  if (type < '2' || type > '4') {
    return reply("");  // a kind of point this server does not place
  }
  const WatchKind kind = type == '2' ? WatchKind::Write : type == '3' ? WatchKind::Read : WatchKind::Access;
  // The port decides first; a refused watchpoint stays out of the set and will not be replayed on
  // a later core.
  if (!port_->setWatchpoint(kind, range->address, range->length, insert)) {
    return reply(kBadAccess);
  }
  if (insert) {
    watchpoints_.emplace(kind, range->address, range->length);
  } else {
    watchpoints_.erase({kind, range->address, range->length});
  }
  return reply("OK");
}

GdbReply GdbCommands::query(std::string_view packet) {
  // Matched by prefix, as the client appends its own feature list after the name.
  if (startsWith(packet, "qSupported")) {
    return reply("PacketSize=4000;qXfer:features:read+;hwbreak+;vContSupported+");
  }
  constexpr std::string_view kFeatures = "qXfer:features:read:";
  if (startsWith(packet, kFeatures)) {
    return features(packet.substr(kFeatures.size()));
  }
  if (packet == "qAttached") {
    return reply("1");
  }
  if (packet == "qC") {
    return reply("QC1");
  }
  // The thread list is fetched in two parts: this gives thread 1, and the "l" below ends the list.
  if (packet == "qfThreadInfo") {
    return reply("m1");
  }
  if (packet == "qsThreadInfo") {
    return reply("l");
  }
  if (startsWith(packet, "qSymbol")) {
    return reply("OK");
  }
  constexpr std::string_view kMonitor = "qRcmd,";
  if (startsWith(packet, kMonitor)) {
    return monitor(packet.substr(kMonitor.size()));
  }
  return reply("");
}

GdbReply GdbCommands::features(std::string_view annex) const {
  const std::size_t colon = annex.find(':');
  if (colon == std::string_view::npos || annex.substr(0, colon) != "target.xml") {
    return reply("E00");
  }
  const std::optional<Range> range = rangeOf(annex.substr(colon + 1));
  if (!range) {
    return reply(kMalformed);
  }
  const std::string_view description = cortexM3TargetDescription();
  // An offset equal to the size is allowed and yields an empty last part, while one beyond it
  // would make substr throw.
  if (range->address > description.size()) {
    return reply(kMalformed);
  }
  const std::string_view part = description.substr(range->address, range->length);
  // "m" tells the client to ask again from a higher offset and "l" that this was the end. A
  // request for 0x100 bytes at offset 0 gets "m" and 256 characters as long as the text is longer
  // than that.
  const bool last = range->address + part.size() >= description.size();
  return reply((last ? "l" : "m") + std::string(part));
}

// The command arrives as hex, "time" being 74696d65. Output goes to the console lines and the
// reply stays OK, even for a reset that did not succeed or an unknown command, which prints the
// help.
GdbReply GdbCommands::monitor(std::string_view hexCommand) {
  const std::optional<std::string> command = fromHex(hexCommand);
  if (!command) {
    return reply(kMalformed);
  }
  GdbReply result = reply("OK");
  if (*command == "reset") {
    result.console.emplace_back(port_->reset() ? "core reset: it starts over from its reset vector\n"
                                               : "the core stopped for good and cannot be reset\n");
  } else if (*command == "time") {
    result.console.push_back("virtual time " + secondsOf(port_->now()) + " s\n");
  } else {
    result.console.emplace_back(
        "monitor commands:\n"
        "  reset  the core starts over from its reset vector (its NVIC and SysTick too)\n"
        "  time   the board's virtual time\n");
  }
  return result;
}

GdbReply GdbCommands::resume(std::string_view actions) {
  // The first action names what the only thread does: c or C (continue, any
  // signal dropped), s or S (step).
  const char action = actions.empty() ? 'c' : actions.front();
  if (action != 's' && action != 'S' && action != 'c' && action != 'C') {
    return reply(kMalformed);
  }
  if (!port_->haltReason().empty()) {
    return stoppedForGood();  // it would never report another stop: the client would wait for ever
  }
  if (action == 's' || action == 'S') {
    return stepped();
  }
  return GdbReply{"", GdbReply::Then::Resume, {}};
}

// A step can itself halt the core, so the reason is checked again afterwards and a fault is
// reported in place of the plain T05.
GdbReply GdbCommands::stepped() {
  port_->step();
  if (!port_->haltReason().empty()) {
    return stoppedForGood();
  }
  lastStop_ = std::string("T05") + kThread;
  return reply(lastStop_);
}

GdbReply GdbCommands::stoppedForGood() {
  // Going through stopReply also records the fault as the last stop, so a later '?' repeats it.
  GdbReply result = reply(stopReply(DebugStop{.why = DebugStop::Why::Fault}));
  result.console.push_back("the core stopped for good: " + port_->haltReason() + "\n");
  return result;
}

}  // namespace kit
