/*
 * Turns keys into actions on the simulated world and describes that world in lines of text.
 * press() acts on the locator, beacon or world at once, or schedules the later half of an action,
 * such as a button's release, with world_.at in virtual time. Pause, speed and quit only change
 * members here, which the field's loop reads after each key. lines() reads the world afresh at
 * each call, and wrappedText serves the notice for a small terminal.
 */
#include "field_status.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "world/trace.h"

namespace kit {

namespace {

// Must stay in ascending order: the search for the next speed depends on it.
constexpr std::array<double, 7> kSpeeds{0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0};
constexpr Nanos kWalk = seconds(1);  // a step closer or away takes a second of walking
constexpr Nanos kShortPress = milliseconds(150);

// Both texts have the same width, so what follows does not shift when a lamp changes.
const char* lamp(bool on) { return on ? "\u25CF on " : "\u25CB off"; }

// Bytes outside 0x20 to 0x7E become '?', so a packet cannot send control codes to the terminal.
std::string printable(const std::vector<std::uint8_t>& payload) {
  std::string text;
  for (const std::uint8_t b : payload) {
    text += b >= 0x20U && b < 0x7FU ? static_cast<char>(b) : '?';
  }
  return text;
}

}  // namespace

void FieldStatus::press(Key key) {
  // Null in a world without a locator, so the knob and button keys do nothing there.
  Locator* locator = world_.locator();
  switch (key) {
    case Key::KnobLeft:
    case Key::KnobRight:
      if (locator != nullptr) {
        const int detents = key == Key::KnobRight ? 1 : -1;
        locator->turnKnob(detents);
        knob_ += detents;
      }
      break;
    case Key::Press:
      // Ignored while the button is held, since the scheduled release would end the hold.
      if (locator != nullptr && !buttonHeld_) {
        locator->setButton(true);
        // The release comes 150 ms later in virtual time, so it waits while the world is paused.
        // The captured pointer must still be valid then.
        world_.at(world_.now() + kShortPress, [locator] { locator->setButton(false); });
      }
      break;
    case Key::Hold:
      if (locator != nullptr) {
        buttonHeld_ = !buttonHeld_;
        locator->setButton(buttonHeld_);
      }
      break;
    case Key::Closer:
    case Key::Away:
    case Key::MuchCloser:
    case Key::MuchAway: {
      // Negative is towards the beacon; the target is kept at 0 or more below.
      const double step = key == Key::Closer       ? -kStepM
                          : key == Key::Away       ? kStepM
                          : key == Key::MuchCloser ? -kBigStepM
                                                   : kBigStepM;
      // From where the walk is heading, so that keys pressed quickly add up.
      world_.moveTo(std::max(0.0, world_.distanceTargetM() + step), kWalk);
      break;
    }
    case Key::LiftOff:
      liftOffOrLand();
      break;
    case Key::Jammer:
      if (world_.jammerDbm()) {
        world_.stopJamming();
      } else {
        world_.startJamming();
      }
      break;
    case Key::Pause:
      paused_ = !paused_;
      break;
    case Key::Faster:
    case Key::Slower: {
      // The next speed of the list up or down from the one in force.
      std::size_t at = 0;
      // Stops at the first listed speed not below the current one, or at the last. From 1 that is
      // 1 itself, so a further step gives 2 or 0.5. From 3 it is 5: Faster keeps it, and Slower
      // goes back to 2.
      while (at + 1 < kSpeeds.size() && kSpeeds.at(at) < speed_) {
        ++at;
      }
      if (key == Key::Faster && kSpeeds.at(at) <= speed_ && at + 1 < kSpeeds.size()) {
        ++at;
      } else if (key == Key::Slower && kSpeeds.at(at) >= speed_ && at > 0) {
        --at;
      }
      speed_ = kSpeeds.at(at);
      break;
    }
    case Key::Quit:
      quitting_ = true;
      break;
  }
}

void FieldStatus::liftOffOrLand() {
  Beacon& beacon = world_.beacon();
  // Counted up on landing as well as on lift-off, which cancels a descent still scheduled from
  // before.
  const int flight = ++flight_;
  if (!beacon.onGround()) {
    beacon.setOnGround(true);  // back on the pad, the pin in again
    world_.climbTo(0.0);
    return;
  }
  beacon.setOnGround(false);
  world_.climbTo(kApogeeM, kClimb);
  world_.at(world_.now() + kClimb, [this, flight] {
    // Lift-off is flight 1, landing 2 and a new lift-off 3: the descent scheduled by flight 1 then
    // finds 3 and leaves the new climb alone. The callback uses `this`, so this object must exist
    // whenever the world runs.
    if (flight == flight_) {
      world_.climbTo(0.0, kDescent);
    }
  });
}

// Gives four lines with or without a locator, matching the rows the field sets aside. One stream
// is reused: str("") empties it but keeps its number format, so whole-number output holds until
// the last line changes it.
std::vector<std::string> FieldStatus::lines() {
  std::vector<std::string> lines;
  std::ostringstream line;
  line << std::fixed << std::setprecision(0);
  if (Locator* locator = world_.locator()) {
    const LocatorOutputs out = locator->outputs();
    line << "locator  LED " << lamp(out.led) << "  tone ";
    if (out.toneHz) {
      line << std::setw(4) << *out.toneHz << " Hz";
    } else {
      line << "silent";
    }
    line << (sounding_ ? ", sound on" : ", sound off");
    line << "  knob " << std::showpos << knob_ << std::noshowpos << "  button " << (buttonHeld_ ? "held" : "up");
  } else {
    line << "locator  none in this world";
  }
  lines.push_back(line.str());

  line.str("");
  const BeaconOutputs beacon = world_.beacon().outputs();
  line << "beacon   LED " << lamp(beacon.led) << "  buzzer " << (beacon.buzzer ? "on " : "off") << "  "
       << (beacon.analogData ? "analog" : "digital") << " phase  "
       << (world_.beacon().onGround() ? "on the pad" : "lifted off");
  lines.push_back(line.str());

  line.str("");
  const auto& air = world_.medium().airLog();
  line << "air      ";
  if (air.empty()) {
    line << "no packet yet";
  } else {
    line << "last packet \"" << printable(air.back().payload) << "\" at " << secondsText(air.back().time) << " s";
  }
  line << "  jammer " << (world_.jammerDbm() ? "ON" : "off");
  lines.push_back(line.str());

  // A core that can never run on again matters more than the last packet.
  const std::array<std::pair<const char*, Board*>, 2> boards{
      {{"beacon", &world_.beacon()}, {"locator", world_.locator()}}};
  // Replaces the packet line instead of adding one, which keeps the count at four. If both boards
  // have stopped, the locator's message stays, being written last.
  for (const auto& [name, board] : boards) {
    if (board != nullptr && board->stopped()) {
      lines.back() = std::string("STOPPED  ") + name + ": " + *board->stopped();
    }
  }

  line.str("");
  line << "world    " << world_.distanceM() << " m away, " << world_.altitudeM() << " m up  time "
       << secondsText(world_.now()) << " s  " << std::setprecision(2) << std::defaultfloat;
  // What it really runs at, when the host cannot keep up with what was asked.
  constexpr double kCloseEnough = 0.95;
  // A shortfall within 5% is not shown: asked for 10, a measured 9.6 reads "x10", while 9.4 reads
  // "x9.4 (asked x10)".
  if (reached_ && !paused_ && *reached_ < speed_ * kCloseEnough) {
    line << "x" << *reached_ << " (asked x" << speed_ << ")";
  } else {
    line << "x" << speed_;
  }
  line << (paused_ ? "  PAUSED" : "");
  lines.push_back(line.str());
  return lines;
}

std::vector<std::string> FieldStatus::help() {
  // The knob is the kit's: a key turns it one detent, and its timer counts once per
  // 17 contact changes, so it takes about four detents to move a menu row.
  return {"\u2190\u2192 knob: a detent per key, about 4 per menu row   Enter press   Space hold",
          "\u2191\u2193 walk 10 m  PgUp/PgDn 100 m  l lift-off  j jammer  p pause  + - speed  q quit"};
}

std::vector<std::string> wrappedText(std::string_view text, int width) {
  // At least one column, or the cutting loop below would never shorten the word. Widths count
  // bytes, which equal columns for ASCII text.
  const auto columns = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    // At the last word find gives npos, which min turns into the text's end.
    const std::size_t space = std::min(text.find(' ', at), text.size());
    std::string_view word = text.substr(at, space - at);
    at = space + 1;
    while (word.size() > columns) {  // a word wider than the terminal, cut where it must
      if (!line.empty()) {
        lines.push_back(std::move(line));
        line.clear();
      }
      // At width 4 a word of 10 gives two full lines, and its last 2 characters start the next
      // line.
      lines.emplace_back(word.substr(0, columns));
      word.remove_prefix(columns);
    }
    // The 1 is the joining space: "abc" and "de" just fit in 6 columns.
    if (!line.empty() && line.size() + 1 + word.size() > columns) {
      lines.push_back(std::move(line));
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
  }
  if (!line.empty()) {
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace kit
