// The scenario language: one step per line, words separated by blanks, texts in
// double quotes, '#' to the end of a line a comment.
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

#include "world/overloaded.h"
#include "world/scenario.h"
#include "world/user_text.h"

namespace kit {

namespace {

constexpr double kLongestRunS = 86'400.0;  // a day of virtual time, for one time and for the whole run
// The same day in Nanos. durationOf() holds a single time to the limit in seconds and FileChecks
// holds sums to this one, so the two must change together.
constexpr Nanos kLongestRun = seconds(86'400);
constexpr double kFarthestM = 100'000.0;
constexpr double kHighestM = 10'000.0;
constexpr int kMostDetents = 100;
constexpr double kWidestTurnDeg = 360.0;
constexpr std::string_view kContactSheetName = "contact_sheet";  // the frames' folder holds contact_sheet.png

// `quoted` matters only to the text of an expectation. Elsewhere the text alone is compared, so a
// command or an "on" in quotes reads like the bare word.
struct Word {
  std::string text;
  bool quoted = false;
};

// Thrown inside the parser for one line; the line number is added by the caller.
struct LineError {
  std::string message;
};

// A blank line or one with nothing but a comment gives no words. A '#' ends a bare word too, so
// "30#near" reads as 30, while inside quotes it is part of the text. A closing quote ends its word
// without needing a blank after it.
std::vector<Word> wordsOf(std::string_view line) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      Word word{"", true};
      for (++i;; ++i) {
        if (i >= line.size()) {
          throw LineError{"a text in quotes is not closed"};
        }
        if (line[i] == '"') {
          ++i;
          break;
        }
        // A backslash is dropped only before a quote or another backslash, and the character after
        // it is then added below without being looked at as a closing quote. Before anything else
        // the backslash stays in the text.
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          ++i;
        }
        word.text += line[i];
      }
      words.push_back(std::move(word));
    } else {
      Word word;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') {
        word.text += line[i++];
      }
      words.push_back(std::move(word));
    }
  }
  return words;
}

