#include "world/trace.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace kit {

std::string secondsText(Nanos time) {
  std::array<char, 32> text{};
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
  for (int i = digits - 1; i >= 0; --i, value >>= 4U) {
    text[static_cast<std::size_t>(i)] = kHex[value & 0xFU];
  }
  return text;
}

std::string payloadText(const std::vector<std::uint8_t>& payload) {
  std::string text = "\"";
  for (const std::uint8_t b : payload) {
    if (b >= 0x20U && b < 0x7FU && b != '"' && b != '\\') {
      text += static_cast<char>(b);
    } else {
      text += "\\x" + hexDigits(b, 2);
    }
  }
  return text + "\"";
}

}  // namespace

Trace::Trace(World& world) : world_(world) {
  world_.onQuantum([this](Nanos time) { observe(time); });
}

void Trace::note(Nanos time, const std::string& kind, const std::string& details) {
  std::string line = secondsText(time) + " " + kind;
  line.resize(std::max(line.size(), secondsText(time).size() + 8), ' ');
  lines_.push_back(Line{time, lines_.size(), line + " " + details});
}

std::string Trace::text() const {
  std::vector<const Line*> ordered;
  ordered.reserve(lines_.size());
  for (const Line& line : lines_) {
    ordered.push_back(&line);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const Line* a, const Line* b) { return a->time < b->time; });
  std::string text;
  for (const Line* line : ordered) {
    text += line->text + "\n";
  }
  return text;
}

void Trace::change(Nanos time, std::optional<bool>& last, bool now, const char* what) {
  if (last != now) {
    note(time, "pin", std::string(what) + "=" + (now ? "1" : "0"));
    last = now;
  }
}

void Trace::observe(Nanos time) {
  observeAir();
  const BeaconOutputs beacon = world_.beacon().outputs();
  change(time, beaconLed_, beacon.led, "beacon.LED");
  change(time, buzzer_, beacon.buzzer, "beacon.BUZZER");
  change(time, analogPhase_, beacon.analogData, "beacon.ANL_DATA");
  change(time, onGround_, world_.beacon().onGround(), "beacon.on_pad");
  Locator* locator = world_.locator();
  if (locator == nullptr) {
    return;
  }
  const LocatorOutputs outputs = locator->outputs();
  change(time, locatorLed_, outputs.led, "locator.LED");
  if (!toneSeen_ || tone_ != outputs.toneHz) {
    toneSeen_ = true;
    note(time, "tone", outputs.toneHz ? "hz=" + std::to_string(std::lround(*outputs.toneHz)) : std::string("off"));
    tone_ = outputs.toneHz;
  }
  if (time >= nextScreenLook_) {
    nextScreenLook_ = time + kScreenPeriod;
    const PanelPicture picture = locator->screen();
    if (screen_ != picture) {  // a fingerprint only for a new picture: comparing is cheaper
      note(time, "screen", "picture=" + hexDigits(fingerprintOf(picture), 16));
      screen_ = picture;
    }
  }
}

void Trace::observeAir() {
  const std::deque<AirLogEntry>& log = world_.medium().airLog();
  for (; packets_ < log.size(); ++packets_) {
    const AirLogEntry& entry = log[packets_];
    note(entry.time, "air", entry.sender + " payload=" + payloadText(entry.payload) + " end=" + secondsText(entry.end));
  }
}

}  // namespace kit
