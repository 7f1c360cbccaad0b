// The proof that a loop came back to a place with nothing written: which marks
// rule a place out, and the period it gives.
#include "vchip/place_repeats.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using vchip::FirmwareFrame;
using vchip::PlaceRepeats;

// Frames as they sit on a stack: the lower one belongs to a function that the
// upper one's function called.
struct TwoFrames {
  std::array<FirmwareFrame, 4> stack{};
  FirmwareFrame& callee = stack[0];
  FirmwareFrame& caller = stack[2];
};

std::uint64_t above(const FirmwareFrame& frame) {
  return reinterpret_cast<std::uintptr_t>(&frame) + sizeof(FirmwareFrame);  // NOLINT
}

constexpr PlaceRepeats::Marks kNothing{};

TEST(PlaceRepeats, TheSameFrameSeenAgainUntouchedGivesTheCyclesBetween) {
  TwoFrames frames;
  PlaceRepeats places;
  EXPECT_FALSE(places.visit(frames.caller, kNothing, 100));
  EXPECT_FALSE(places.visit(frames.callee, kNothing, 130));
  EXPECT_EQ(places.visit(frames.caller, kNothing, 160), 60U);
  EXPECT_EQ(places.visit(frames.caller, kNothing, 220), 60U);  // measured from the last visit
  EXPECT_FALSE(places.lostAny());
}

TEST(PlaceRepeats, ADifferentRegisterOrReturnAddressIsAnotherState) {
  TwoFrames frames;
  PlaceRepeats places;
  frames.caller.keptRegisters[3] = 7;
  EXPECT_FALSE(places.visit(frames.caller, kNothing, 100));
  frames.caller.keptRegisters[3] = 8;
  EXPECT_FALSE(places.visit(frames.caller, kNothing, 150));
  frames.caller.returnAddress = &frames;
  EXPECT_FALSE(places.visit(frames.caller, kNothing, 200));
}

TEST(PlaceRepeats, AStoreOrAStackPointerAboveAFrameRulesItOut) {
  struct Case {
    const char* what;
    bool stored;
    int peakAboveCaller;  // bytes past the top of the caller's frame
    bool callerKept;
  };
  for (const Case c : {Case{"a store", true, -100, false}, Case{"a return above the caller", false, 8, false},
                       Case{"a return to the caller", false, 0, true}}) {
    TwoFrames frames;
    PlaceRepeats places;
    places.visit(frames.caller, kNothing, 100);
    const auto peak = static_cast<std::uint64_t>(static_cast<std::int64_t>(above(frames.caller)) + c.peakAboveCaller);
    places.visit(frames.callee, PlaceRepeats::Marks{c.stored, peak}, 130);
    EXPECT_EQ(places.visit(frames.caller, kNothing, 160).has_value(), c.callerKept) << c.what;
    EXPECT_EQ(places.lostAny(), !c.callerKept) << c.what;
    places.restart();
    EXPECT_FALSE(places.lostAny()) << c.what;
  }
}

TEST(PlaceRepeats, AFullTablePushesOutItsOldestPlace) {
  std::array<FirmwareFrame, 9> frames{};
  PlaceRepeats places;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    places.visit(frames.at(i), kNothing, 10 * (i + 1));
  }
  EXPECT_TRUE(places.lostAny());
  EXPECT_FALSE(places.visit(frames.at(0), kNothing, 1000));  // pushed out by the ninth
  EXPECT_EQ(places.visit(frames.at(8), kNothing, 1000), 910U);
}

}  // namespace
