/*
 * Formats the field's state as JSON text, as events for the pages and as one plain object for a
 * checking reader. The event functions build a JSON value and pass it through event(), which adds
 * the name and the framing; screenJson uses dumped() alone and so has no framing. No state is kept
 * between calls: the sequence number, the times and the watcher come from the caller. An absent
 * value is sent as null, so its key is still there.
 */
#include "field_events.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

#include "world/screen_reading.h"
#include "world/trace.h"

namespace kit {

namespace {

using nlohmann::json;

// Texts from outside (a packet, a scenario's name) may hold any bytes: JSON gets UTF-8.
std::string dumped(const json& data) { return data.dump(-1, ' ', false, json::error_handler_t::replace); }

// The blank line ends the event. The JSON must stay on one line for that to work, and it does:
// dumped() asks for no indentation, and a newline inside a string is written as an escape.
std::string event(std::string_view name, const json& data) {
  return "event: " + std::string(name) + "\ndata: " + dumped(data) + "\n\n";
}

// Nanoseconds to seconds: 1500000000 gives 1.5.
double secondsOf(Nanos time) { return static_cast<double>(time) / 1e9; }

json optionalHz(const std::optional<double>& hz) { return hz ? json(*hz) : json(nullptr); }

}  // namespace

std::string screenBase64(const PanelPicture& picture) {
  static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::array<std::uint8_t, PanelPicture::kPageBytes> bytes{};
  for (int y = 0; y < PanelPicture::kHeight; ++y) {
    for (int x = 0; x < PanelPicture::kWidth; ++x) {
      // Pixel x = 10 of the top row falls in byte 1, and 0x80 >> 2 sets its bit 0x20. Taking the
      // bit from x alone requires each row to start on a new byte, that is, a width that is a
      // multiple of 8.
      if (picture.lit(x, y)) {
        bytes.at(static_cast<std::size_t>((y * PanelPicture::kWidth + x) / 8)) |=
            static_cast<std::uint8_t>(0x80U >> static_cast<unsigned>(x % 8));
      }
    }
  }
  std::string text;
  // Each started group of three bytes takes four digits: 1024 bytes give 342 groups and 1368
  // characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Bytes remaining from this group on. The checks on it keep the reads inside the array and put
    // '=' in place of missing bytes: 1024 is 341 * 3 + 1, so the last group has one byte and ends
    // in "==".
    const std::size_t left = bytes.size() - i;
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16U) | (left > 1 ? std::uint32_t{bytes[i + 1]} << 8U : 0U) |
                                (left > 2 ? std::uint32_t{bytes[i + 2]} : 0U);
    text += kDigits[(group >> 18U) & 0x3FU];
    text += kDigits[(group >> 12U) & 0x3FU];
    text += left > 1 ? kDigits[(group >> 6U) & 0x3FU] : '=';
    text += left > 2 ? kDigits[group & 0x3FU] : '=';
  }
  return text;
}

std::string frameEvent(const FieldSnapshot& snapshot, std::uint64_t seq, const FrameTimes& times) {
  const FieldView& view = snapshot.view;
  // "screen" is the packed picture, and "lastPacket" is null while the view holds no packet text,
  // otherwise its text with its time.
  json data{
      {"seq", seq},
      {"time", secondsOf(snapshot.time)},
      {"frameEndMs", times.frameEndMs},
      {"publishedMs", times.publishedMs},
      {"frames", snapshot.framesShown},
      {"screen", screenBase64(view.screen)},
      {"brightness", view.brightness},
      {"led", view.locatorLed},
      {"toneHz", optionalHz(view.toneHz)},
      {"button", view.buttonDown},
      {"beacon",
       {{"led", view.beaconLed},
        {"buzzer", view.buzzer},
        {"phase", view.analogPhase ? "analog" : "digital"},
        {"onPad", view.onPad}}},
      {"distanceM", view.distanceM},
      {"heightM", view.heightM},
      {"lastPacket", view.lastPacket.empty()
                         ? json(nullptr)
                         : json{{"text", view.lastPacket}, {"time", secondsOf(view.lastPacketTime)}}},
      {"jammer", view.jammer},
      {"paused", view.paused},
      {"speed", view.speed},
      {"stopped", view.stopped},
  };
  return event("frame", data);
}

std::string runEvent(const std::optional<RunReport>& run) {
  // The event is still sent, with null as its data, so a page can tell that no scenario is there.
  if (!run) {
    return event("run", nullptr);
  }
  const RunReport& report = *run;
  json steps = json::array();
  for (const RunReport::StepLine& step : report.steps) {
    steps.push_back({{"line", step.line}, {"time", secondsOf(step.time)}, {"expect", step.expectation}});
  }
  json settled = json::array();
  for (const SettledExpectation& s : report.settled) {
    // An expectation is met exactly when it has no failure text, so "met" and "message" cannot
    // disagree.
    settled.push_back({{"line", s.line},
                       {"time", secondsOf(s.time)},
                       {"met", !s.failure},
                       {"message", s.failure ? json(*s.failure) : json(nullptr)}});
  }
  return event("run", {{"id", report.id},
                       {"name", report.name},
                       {"text", report.text},
                       {"steps", steps},
                       {"settled", settled},
                       {"finished", report.finished},
                       {"error", report.error ? json(*report.error) : json(nullptr)}});
}

std::string sessionEvent(std::size_t watchers, bool driven) {
  return event("session", {{"watchers", watchers}, {"driven", driven}});
}

std::string helloEvent(const std::string& watcher) { return event("hello", {{"watcher", watcher}}); }

std::string screenJson(const ScreenRecord& record, const std::optional<std::string>& find) {
  json rows = json::array();
  for (int y = 0; y < PanelPicture::kHeight; ++y) {
    std::string row;
    for (int x = 0; x < PanelPicture::kWidth; ++x) {
      row += record.screen.lit(x, y) ? '#' : '.';
    }
    rows.push_back(row);
  }
  // Taken from the picture itself, so it is what the screen shows; null when no reading is found
  // in it.
  const std::optional<int> dbm = dbmShown(record.screen);
  json data{{"seq", record.seq},
            {"rows", rows},
            {"toneHz", optionalHz(record.toneHz)},
            {"dbm", dbm ? json(*dbm) : json(nullptr)}};
  // Both keys appear only when a text was asked for, so a missing "found" differs from false.
  if (find) {
    data["find"] = *find;
    data["found"] = showsText(record.screen, *find);
  }
  return dumped(data);
}

}  // namespace kit
