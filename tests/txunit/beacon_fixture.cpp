/*
 * Runs the beacon board in virtual time and turns what the radio medium and the pins recorded into
 * packets and spans. The queries report only what has happened so far, so a test runs the board
 * first. Mode sampling is the reverse: it schedules callbacks on the chip, so it must be set up
 * before the run it covers.
 */
#include "beacon_fixture.h"

namespace test {

namespace {

std::unique_ptr<kit::BeaconBoard> makeBoard(kit::RadioMedium& medium, std::uint32_t tickStart, Build build) {
  if (build == Build::ChipImage) {
    return std::make_unique<kit::BeaconBoard>(beaconImage(), medium, kit::Position{}, tickStart);
  }
  return std::make_unique<kit::BeaconBoard>(medium, kit::Position{}, tickStart);
}

}  // namespace

// The board holds on to the medium, so the header must declare medium first, then boardOwned, then
// the reference.
BeaconTest::BeaconTest(std::uint32_t tickStart, Build build)
    : boardOwned(makeBoard(medium, tickStart, build)), board(*boardOwned) {}

Nanos BeaconTest::armedAt() {
  const auto rises = changesOf(kit::BeaconBoard::kAnalogEnable);
  EXPECT_FALSE(rises.empty()) << "the analog transmitter was never enabled";
  return rises.empty() ? 0 : rises.front().time;
}

std::vector<Packet> BeaconTest::packets() const {
  std::vector<Packet> result;
  for (const kit::AirLogEntry& entry : medium.airLog()) {
    result.push_back(Packet{entry.time, entry.end, std::string(entry.payload.begin(), entry.payload.end())});
  }
  return result;
}

std::vector<Span> BeaconTest::highSpans(vchip::Pin pin, Nanos until) {
  std::vector<Span> spans;
  for (const vchip::PinChange& change : changesOf(pin)) {
    if (change.level) {
      spans.push_back(Span{change.time, until});
    } else if (!spans.empty()) {
      // A fall closes the latest span, replacing its provisional end; a fall before the first rise
      // is ignored.
      spans.back().end = change.time;
    }
  }
  return spans;
}

Nanos BeaconTest::runToTheEndOfAPacketAfter(Nanos after) {
  // An analog phase and a listen-before-talk wait lie at most between two packets.
  constexpr Nanos kLongestGap = milliseconds(6000);
  board.runUntil(after);
  const std::size_t before = medium.airLog().size();
  // An entry can be logged before its packet ends, so the loop waits for a new entry and then for
  // its end. A packet already logged at the start does not count.
  while (medium.airLog().size() == before || chip().now() < medium.airLog().back().end) {
    if (chip().now() >= after + kLongestGap) {
      ADD_FAILURE() << "no packet in the " << kLongestGap / milliseconds(1) << " ms after " << after << " ns";
      break;
    }
    board.runFor(milliseconds(1));
  }
  return chip().now();
}

void BeaconTest::sampleRadioMode(Nanos step, Nanos until) {
  for (Nanos t = chip().now() + step; t < until; t += step) {
    chip().at(t, [this, t] { radioModes.emplace_back(t, board.radio().mode()); });
  }
}

}  // namespace test