std::optional<double> numberOf(std::string_view text) {
  double value = 0.0;
  const auto* end = text.data() + text.size();  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  // from_chars takes neither a leading '+' nor leading blanks, and it stops quietly at the first
  // character that does not fit, so the end pointer must be checked: "30m" would otherwise read as
  // 30. It also accepts "inf" and "nan", which isfinite() turns away.
  const auto result = std::from_chars(text.data(), end, value);
  if (text.empty() || result.ec != std::errc{} || result.ptr != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Both limits belong to the range. `what` opens the message, so it has to read as the subject of a
// sentence.
double numberIn(std::string_view text, double low, double high, std::string_view what) {
  const std::optional<double> value = numberOf(text);
  if (!value) {
    throw LineError{std::string(what) + " must be a number, not " + inQuotes(text)};
  }
  if (*value < low || *value > high) {
    std::ostringstream message;
    message << what << " " << shownText(text) << " is out of range (" << low << " to " << high << ")";
    throw LineError{message.str()};
  }
  return *value;
}

// "12.5s" or "300ms".
Nanos durationOf(std::string_view text) {
  // "ms" is tested first because "300ms" ends with "s" as well; read as seconds it would leave
  // "300m" for the number.
  const bool millis = text.ends_with("ms");
  if (!millis && !text.ends_with("s")) {
    throw LineError{"a time needs its unit, s or ms: " + inQuotes(text)};
  }
  const std::string_view digits = text.substr(0, text.size() - (millis ? 2 : 1));
  const double value = numberIn(digits, 0.0, millis ? kLongestRunS * 1000.0 : kLongestRunS, "a time");
  // The limit above keeps the product at 8.64e13 ns or less, far inside the range of llround().
  // Rounding keeps a product that lands a hair under a whole nanosecond from losing one: "12.5s"
  // gives 12,500,000,000.
  return static_cast<Nanos>(std::llround(value * (millis ? 1e6 : 1e9)));
}

// "-110..-70" gives -110 to -70, and a single number such as "440" gives a range holding that
// value alone. Both ends must be written: "5.." fails on its empty second half.
Range rangeOf(std::string_view text, std::string_view what) {
  const std::size_t dots = text.find("..");
  // The negated max(), because min() of a double is its smallest positive normal value and would
  // refuse negative levels.
  const double lowest = -std::numeric_limits<double>::max();
  const double highest = std::numeric_limits<double>::max();
  if (dots == std::string_view::npos) {
    const double value = numberIn(text, lowest, highest, what);
    return Range{value, value};
  }
  const Range range{numberIn(text.substr(0, dots), lowest, highest, what),
                    numberIn(text.substr(dots + 2), lowest, highest, what)};
  if (range.low > range.high) {
    throw LineError{std::string(what) + " range " + shownText(text) + " runs backwards"};
  }
  return range;
}

// True for the beacon, false for the locator.
bool boardNamed(const std::string& name) {
  if (name == "beacon") {
    return true;
  }
  if (name == "locator") {
    return false;
  }
  throw LineError{"a board is the beacon or the locator, not " + inQuotes(name)};
}

bool onOff(const Word& word, std::string_view what) {
  if (word.text == "on") {
    return true;
  }
  if (word.text == "off") {
    return false;
  }
  throw LineError{std::string(what) + " is on or off, not " + inQuotes(word.text)};
}

// "+3" or "-2": whole detents, clockwise or anticlockwise.
int detentsOf(const std::string& text) {
  // The sign is cut off before the digits are read and put back at the end; a number without a
  // sign turns clockwise.
  const bool clockwise = text.starts_with('+');
  const bool anticlockwise = text.starts_with('-');
  const std::optional<std::uint64_t> count =
      wholeNumberOf(clockwise || anticlockwise ? std::string_view(text).substr(1) : std::string_view(text));
  if (!count) {
    throw LineError{"the knob turns by whole detents, such as +1 or -2, not " + inQuotes(text)};
  }
  if (*count == 0) {
    throw LineError{"the knob turns by whole detents, and 0 detents does nothing: +1 is one clockwise, -1 one back"};
  }
  // Compared while still 64 bits wide, so that a huge number is refused before the cast to int
  // could change it.
  if (*count > static_cast<std::uint64_t>(kMostDetents)) {
    throw LineError{"the knob's turn " + shownText(text) + " is out of range (-" + std::to_string(kMostDetents) +
                    " to " + std::to_string(kMostDetents) + ")"};
  }
  const int detents = static_cast<int>(*count);
  return anticlockwise ? -detents : detents;
}

// A board's number, 1 to `count`, as its index from 0.
std::size_t boardIndexOf(const std::string& text, std::size_t count) {
  const std::optional<std::uint64_t> number = wholeNumberOf(text);
  if (!number) {
    throw LineError{"a board's number is a whole number, not " + inQuotes(text)};
  }
  // Zero has to be refused here, since the subtraction below would wrap it round to the largest
  // index.
  if (*number < 1 || *number > count) {
    throw LineError{"a board's number " + shownText(text) + " is out of range (1 to " + std::to_string(count) + ")"};
  }
  return static_cast<std::size_t>(*number) - 1U;
}

// Reads the words of one step after its time, in order.
class StepReader {
 public:
  explicit StepReader(std::vector<Word> words) : words_(std::move(words)) {}

  std::variant<Action, Expectation> read() {
    const std::string command = take("a command").text;
    if (command == "expect") {
      return readExpectation();
    }
    Action action = readAction(command);
    // Words left over are a mistake, so "liftoff now" is refused. readExpectation() makes the same
    // check itself, after its optional "within".
    done();
    return action;
  }

 private:
  // Picks the step by its command and takes the operands from left to right. Each take() moves
  // next_, so the order of the calls is the order of the words in the language.
  Action readAction(const std::string& command) {
    if (command == "distance" || command == "height") {
      const bool distance = command == "distance";
      const double metres = numberIn(take("metres").text, 0.0, distance ? kFarthestM : kHighestM, command);
      // Without "over" the duration is 0.
      const Nanos over = optionalDuration("over");
      return distance ? Action{step::Distance{metres, over}} : Action{step::Height{metres, over}};
    }
    if (command == "bearing") {
      const double degrees = numberIn(take("degrees").text, -kWidestTurnDeg, kWidestTurnDeg, "the bearing");
      return step::Bearing{degrees, optionalDuration("over")};
    }
    if (command == "liftoff") {
      return step::LiftOff{};
    }
    if (command == "pad") {
      return step::OnPad{};
    }
    if (command == "knob") {
      return step::Knob{detentsOf(take("a number of detents, such as +1 or -2").text)};
    }
    if (command == "press") {
      // A hold of 0 stands for the plain press, which is why "hold" refuses 0 s below.
      return step::Press{};
    }
    if (command == "hold") {
      const Nanos hold = durationOf(take("how long the button is held").text);
      if (hold == 0) {
        throw LineError{"a hold lasts longer than 0 s"};
      }
      return step::Press{hold};
    }
    if (command == "jam") {
      if (!onOff(take("on or off"), "the jammer")) {
        // "off" takes no level: in "jam off -60" the -60 is left over and done() refuses it.
        return step::Jam{};
      }
      if (!more()) {
        return step::Jam{true, std::nullopt};
      }
      // more() has just been true, so this take() cannot fail and its empty name is never shown.
      return step::Jam{true, numberIn(take("").text, -150.0, 30.0, "the jammer's level in dBm")};
    }
    if (command == "analog") {
      const std::string level = take("a level from 0 to 1, or air").text;
      if (level == "air") {
        return step::Analog{};
      }
      return step::Analog{numberIn(level, 0.0, 1.0, "the analog level")};
    }
    if (command == "radio") {
      const bool beacon = boardNamed(take("beacon or locator").text);
      // The number may be left out: "radio beacon 2 dead" gives index 1, and in "radio beacon
      // dead" the word "dead" is no number, so the index is 0 and the word stays for the fault.
      const std::size_t index = optionalBoardIndex();
      const std::string fault = take("ok, dead, no-mode-ready or no-packet-sent").text;
      if (fault == "ok") {
        return step::Radio{beacon, step::RadioFault::Ok, index};
      }
      if (fault == "dead") {
        return step::Radio{beacon, step::RadioFault::Dead, index};
      }
      if (fault == "no-mode-ready") {
        return step::Radio{beacon, step::RadioFault::NoModeReady, index};
      }
      if (fault == "no-packet-sent") {
        return step::Radio{beacon, step::RadioFault::NoPacketSent, index};
      }
      throw LineError{"a radio is ok, dead, no-mode-ready or no-packet-sent, not " + inQuotes(fault)};
    }
    if (command == "display") {
      const std::string what = take("stall").text;
      if (what != "stall") {
        throw LineError{"the display can only stall, not " + inQuotes(what)};
      }
      const Nanos duration = durationOf(take("how long the display's bus stalls").text);
      if (duration == 0) {
        throw LineError{"a stall lasts longer than 0 s"};
      }
      return step::DisplayStall{duration};
    }
    if (command == "reset") {
      const bool beacon = boardNamed(take("beacon or locator").text);
      return step::Reset{beacon, optionalBoardIndex()};
    }
    if (command == "stray") {
      const std::string kind = take("crc or sync").text;
      if (kind != "crc" && kind != "sync") {
        throw LineError{"a stray frame has a bad crc or another sync word, not " + inQuotes(kind)};
      }
      return step::StrayFrame{kind == "crc"};
    }
    if (command == "frame") {
      const std::string name = take("a name for the picture").text;
      // The allowed characters leave out the dot and the slashes, so a name can hold neither an
      // extension nor a path.
      if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") !=
          std::string::npos) {
        throw LineError{"a frame's name uses letters, digits, '-' and '_' only: " + inQuotes(name)};
      }
      if (name == kContactSheetName) {
        throw LineError{"'contact_sheet' names the run's sheet of all its frames: give the frame another name"};
      }
      return step::Frame{name};
    }
    throw LineError{"unknown command " + inQuotes(command)};
  }

  // Reads what is expected with its operands, then an optional "within", then insists on the end
  // of the line. An expectation without "within" gets a window of 0.
  Expectation readExpectation() {
    const std::string what = take("what to expect").text;
    Expectation expectation;
    if (what == "text" || what == "no") {
      const bool shown = what == "text";
      // take() runs only after "no": for "expect text" the next word is already the text to look
      // for and must not be used up here.
      if (!shown && take("'text'").text != "text") {
        throw LineError{"'expect no' is followed by 'text'"};
      }
      const Word text = take("a text in quotes");
      if (!text.quoted || text.text.empty()) {
        throw LineError{"the text to look for goes in double quotes"};
      }
      expectation.check = expect::Text{text.text, shown};
    } else if (what == "dbm") {
      expectation.check = expect::Dbm{rangeOf(take("a range such as -90..-60").text, "dbm")};
    } else if (what == "tone") {
      const Word hz = take("a range of Hz or off");
      // "off" leaves the range empty, which means silence; a range of Hz asks for a tone within
      // it.
      expectation.check = hz.text == "off" ? expect::Tone{} : expect::Tone{rangeOf(hz.text, "tone")};
    } else if (what == "led") {
      expectation.check = expect::Led{onOff(take("on or off"), "the LED")};
    } else if (what == "buzzer") {
      expectation.check = expect::Buzzer{onOff(take("on or off"), "the buzzer")};
    } else if (what == "nosignal") {
      expectation.check = expect::NoSignal{};
    } else if (what == "packets") {
      const Range count = rangeOf(take("a count such as 5..20").text, "packets");
      // more() is asked first so that a line ending after the count gets this message with its
      // example, not the bare one of take(). "packets 40..90 over 5s" gives a count of 40 to 90
      // and 5 s.
      if (!more() || take("").text != "over") {
        throw LineError{"'expect packets' counts over a time: packets 5..20 over 2s"};
      }
      expectation.check = expect::Packets{count, durationOf(take("a time").text)};
    } else {
      throw LineError{"unknown expectation " + inQuotes(what)};
    }
    expectation.within = optionalDuration("within");
    done();
    return expectation;
  }

  // A board's number after its kind ("radio beacon 2 dead"), as an index; none: the first.
  std::size_t optionalBoardIndex() {
    // Looks at the next word without taking it. numberOf() is used, not wholeNumberOf(), so that a
    // number such as "-1" is taken for a board's number and refused as one, not passed on as a
    // fault or a leftover word.
    if (!more() || !numberOf(words_[next_].text)) {
      return 0;
    }
    // The reader does not know the field, so the limit for either kind is the most beacons a field
    // can have; checkBoardFits() compares the index with the real count afterwards.
    return boardIndexOf(take("").text, kMostBeacons);
  }

  // A word other than the keyword is left in place for done() to refuse. "over 0s" gives the same
  // result as no "over" at all.
  Nanos optionalDuration(std::string_view keyword) {
    if (!more() || words_[next_].text != keyword) {
      return 0;
    }
    ++next_;
    return durationOf(take("a time").text);
  }

  // The reference points into words_, which does not change after construction, so it holds as
  // long as the reader does. `what` completes the message "missing ...".
  const Word& take(std::string_view what) {
    if (!more()) {
      throw LineError{"missing " + std::string(what)};
    }
    return words_[next_++];
  }

  [[nodiscard]] bool more() const { return next_ < words_.size(); }

  void done() const {
    if (more()) {
      throw LineError{"unexpected " + inQuotes(words_[next_].text) + " at the end"};
    }
  }

  std::vector<Word> words_;
  // The first word not yet taken; equal to the number of words once the line is used up.
  std::size_t next_ = 0;
};

// Why "beacon 4" names no board of a field of `count` beacons.
std::string noSuchBoard(const std::string& kind, std::size_t count, const std::string& number) {
  return "the field has " + std::to_string(count) + " " + kind + (count == 1 ? "" : "s") + ", not " + kind + " " +
         shownText(number);
}

// The field's set-up lines, before the first step: "beacons 3", "locators 2",
// "beacon 2 firmware image", "beacon 2 power-on 1.5s". False for any other line.
struct FieldCounts {  // which counts the file gave already
  bool beacons = false;
  bool locators = false;
};

// True means the line was a field line and has been dealt with; false hands it on to be read as a
// timed step. `words` must not be empty.
bool readFieldLine(const std::vector<Word>& words, Field& field, FieldCounts& counted, bool stepsBegun) {
  const std::string& first = words.front().text;
  const bool count = first == "beacons" || first == "locators";
  if (!count && first != "beacon" && first != "locator") {
    return false;
  }
  if (stepsBegun) {
    throw LineError{"the field is set up before the first step: " + inQuotes(first) + " comes earlier"};
  }
  // `first` is one of four known words by now, so the prefix tells the kinds apart in both the
  // singular and the plural.
  const bool beacons = first.starts_with("beacon");
  std::vector<BoardStart>& boards = beacons ? field.beacons : field.locators;
  if (count) {
    if (words.size() != 2) {
      throw LineError{first + " takes one whole number"};
    }
    bool& given = beacons ? counted.beacons : counted.locators;
    if (given || boards.size() != 1) {
      throw LineError{"the number of " + first + " is given once, before the boards' set-up"};
    }
    // Set before the number is read, so a count with a bad number still uses up the one allowed,
    // and a second count is refused.
    given = true;
    // boardIndexOf() checks the limits and returns an index, so one is added to get the count
    // back: "beacons 3" gives 2, then 3 entries. The added boards start with the defaults of
    // BoardStart.
    boards.resize(boardIndexOf(words[1].text, beacons ? kMostBeacons : kMostLocators) + 1U);
    return true;
  }
  if (words.size() != 4) {
    throw LineError{"a board's set-up reads '" + first + " 2 firmware image' or '" + first + " 2 power-on 1.5s'"};
  }
  // A number above the count is caught here, where the message can say how to declare more boards;
  // zero and negative numbers go on to boardIndexOf(), which refuses them.
  if (!numberOf(words[1].text) || numberOf(words[1].text) > static_cast<double>(boards.size())) {
    throw LineError{noSuchBoard(first, boards.size(), words[1].text) + ": say how many first ('" + first + "s N')"};
  }
  BoardStart& board = boards.at(boardIndexOf(words[1].text, boards.size()));
  if (words[2].text == "firmware") {
    if (words[3].text != "host" && words[3].text != "image") {
      throw LineError{"a board's firmware is host or image, not " + inQuotes(words[3].text)};
    }
    // "host" stores false, which is not the same as leaving this empty: an empty value follows the
    // build the kit runs.
    board.chipImage = words[3].text == "image";
  } else if (words[2].text == "power-on") {
    board.powerOnAt = durationOf(words[3].text);
  } else {
    throw LineError{"a board is set up with firmware or power-on, not " + inQuotes(words[2].text)};
  }
  return true;
}

// The board a step names before its command ("beacon 2 distance 300", "locator
// expect led on"), taken off its words; none when it names none.
std::optional<BoardName> takeBoardName(std::vector<Word>& words, const Field& field) {
  // The time is already off the words. A line with nothing after its time passes through here, and
  // StepReader then reports the missing command.
  if (words.empty() || (words[0].text != "beacon" && words[0].text != "locator")) {
    return std::nullopt;
  }
  const bool beacon = words[0].text == "beacon";
  const std::size_t count = beacon ? field.beacons.size() : field.locators.size();
  std::size_t index = 0;
  std::size_t used = 1;
  // "beacon 2 distance 80" gives index 1 and drops two words; "beacon distance 80" gives index 0
  // and drops one. Either way the command comes first afterwards.
  if (words.size() > 1 && numberOf(words[1].text)) {
    if (*numberOf(words[1].text) > static_cast<double>(count)) {
      throw LineError{noSuchBoard(words[0].text, count, words[1].text)};
    }
    index = boardIndexOf(words[1].text, count);
    used = 2;
  }
  words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(used));
  return BoardName{beacon, index};
}

