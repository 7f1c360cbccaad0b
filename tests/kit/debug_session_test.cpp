// A debugging session on the locator's chip image changes nothing the firmware
// does: with breakpoints hit, GDB's "next" over a call, a watchpoint on a global,
// the run's trace (its LED, tone and screens, with their times) is the one of the
// same run without a debugger. A step charges its instruction as a block of its
// own, a few cycles more than within its block: hundreds of steps leave the same
// changes, some a quantum earlier or later.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "emu/elf_image.h"
#include "world/board_images.h"
#include "world/trace.h"
#include "world/world.h"

namespace {

using vchip::Nanos;
using vchip::emu::DebugPort;
using vchip::emu::DebugStop;

constexpr Nanos kRun = vchip::seconds(4);  // the title, then the digital mode with packets

struct SessionCase {
  const char* name;
  bool exactTimes;
  // At each stop: what the debugger does; the session ends when it returns false.
  std::function<bool(DebugPort&, const vchip::emu::ElfImage&, int stop)> atStop;
};

void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }  // NOLINT(readability-identifier-naming)

class Session final : public vchip::emu::DebugClient {
 public:
  Session(DebugPort& port, const vchip::emu::ElfImage& image, const SessionCase& session)
      : port_(port), image_(image), session_(session) {}
  void stopped(const DebugStop& /*stop*/) override {
    if (!session_.atStop(port_, image_, stops_++)) {
      port_.clearBreakpointsAndWatchpoints();
      port_.attach(nullptr);
    }
  }
  bool wantsStop() override { return false; }
  [[nodiscard]] int stops() const { return stops_; }

 private:
  DebugPort& port_;
  const vchip::emu::ElfImage& image_;
  const SessionCase& session_;
  int stops_ = 0;
};

std::string traceOfRun(const SessionCase* session, int* stops) {
  kit::HostImages images;
  images.useChipImages({}, kit::locatorChipImage());
  kit::World world(images, kit::WorldSetup{.distanceM = 20.0});
  kit::Trace trace(world);
  const vchip::emu::ElfImage image = vchip::emu::ElfImage::load(kit::locatorChipImage());
  DebugPort* port = world.locator()->debugPort();
  std::optional<Session> debugger;
  if (session != nullptr) {
    debugger.emplace(*port, image, *session);
    port->attach(&*debugger);
    port->setBreakpoint(image.address("_Z18digitalLocatorLoopv"), true);
  }
  world.runUntil(kRun);
  if (debugger) {
    *stops = debugger->stops();
  }
  return trace.text();
}

class DebugSessionTest : public ::testing::TestWithParam<SessionCase> {
 protected:
  static const std::string& plainTrace() {
    static const std::string trace = traceOfRun(nullptr, nullptr);
    return trace;
  }
};

// The trace's lines without their times.
std::vector<std::string> changesOf(const std::string& trace) {
  std::vector<std::string> changes;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    changes.push_back(line.substr(line.find(' ')));
  }
  return changes;
}

TEST_P(DebugSessionTest, LeavesTheRunAsItWasWithoutADebugger) {
  int stops = 0;
  const std::string trace = traceOfRun(&GetParam(), &stops);
  EXPECT_GE(stops, 2);
  if (GetParam().exactTimes) {
    EXPECT_EQ(trace, plainTrace());
  } else {
    EXPECT_EQ(changesOf(trace), changesOf(plainTrace()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, DebugSessionTest,
    ::testing::Values(SessionCase{"BreakpointHitAgain", true,
                                  [](DebugPort&, const vchip::emu::ElfImage&, int stop) { return stop < 3; }},
                      SessionCase{"StepsThroughTheDrivers", false,
                                  [](DebugPort& port, const vchip::emu::ElfImage&, int stop) {
                                    for (int i = 0; i < 300; ++i) {
                                      port.step();
                                    }
                                    return stop < 1;
                                  }},
                      SessionCase{"NextOverACall", true,
                                  [](DebugPort& port, const vchip::emu::ElfImage&, int stop) {
                                    // What GDB's "next" does over a call: steps until one enters a
                                    // function (a BL: the PC jumps, LR points past it), then a
                                    // breakpoint where the call returns.
                                    port.clearBreakpointsAndWatchpoints();
                                    for (int i = 0; i < 200; ++i) {
                                      const std::uint32_t from = port.readRegister(vchip::emu::DebugRegister::Pc);
                                      port.step();
                                      const std::uint32_t to = port.readRegister(vchip::emu::DebugRegister::Pc);
                                      const std::uint32_t back = port.readRegister(vchip::emu::DebugRegister::Lr);
                                      if (back == ((from + 4U) | 1U) && to != from + 4U) {
                                        port.setBreakpoint(back & ~1U, true);
                                        break;
                                      }
                                    }
                                    return stop < 2;
                                  }},
                      SessionCase{"WatchpointOnTheStrength", true,
                                  [](DebugPort& port, const vchip::emu::ElfImage& image, int stop) {
                                    if (stop == 0) {
                                      port.setBreakpoint(image.address("_Z18digitalLocatorLoopv"), false);
                                      port.setWatchpoint(vchip::emu::WatchKind::Write,
                                                         image.address("_ZZ18digitalLocatorLoopvE8lastRssi"), 2, true);
                                    }
                                    return stop < 2;
                                  }}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
