// The GDB server's framing and commands without a socket: packets taken apart and
// put together, escapes both ways, and the target description read in pieces as
// the client asks for it, against a fake core.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "debug/gdb_commands.h"
#include "debug/rsp_framer.h"

namespace {

using namespace kit;

// Hands the bytes over one at a time, as a socket might split them, and collects an input whenever
// a byte completes one. The framer keeps its state between bytes, so a test that needs a fresh
// start makes its own framer.
std::vector<RspInput> feed(RspFramer& framer, const std::string& bytes) {
  std::vector<RspInput> inputs;
  for (const char c : bytes) {
    if (std::optional<RspInput> input = framer.feed(c)) {
      inputs.push_back(*input);
    }
  }
  return inputs;
}

// A checksum is the sum of the payload's bytes modulo 256 in two hex digits: "g" is 67, and "m0,4"
// is 6d+30+2c+34 = fd. The stream yields six inputs because "junk", outside any packet, yields
// none. The last packet shows that a bad checksum does not upset the one after it.
TEST(RspFramer, TakesPacketsAcksAndInterruptsAndRefusesABadChecksum) {
  RspFramer framer;
  const std::vector<RspInput> inputs = feed(framer, "+$g#67-\x03junk$g#00$m0,4#fd");
  ASSERT_EQ(inputs.size(), 6U);
  EXPECT_EQ(inputs[0].kind, RspInput::Kind::Ack);
  EXPECT_EQ(inputs[1].kind, RspInput::Kind::Packet);
  EXPECT_EQ(inputs[1].payload, "g");
  EXPECT_EQ(inputs[2].kind, RspInput::Kind::Nak);
  EXPECT_EQ(inputs[3].kind, RspInput::Kind::Interrupt);
  EXPECT_EQ(inputs[4].kind, RspInput::Kind::BadChecksum);
  EXPECT_EQ(inputs[5].kind, RspInput::Kind::Packet);
  EXPECT_EQ(inputs[5].payload, "m0,4");
}

// The protocol sends a reserved byte as '}' and the byte XOR 0x20, so '#' (0x23) travels as '}'
// and 0x03. Outside a packet 0x03 is an interrupt; the single input below shows that here it stays
// data.
TEST(RspFramer, EscapesWhatTheFramingReservesBothWays) {
  const std::string payload = std::string("X0,4:") + '#' + '$' + '}' + '*';
  const std::string packet = rspPacket(payload);
  // The search starts at 1 to pass the opening '$'. The first reserved character after it must be
  // the '#' three from the end, before the two checksum digits.
  EXPECT_EQ(packet.find_first_of("#$*", 1), packet.size() - 3) << packet;  // only the checksum's '#'
  RspFramer framer;
  const std::vector<RspInput> inputs = feed(framer, packet);
  ASSERT_EQ(inputs.size(), 1U);
  EXPECT_EQ(inputs[0].kind, RspInput::Kind::Packet);
  EXPECT_EQ(inputs[0].payload, payload);
}

// One byte over the limit gives a single TooLong, and the rest of that packet, checksum included,
// adds no input of its own.
TEST(RspFramer, DropsAPacketTooLongToTake) {
  RspFramer framer;
  const std::vector<RspInput> inputs = feed(framer, rspPacket(std::string(RspFramer::kMaxPayload + 1, 'a')) + "$?#3f");
  ASSERT_EQ(inputs.size(), 2U);
  EXPECT_EQ(inputs[0].kind, RspInput::Kind::TooLong);
  EXPECT_EQ(inputs[1].payload, "?") << "the next packet is taken whole";
}

// A core with registers numbered by their index and 64 bytes of memory at 0x100.
class FakePort final : public vchip::emu::DebugPort {
 public:
  // Holds the last state set for each address: switching a breakpoint off leaves an entry of
  // false, and only the clear empties the map.
  std::map<std::uint32_t, bool> breakpoints;
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(64, 0);
  int steps = 0;
  std::string halt;  // why the core stopped for good, if it did

