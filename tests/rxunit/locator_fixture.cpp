/*
 * Turns test intentions into timed input on the device models and reads the results back from the
 * panel and the pins. Sending a packet does not run the board, so the caller advances time to the
 * returned end of the frame, while the knob and menu helpers advance it themselves. Those helpers
 * build on one another, from one encoder edge up to a whole menu edit, and start from the chip's
 * current time.
 */
#include "locator_fixture.h"

#include <utility>

#include "rfm69.h"

namespace test {

namespace {

constexpr kit::Position kBeaconPlace{100.0, 0.0, 0.0};

// Without fading, a frame arrives with exactly the level a test asks for.
kit::RadioMedium& withoutFading(kit::RadioMedium& medium) {
  medium.setFadingSpreadDb(0.0);
  return medium;
}

kit::LocatorBoardOptions forBuild(kit::LocatorBoardOptions options, Build build) {
  if (build == Build::ChipImage) {
    options.chipImage = &locatorImage();
  }
  return options;
}

}  // namespace

// Members are initialised in declaration order, medium, board, beacon, so fading is already off
// when the board and the beacon join the medium.
LocatorTest::LocatorTest(kit::LocatorBoardOptions options, Build build)
    : board(withoutFading(medium), forBuild(std::move(options), build)), beacon(medium, "beacon", kBeaconPlace) {
  beacon.configure(rfm69_base_config);
}

// A test that expects diagnostics must override this, as one with a missing crystal does.
void LocatorTest::TearDown() { EXPECT_TRUE(chip().diagnostics().empty()) << chip().diagnostics().text(); }

std::string LocatorTest::textAt(int x, int baseline, int count, bool inverted) {
  return ScreenReader::mono12().read(screen(), x, baseline, count, inverted);
}

std::string LocatorTest::textRight(int endX, int baseline, int count, bool inverted) {
  return ScreenReader::mono12().readRight(screen(), endX, baseline, count, inverted);
}

// A rise opens a span that provisionally ends at `until`, and the next fall closes it. High at 5,
// low at 9 and high at 12 with `until` 20 give [5, 9) and [12, 20). A fall before the first rise
// is ignored.
std::vector<Span> LocatorTest::highSpans(vchip::Pin pin, Nanos until) {
  std::vector<Span> spans;
  for (const vchip::PinChange& change : chip().gpio().historyOf(pin)) {
    if (change.level) {
      spans.push_back(Span{change.time, until});
    } else if (!spans.empty()) {
      spans.back().end = change.time;
    }
  }
  return spans;
}

Nanos LocatorTest::sendFifo(Nanos at, const std::vector<std::uint8_t>& fifo, double levelDbm) {
  // The link's carrier from the table, at 0 dBm: the path loss to add back.
  const double lossDb = -medium.meanLevelDbm(beacon.radio(), board.radio().radio(), 0.0, 434.0e6);
  return beacon.sendFifo(at, fifo, levelDbm + lossDb);
}

Nanos LocatorTest::sendPacket(Nanos at, std::string_view text, double levelDbm) {
  std::vector<std::uint8_t> fifo(text.begin(), text.end());
  // The length goes into one byte, so the text may have at most 255 characters.
  fifo.insert(fifo.begin(), static_cast<std::uint8_t>(text.size()));
  return sendFifo(at, fifo, levelDbm);
}

Nanos LocatorTest::countOneStep(int direction) {
  const std::uint32_t before = chip().timer(4).counter();
  constexpr int kEnoughEdges = 40;  // 17 counted edges make a count
  // The bound turns a timer that never counts into a test failure instead of an endless loop.
  for (int edge = 0; edge < kEnoughEdges; ++edge) {
    const Nanos at = board.encoder().step(chip().now(), direction, kit::EncoderTurn{.edgeInterval = milliseconds(1)});
    board.runUntil(at + vchip::microseconds(1));
    if (chip().timer(4).counter() != before) {
      return at;
    }
  }
  ADD_FAILURE() << "the encoder timer does not count";
  return chip().now();
}

void LocatorTest::knob(int steps) {
  for (int i = 0; i < (steps >= 0 ? steps : -steps); ++i) {
    countOneStep(steps >= 0 ? 1 : -1);
    board.runFor(milliseconds(30));
  }
}

Nanos LocatorTest::editAndGoBack(std::initializer_list<MenuEdit> edits) {
  constexpr int kBack = 5;  // both menus end with it
  pressAndWait();
  int at = 0;
  // Item numbers are absolute and turns are relative, so `at` follows the highlight: {{3, 1}}
  // turns 3 down, edits by 1, then turns 5 - 3 = 2 more to reach the last item.
  for (const MenuEdit& edit : edits) {
    knob(edit.item - at);
    at = edit.item;
    pressAndWait();  // editing
    knob(edit.steps);
    pressAndWait();  // navigating again
  }
  knob(kBack - at);
  // The 80 ms must match the default duration of press().
  const Nanos release = chip().now() + milliseconds(80);
  press(chip().now());
  board.runUntil(release + milliseconds(11));  // the menu's 10 ms wait after the release
  return chip().now();
}

void LocatorTest::switchMode() {
  pressAndWait();
  pressAndWait();
}

void LocatorTest::runToTheEndOfTheFrame() {
  const Nanos limit = chip().now() + milliseconds(20);  // a frame takes 7.3 ms
  while (board.panel().dataBytes() % kit::PanelPicture::kPageBytes != 0U && chip().now() < limit) {
    board.runFor(vchip::microseconds(20));
  }
  EXPECT_EQ(board.panel().dataBytes() % kit::PanelPicture::kPageBytes, 0U) << "a frame that never ends";
}

bool LocatorTest::runUntilText(int x, int baseline, std::string_view text, Nanos limit) {
  // The text is looked for only after each step, so a limit already reached gives false even if
  // the text is on the screen.
  while (chip().now() < limit) {
    board.runFor(milliseconds(1));
    if (textAt(x, baseline, static_cast<int>(text.size())) == text) {
      return true;
    }
  }
  return false;
}

}  // namespace test