// Refuses a step whose board cannot do it ("locator liftoff"), or names a board
// the field does not have in its own words ("reset beacon 3" with two beacons).
void checkBoardFits(const std::variant<Action, Expectation>& what, const std::optional<BoardName>& board,
                    const Field& field) {
  // The kind of board that may stand before the command. Neither is for steps that must have no
  // board there.
  enum class Fits : std::uint8_t { Beacon, Locator, Either, Neither };
  // Radio and reset steps carry their board in their own words, checked so far only against the
  // most beacons. The real count is checked here, and a second board in front of the command is
  // ruled out by answering Neither.
  const auto ownBoard = [&field](bool beacon, std::size_t index) {
    const std::size_t count = beacon ? field.beacons.size() : field.locators.size();
    if (index >= count) {
      throw LineError{"the field has " + std::to_string(count) + (beacon ? " beacon" : " locator") +
                      (count == 1 ? "" : "s") + ", not number " + std::to_string(index + 1)};
    }
    return Fits::Neither;
  };
  // This runs even when the line names no board in front, because ownBoard() must still check
  // "reset beacon 3". The last lambda takes the actions not listed, so a new kind of action counts
  // as the locator's until it gets a line of its own; new checks do the same below.
  const Fits fits =
      std::visit(Overloaded{
                     [&](const Action& action) {
                       return std::visit(Overloaded{
                                             [](const step::Distance&) { return Fits::Either; },
                                             [](const step::Height&) { return Fits::Either; },
                                             [](const step::Bearing&) { return Fits::Either; },
                                             [](const step::LiftOff&) { return Fits::Beacon; },
                                             [](const step::OnPad&) { return Fits::Beacon; },
                                             [](const step::StrayFrame&) { return Fits::Beacon; },
                                             [&](const step::Radio& r) { return ownBoard(r.beacon, r.index); },
                                             [&](const step::Reset& r) { return ownBoard(r.beacon, r.index); },
                                             [](const step::Jam&) { return Fits::Neither; },
                                             [](const auto&) { return Fits::Locator; },
                                         },
                                         action);
                     },
                     [](const Expectation& expectation) {
                       return std::holds_alternative<expect::Buzzer>(expectation.check) ||
                                      std::holds_alternative<expect::Packets>(expectation.check)
                                  ? Fits::Beacon
                                  : Fits::Locator;
                     },
                 },
                 what);
  // With no board named the step is about the first of its kind, and there is nothing to compare.
  if (!board || fits == Fits::Either) {
    return;
  }
  if (fits == Fits::Neither) {
    throw LineError{"this step names no board before its command"};
  }
  // Only Beacon and Locator are left here. "locator liftoff" compares false with true and is
  // refused.
  if (board->beacon != (fits == Fits::Beacon)) {
    throw LineError{std::string("a ") + (board->beacon ? "beacon" : "locator") + " cannot do that: it is the " +
                    (fits == Fits::Beacon ? "beacon" : "locator") + "'s step"};
  }
}