  void attach(vchip::emu::DebugClient* /*client*/) override {}
  // Gives each register a value of its own, so a reply with registers out of order shows. The
  // product wraps at 32 bits: register 16 reads 0x11111110.
  [[nodiscard]] std::uint32_t readRegister(vchip::emu::DebugRegister reg) const override {
    return 0x11111111U * static_cast<std::uint32_t>(reg);
  }
  void writeRegister(vchip::emu::DebugRegister /*reg*/, std::uint32_t /*value*/) override {}
  bool readMemory(std::uint32_t address, std::span<std::uint8_t> bytes) override {
    // The lower bound is tested first, since the subtraction would wrap for an address below
    // 0x100. Four bytes at 0x13e are refused, as 0x3e + 4 is 66, over 64, and nothing is copied.
    if (address < 0x100 || address - 0x100 + bytes.size() > memory.size()) {
      return false;
    }
    std::copy_n(memory.begin() + (address - 0x100), bytes.size(), bytes.begin());
    return true;
  }
  bool writeMemory(std::uint32_t address, std::span<const std::uint8_t> bytes) override {
    if (address < 0x100 || address - 0x100 + bytes.size() > memory.size()) {
      return false;
    }
    std::copy(bytes.begin(), bytes.end(), memory.begin() + (address - 0x100));
    return true;
  }
  bool setBreakpoint(std::uint32_t address, bool on) override {
    breakpoints[address] = on;
    return true;
  }
  bool setWatchpoint(vchip::emu::WatchKind /*kind*/, std::uint32_t /*a*/, std::uint32_t /*b*/, bool /*on*/) override {
    return true;
  }
  void clearBreakpointsAndWatchpoints() override { breakpoints.clear(); }
  void step() override { ++steps; }
  bool reset() override { return true; }
  // A fixed time, which the monitor's "time" command must print as 1.500000000 s.
  [[nodiscard]] vchip::Nanos now() const override { return vchip::milliseconds(1500); }
  [[nodiscard]] std::string haltReason() const override { return halt; }
};

TEST(GdbCommands, ReadTheTargetDescriptionInThePiecesAsked) {
  FakePort port;
  GdbCommands commands(port);
  std::string description;
  // Offset and length are in hex, so each request asks for 100 bytes and the offsets run 0, 64,
  // c8. A reply opens with 'm' when more follows or 'l' when it is the last, and that letter is
  // cut off before joining. An 'm' reply shorter than asked would leave a gap and fail the final
  // comparison.
  for (std::size_t offset = 0;; offset += 0x64) {
    std::ostringstream request;
    request << "qXfer:features:read:target.xml:" << std::hex << offset << ",64";
    const std::string reply = commands.handle(request.str()).text;
    ASSERT_FALSE(reply.empty());
    description += reply.substr(1);
    if (reply.front() == 'l') {
      break;
    }
    ASSERT_EQ(reply.front(), 'm');
  }
  EXPECT_EQ(description, cortexM3TargetDescription());
}

TEST(GdbCommands, RegistersMemoryBreakpointsStepsAndTheMonitor) {
  FakePort port;
  GdbCommands commands(port);
  const std::string registers = commands.handle("g").text;
  // Each of the 23 registers takes eight hex digits, so register 16 starts at character 128.
  ASSERT_EQ(registers.size(), 23U * 8U);
  EXPECT_EQ(registers.substr(std::size_t{16} * 8U, 8U), registerHex(0x11111111U * 16U)) << "xpsr is register 16";
  EXPECT_EQ(commands.handle("p10").text, registerHex(0x11111111U * 16U)) << "numbers in hex";
  EXPECT_EQ(commands.handle("M104,2:abcd").text, "OK");
  EXPECT_EQ(commands.handle("X106,2:#z").text, "OK");  // binary data, as the framer hands it on
  // Reads back both writes at once: ab cd from the hex form at 0x104, then '#' and 'z' as 23 7a
  // from the binary form at 0x106.
  EXPECT_EQ(commands.handle("m104,4").text, "abcd237a");
  EXPECT_EQ(commands.handle("Z0,8000100,2").text, "OK");
  EXPECT_TRUE(port.breakpoints.at(0x8000100));
  // A step is finished within the call and answers with signal 5, a trap. A continue has no stop
  // to report yet, so its reply only asks the caller to resume.
  EXPECT_EQ(commands.handle("vCont;s:1").text, "T05thread:1;");
  EXPECT_EQ(port.steps, 1);
  EXPECT_EQ(commands.handle("vCont;c").then, GdbReply::Then::Resume);
  const GdbReply time = commands.handle("qRcmd," + toHex("time"));
  ASSERT_EQ(time.console.size(), 1U);
  EXPECT_EQ(time.console[0], "virtual time 1.500000000 s\n");
  commands.forgetPoints();
  EXPECT_TRUE(port.breakpoints.empty());
}

// A core that stopped for good never reports another stop: a continue or a step
// gets the fault's stop reply at once instead of leaving the client waiting.
TEST(GdbCommands, ACoreStoppedForGoodAnswersAContinueOrAStepAtOnce) {
  FakePort port;
  port.halt = "undefined instruction at 0x08000200";
  GdbCommands commands(port);
  // The same commands object takes all four packets, so the fault has to be reported afresh each
  // time and not just once. Signal 0b is 11, a segmentation fault, unlike the 05 of an ordinary
  // step.
  for (const char* packet : {"c", "vCont;c", "s", "vCont;s:1"}) {
    const GdbReply reply = commands.handle(packet);
    EXPECT_NE(reply.then, GdbReply::Then::Resume) << packet;
    EXPECT_EQ(reply.text.substr(0, 3), "T0b") << packet;
    ASSERT_EQ(reply.console.size(), 1U) << packet;
    EXPECT_NE(reply.console[0].find("undefined instruction at 0x08000200"), std::string::npos) << packet;
  }
  // Neither form of step may reach the stopped core.
  EXPECT_EQ(port.steps, 0);
}

}  // namespace
