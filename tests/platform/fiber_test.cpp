// The fiber that a firmware's main runs on: turns taken with the host and between
// fibers, failures brought back to the host, and a fiber dropped half-way.
#include "vchip/fiber.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vchip::Fiber;

// Each test steps a fiber by hand from the host: resume() runs the body until its next yield, its
// return or a throw, and the host then checks what came back. The bodies report through locals
// captured by reference, so these are declared before the fiber that writes to them. Covered are
// the interleaving of two fibers, an exception, the destruction of an unfinished body and the
// rounding mode on both sides of a switch.
TEST(Fiber, TwoFibersTakeTurnsWithTheHostEachKeepingItsOwnState) {
  std::vector<std::string> steps;
  auto counter = [&steps](const std::string& name) {
    return [&steps, name] {
      for (int i = 0; i < 3; ++i) {
        const double half = i / 2.0;  // live across the switch, in a register or on the fiber's stack
        steps.push_back(name + std::to_string(i));
        Fiber::yield();
        steps.push_back(name + std::to_string(static_cast<int>(half * 2.0)) + "'");
      }
    };
  };
  Fiber a{counter("a")};
  Fiber b{counter("b")};
  // The body yields three times, so the fourth resume adds only the last primed step and lets the
  // body return; after three turns neither fiber would be finished.
  for (int turn = 0; turn < 4; ++turn) {
    EXPECT_EQ(Fiber::current(), nullptr);
    a.resume();
    b.resume();
  }
  EXPECT_TRUE(a.finished());
  EXPECT_TRUE(b.finished());
  EXPECT_EQ(steps,
            (std::vector<std::string>{"a0", "b0", "a0'", "a1", "b0'", "b1", "a1'", "a2", "b1'", "b2", "a2'", "b2'"}));
}

TEST(Fiber, AFailureInsideReachesTheHostThatResumedIt) {
  Fiber fiber{[] {
    Fiber::yield();
    throw std::runtime_error("bad register");
  }};
  // This run stops at the yield, so the throw comes from a body that has already been switched out
  // and in once.
  fiber.resume();
  EXPECT_THROW(fiber.resume(), std::runtime_error);
  EXPECT_TRUE(fiber.finished());
}

TEST(Fiber, ADroppedFiberUnwindsItsStack) {
  class Guard {
   public:
    explicit Guard(bool& released) : released_(released) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard(Guard&&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() { released_ = true; }

   private:
    bool& released_;
  };
  bool released = false;
  {
    Fiber fiber{[&released] {
      const Guard guard{released};
      for (;;) {
        Fiber::yield();
      }
    }};
    fiber.resume();
    fiber.resume();
    EXPECT_FALSE(released);
  }
  EXPECT_TRUE(released);
}

TEST(Fiber, FloatingPointRoundingStaysWithTheSideThatSetIt) {
  const int hostRounding = std::fegetround();
  int fiberRounding = -1;
  Fiber fiber{[&fiberRounding] {
    std::fesetround(FE_UPWARD);
    Fiber::yield();
    fiberRounding = std::fegetround();
  }};
  fiber.resume();
  EXPECT_EQ(std::fegetround(), hostRounding) << "the fiber's rounding came back with the switch";
  // A third mode, set between the two resumes, tells the host's value apart from the fiber's
  // FE_UPWARD.
  std::fesetround(FE_TOWARDZERO);
  fiber.resume();
  std::fesetround(hostRounding);
  EXPECT_EQ(fiberRounding, FE_UPWARD) << "the host's rounding went into the fiber";
}

}  // namespace
