// What the web field sends its pages, as server-sent events: each an event name
// and one line of JSON. The screen travels as 1024 bytes in base64, row after
// row from the top, eight pixels a byte with the leftmost in the high bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "devices/panel_picture.h"
#include "web_field.h"

namespace kit {

// Wall times of a frame, in milliseconds since the epoch: when its last screen
// ended as the field paced virtual time, and when it was published.
struct FrameTimes {
  double frameEndMs = 0.0;
  double publishedMs = 0.0;
};

std::string screenBase64(const PanelPicture& picture);

std::string frameEvent(const FieldSnapshot& snapshot, std::uint64_t seq, const FrameTimes& times);
// None: no scenario on the field.
std::string runEvent(const std::optional<RunReport>& run);
std::string sessionEvent(std::size_t watchers, bool driven);
// To one page only: who it is, to take the controls with.
std::string helloEvent(const std::string& watcher);

// A published frame's screen as the panel model drew it, for a reader that checks
// the page against it: rows of '#' and '.', the tone, and whether `find` shows.
struct ScreenRecord {
  std::uint64_t seq = 0;
  PanelPicture screen;
  std::optional<double> toneHz;
};
std::string screenJson(const ScreenRecord& record, const std::optional<std::string>& find);

}  // namespace kit
