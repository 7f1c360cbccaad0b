#include "field.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <curses.h>
#include <langinfo.h>

#include "field_status.h"
#include "screen_cells.h"
#include "speaker.h"
#include "speed_meter.h"

namespace kit {

namespace {

constexpr int kFrameMs = 33;                                    // about 30 pictures a second
constexpr auto kMostPerFrame = std::chrono::milliseconds(100);  // a slow host slows the world, it never jumps
constexpr int kInfoLines = 4;
constexpr int kHelpLines = 2;
constexpr int kSmallWidth = 80;
constexpr int kSmallHeight = 24;

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int /*signal*/) { interrupted = 1; }

// The terminal in the field's mode while it lives; restored however the field ends.
class Terminal {
 public:
  Terminal() {
    // Braille and blocks need UTF-8: the user's locale when it has it, else C.UTF-8.
    if (std::setlocale(LC_ALL, "") == nullptr || std::string_view(nl_langinfo(CODESET)) != "UTF-8") {
      if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
        return;  // no terminal mode without braille
      }
    }
    window_ = initscr();
    if (window_ != nullptr) {
      cbreak();
      noecho();
      keypad(stdscr, TRUE);
      curs_set(0);
      timeout(kFrameMs);
    }
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() {
    if (window_ != nullptr) {
      endwin();
    }
  }
  [[nodiscard]] bool usable() const { return window_ != nullptr; }

 private:
  WINDOW* window_ = nullptr;
};

std::optional<FieldStatus::Key> keyOf(int key) {
  using Key = FieldStatus::Key;
  switch (key) {
    case KEY_LEFT:
      return Key::KnobLeft;
    case KEY_RIGHT:
      return Key::KnobRight;
    case '\n':
    case '\r':
    case KEY_ENTER:
      return Key::Press;
    case ' ':
      return Key::Hold;
    case KEY_UP:
      return Key::Closer;
    case KEY_DOWN:
      return Key::Away;
    case KEY_PPAGE:
      return Key::MuchCloser;
    case KEY_NPAGE:
      return Key::MuchAway;
    case 'l':
      return Key::LiftOff;
    case 'j':
      return Key::Jammer;
    case 'p':
      return Key::Pause;
    case '+':
    case '=':
      return Key::Faster;
    case '-':
      return Key::Slower;
    case 'q':
    case 'Q':
      return Key::Quit;
    default:
      return std::nullopt;
  }
}

// The bytes of UTF-8 `text` that fill at most `columns` columns (one per character).
int bytesOfColumns(const std::string& text, int columns) {
  int shown = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0U) == 0x80U;
    if (!continuation && shown++ == columns) {
      return static_cast<int>(i);
    }
  }
  return static_cast<int>(text.size());
}

void drawFrameAround(int top, int left, int height, int width) {
  mvaddch(top, left, ACS_ULCORNER);
  mvaddch(top, left + width - 1, ACS_URCORNER);
  mvaddch(top + height - 1, left, ACS_LLCORNER);
  mvaddch(top + height - 1, left + width - 1, ACS_LRCORNER);
  mvhline(top, left + 1, ACS_HLINE, width - 2);
  mvhline(top + height - 1, left + 1, ACS_HLINE, width - 2);
  mvvline(top + 1, left, ACS_VLINE, height - 2);
  mvvline(top + 1, left + width - 1, ACS_VLINE, height - 2);
}

void draw(World& world, FieldStatus& status) {
  erase();
  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  if (columns < kSmallWidth || rows < kSmallHeight) {
    // Wrapped to this terminal's width, so that all of it shows however small it is.
    std::vector<std::string> message =
        wrappedText("The terminal is too small: the practice field needs 80x24, this one is " +
                        std::to_string(columns) + "x" + std::to_string(rows) + ".",
                    columns);
    for (std::string& line : wrappedText("Make it larger, or press q to quit.", columns)) {
      message.push_back(std::move(line));
    }
    const int top = std::max(0, (rows - static_cast<int>(message.size())) / 2);
    for (std::size_t i = 0; i < message.size() && top + static_cast<int>(i) < rows; ++i) {
      mvaddstr(top + static_cast<int>(i), 0, message[i].c_str());
    }
    refresh();
    return;
  }
  const PanelPicture screen = world.locator() != nullptr ? world.locator()->screen() : PanelPicture{};
  // Half blocks when the terminal has room for them, braille otherwise.
  const bool large =
      columns >= PanelPicture::kWidth + 2 && rows >= (PanelPicture::kHeight / 2) + 2 + kInfoLines + kHelpLines;
  const std::vector<std::wstring> cells = large ? halfBlockRows(screen) : brailleRows(screen);
  const int width = static_cast<int>(cells.front().size()) + 2;
  const int height = static_cast<int>(cells.size()) + 2;
  drawFrameAround(0, 0, height, width);
  mvaddstr(0, 2, " locator screen ");
  for (std::size_t i = 0; i < cells.size(); ++i) {
    mvaddwstr(static_cast<int>(i) + 1, 1, cells[i].c_str());
  }
  int line = height;
  for (const std::string& text : status.lines()) {
    mvaddnstr(line++, 0, text.c_str(), bytesOfColumns(text, columns));
  }
  attron(A_REVERSE);
  for (const std::string& text : FieldStatus::help()) {
    mvaddnstr(line++, 0, text.c_str(), bytesOfColumns(text, columns));
  }
  attroff(A_REVERSE);
  refresh();
}

}  // namespace

int runField(BoardMaker& maker, const FieldOptions& options) {
  World world{maker, WorldSetup{.seed = options.seed, .distanceM = options.distanceM}};
  const Terminal terminal;
  if (!terminal.usable()) {
    return 2;
  }
  Speaker speaker{options.sound};
  FieldStatus status{world, options.speed, speaker.playing()};
  // Ctrl-C and a hang-up end the field as q does, so the terminal is given back.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (std::signal(signal, onInterrupt) == SIG_ERR) {
      return 2;
    }
  }
  const auto start = std::chrono::steady_clock::now();
  auto last = start;
  double target = 0.0;  // virtual seconds the world should have reached
  SpeedMeter meter;
  double speedAsked = status.speed();
  while (!status.quitting() && interrupted == 0) {
    draw(world, status);
    const int key = getch();
    if (const std::optional<FieldStatus::Key> pressed = keyOf(key)) {
      status.press(*pressed);
      // The next picture is sent whole, so that what a key changed reads as a whole
      // line on slow links (and to a test on a pseudo-terminal).
      clearok(curscr, TRUE);
    }
    const auto wall = std::chrono::steady_clock::now();
    const auto elapsed = std::min<std::chrono::steady_clock::duration>(wall - last, kMostPerFrame);
    last = wall;
    if (status.speed() != speedAsked) {
      speedAsked = status.speed();
      meter.restart();  // measured afresh for the new speed
    }
    if (!status.paused()) {
      target += std::chrono::duration<double>(elapsed).count() * status.speed();
      world.runUntil(static_cast<Nanos>(target * 1e9));
      meter.note(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), target);
    } else {
      meter.restart();
    }
    status.setReachedSpeed(meter.reached());
    const Locator* locator = world.locator();
    speaker.feed(locator != nullptr && !status.paused() ? locator->outputs().toneHz : std::nullopt);
  }
  return 0;
}

}  // namespace kit