// Checks over the whole file, apart from what one line means: the seed's place,
// times that never go back and stay within a day, frame names used once.
class FileChecks {
 public:
  [[nodiscard]] bool stepsBegun() const { return stepSeen_; }

  std::uint64_t seed(const std::vector<Word>& words) {
    if (stepSeen_ || seedSeen_) {
      throw LineError{"the seed is given once, before the first step"};
    }
    // Set before the number is read, so a second seed line is refused even when the first one was
    // wrong.
    seedSeen_ = true;
    const std::optional<std::uint64_t> seed = words.size() == 2 ? wholeNumberOf(words[1].text) : std::nullopt;
    if (!seed) {
      throw LineError{"seed takes one whole number from 0 to 18446744073709551615"};
    }
    return *seed;
  }

  // The step's time; the line's own mistakes come after it, so a later line is
  // measured against this one even when the rest of this one is wrong.
  Nanos time(const std::string& when) {
    // Set before the time is read: a line with a bad time still counts as a step, and seed and
    // field lines after it are refused.
    stepSeen_ = true;
    const Nanos time =
        when.starts_with('+') ? previous_ + durationOf(std::string_view(when).substr(1)) : durationOf(when);
    // A time refused here leaves previous_ as it was, so the next line is not measured against the
    // mistake.
    if (time < previous_) {
      throw LineError{"time " + shownText(when) + " is before the line above"};
    }
    previous_ = std::min(time, kLongestRun + 1);  // past a day already refused: no sum overflows
    if (time > kLongestRun) {
      throw LineError{"at " + shownText(when) + " the scenario would run past a day of virtual time"};
    }
    return time;
  }

