/*
 * Turns a running world into lines of text by comparing, after each quantum, what the boards show
 * now with what was last seen of them. The world's quantum observer drives it: new packets are
 * read from the medium's log first, then beacons and locators are looked at, and each difference
 * ends in note(). The run itself may add lines through note() too. Lines are kept as they come in
 * and put in time order only when text() is asked for.
 */
#include "world/trace.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace kit {

std::string secondsText(Nanos time) {
  std::array<char, 32> text{};
  // Six decimals keep microseconds: 1500000 ns becomes "0.001500". to_chars does not depend on the
  // locale, so the text is the same everywhere.
  const auto result =
      std::to_chars(text.begin(), text.end(), static_cast<double>(time) / 1e9, std::chars_format::fixed, 6);
  return {text.begin(), result.ptr};
}

std::uint64_t fingerprintOf(const PanelPicture& picture) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a over the pixels, row by row
  for (int y = 0; y < PanelPicture::kHeight; ++y) {
    for (int x = 0; x < PanelPicture::kWidth; ++x) {
      hash = (hash ^ (picture.lit(x, y) ? 1U : 0U)) * 1099511628211ULL;
    }
  }
  return hash;
}

namespace {

std::string hexDigits(std::uint64_t value, int digits) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string text(static_cast<std::size_t>(digits), '0');
  // Filled from the right, four bits a digit, so leading zeros stay: 10 in two digits is "0a".
  // Bits beyond `digits` are dropped.
  for (int i = digits - 1; i >= 0; --i, value >>= 4U) {
    text[static_cast<std::size_t>(i)] = kHex[value & 0xFU];
  }
  return text;
}

std::string payloadText(const std::vector<std::uint8_t>& payload) {
  std::string text = "\"";
  for (const std::uint8_t b : payload) {
    // The quote and the backslash are escaped as well, so that neither can be mistaken for the
    // closing quote or the start of an escape: a quote becomes \x22.
    if (b >= 0x20U && b < 0x7FU && b != '"' && b != '\\') {
      text += static_cast<char>(b);
    } else {
      text += "\\x" + hexDigits(b, 2);
    }
  }
  return text + "\"";
}

}  // namespace

// The observer holds `this`, so the trace must stay at its address for as long as the world runs.
// The last-seen lists are sized here, one entry a board.
Trace::Trace(World& world) : world_(world), beacons_(world.beaconCount()), locators_(world.locatorCount()) {
  world_.onQuantum([this](Nanos time) { observe(time); });
}

void Trace::note(Nanos time, const std::string& kind, const std::string& details) {
  std::string line = secondsText(time) + " " + kind;
  // Pads the kind so that details line up: "1.500000 air" is 12 characters, filled to 16. The max
  // keeps a long kind from being cut.
  line.resize(std::max(line.size(), secondsText(time).size() + 8), ' ');
  lines_.push_back(Line{time, lines_.size(), line + " " + details});
}

std::string Trace::text() const {
  std::vector<const Line*> ordered;
  ordered.reserve(lines_.size());
  for (const Line& line : lines_) {
    ordered.push_back(&line);
  }
  // A packet's line bears the time from the air log, not that of the quantum which found it, so
  // lines can come in out of order. The stable sort leaves lines of equal time as they were noted.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Line* a, const Line* b) { return a->time < b->time; });
  std::string text;
  for (const Line* line : ordered) {
    text += line->text + "\n";
  }
  return text;
}

void Trace::change(Nanos time, std::optional<bool>& last, bool now, const std::string& board, const char* pin) {
  // An empty `last` equals neither level, so the first look at a pin writes its starting level.
  if (last != now) {  // the label is put together only for a line written
    note(time, "pin", board + "." + pin + "=" + (now ? "1" : "0"));
    last = now;
  }
}

void Trace::observe(Nanos time) {
  observeAir();
  for (std::size_t i = 0; i < beacons_.size(); ++i) {
    observeBeacon(time, i);
  }
  const bool lookAtScreens = time >= nextScreenLook_;
  if (lookAtScreens) {
    // Counted from this look, not from a fixed grid; one deadline serves all locators.
    nextScreenLook_ = time + kScreenPeriod;
  }
  for (std::size_t i = 0; i < locators_.size(); ++i) {
    observeLocator(time, i, lookAtScreens);
  }
}

void Trace::observeBeacon(Nanos time, std::size_t index) {
  Beacon& beacon = world_.beacon(index);
  BeaconSeen& seen = beacons_[index];
  const std::string name = World::beaconName(index);
  const BeaconOutputs outputs = beacon.outputs();
  change(time, seen.led, outputs.led, name, "LED");
  change(time, seen.buzzer, outputs.buzzer, name, "BUZZER");
  change(time, seen.analogPhase, outputs.analogData, name, "ANL_DATA");
  change(time, seen.onGround, beacon.onGround(), name, "on_pad");
}

void Trace::observeLocator(Nanos time, std::size_t index, bool lookAtScreen) {
  Locator& locator = *world_.locator(index);
  LocatorSeen& seen = locators_[index];
  const std::string name = World::locatorName(index);
  const std::string named = index == 0 ? std::string() : name + " ";
  const LocatorOutputs outputs = locator.outputs();
  change(time, seen.led, outputs.led, name, "LED");
  // An empty tone means silence, so it cannot also mean "not looked at yet"; the flag gets a first
  // "off" written.
  if (!seen.toneSeen || seen.tone != outputs.toneHz) {
    seen.toneSeen = true;
    note(time, "tone",
         named + (outputs.toneHz ? "hz=" + std::to_string(std::lround(*outputs.toneHz)) : std::string("off")));
    seen.tone = outputs.toneHz;
  }
  if (lookAtScreen) {
    const PanelPicture picture = locator.screen();
    if (seen.screen != picture) {  // a fingerprint only for a new picture: comparing is cheaper
      note(time, "screen", named + "picture=" + hexDigits(fingerprintOf(picture), 16));
      seen.screen = picture;
    }
  }
}

void Trace::observeAir() {
  const std::deque<AirLogEntry>& log = world_.medium().airLog();
  // `packets_` is both the count and the index of the next entry to read, so logged entries must
  // keep their positions.
  for (; packets_ < log.size(); ++packets_) {
    const AirLogEntry& entry = log[packets_];
    note(entry.time, "air", entry.sender + " payload=" + payloadText(entry.payload) + " end=" + secondsText(entry.end));
  }
}

}  // namespace kit