  // Called for a step that has passed the line's other checks. A window of 2 s starting at 86,399
  // s ends past the day and is refused.
  void step(const Step& step) {
    if (const auto* expectation = std::get_if<Expectation>(&step.what)) {
      if (step.time + expectation->within > kLongestRun) {
        throw LineError{"this expectation's window would end past a day of virtual time"};
      }
    } else if (const auto* frame = std::get_if<step::Frame>(&std::get<Action>(step.what))) {
      // emplace() leaves an existing entry alone, so on a repeated name `written` points to the
      // earlier frame and the message can give its line.
      const auto [written, fresh] = frames_.emplace(frame->name, step.line);
      if (!fresh) {
        throw LineError{"frame " + inQuotes(frame->name) + " is written already on line " +
                        std::to_string(written->second) + ": each frame needs a name of its own"};
      }
    }
  }

 private:
  Nanos previous_ = 0;
  bool stepSeen_ = false;
  bool seedSeen_ = false;
  std::map<std::string, int> frames_;  // name, line
};

}  // namespace

// Tries each line as a seed, then as a field line, then as a timed step. A mistake ends only its
// own line, so one pass gathers the first mistake of every faulty line, and a single one is enough
// to withhold the scenario.
std::variant<Scenario, std::vector<ScenarioError>> parseScenario(std::string_view text) {
  text = withoutByteOrderMark(text);
  Scenario scenario;
  FieldCounts counted;
  std::vector<ScenarioError> errors;
  FileChecks checks;
  int number = 0;
  for (std::size_t start = 0; start <= text.size();) {
    // The last line may lack its newline: find() then gives npos, min() turns that into the end of
    // the text, and `start` moves past it, which ends the loop.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    try {
      std::vector<Word> words = wordsOf(line);
      if (words.empty()) {
        continue;
      }
      if (words[0].text == "seed") {
        scenario.seed = checks.seed(words);
        continue;
      }
      if (readFieldLine(words, scenario.field, counted, checks.stepsBegun())) {
        continue;
      }
      const Nanos time = checks.time(words[0].text);
      // The time must go before the board's name is looked for, since takeBoardName() expects that
      // name as the first word.
      words.erase(words.begin());
      const std::optional<BoardName> board = takeBoardName(words, scenario.field);
      // Drops trailing blanks and the '\r' of a Windows line ending; a comment at the end of the
      // line stays in the text. The line has at least one word here, so a last character is found.
      const std::string_view written = line.substr(0, line.find_last_not_of(" \t\r") + 1);
      Step step{number, time, std::string(written), StepReader(std::move(words)).read(), board};
      // The board can be judged only once the step is read. The step joins the list after both
      // checks, so one that fails either is not kept.
      checkBoardFits(step.what, board, scenario.field);
      checks.step(step);
      scenario.steps.push_back(std::move(step));
    } catch (const LineError& error) {
      errors.push_back(ScenarioError{number, error.message});
    }
  }
  // Asked only when no line failed, since a file whose steps were all refused has its real
  // mistakes listed already.
  if (errors.empty() && scenario.steps.empty()) {
    errors.push_back(
        ScenarioError{1, "the scenario has no steps: each line is a time and a step, such as '0s distance 30'"});
  }
  if (!errors.empty()) {
    return errors;
  }
  return scenario;
}

}  // namespace kit
