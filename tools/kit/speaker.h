// The piezo's tone through the host's sound device, when it has one: the
// practice field sounds as the locator does. Without a device (a server, a
// session over SSH, no sound card) it stays silent and says so.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tone_wave.h"

// ALSA's handle under its own name, kept out of the field's headers.
struct _snd_pcm;  // NOLINT(bugprone-reserved-identifier)

namespace kit {

class Speaker {
 public:
  // Opens the default playback device; `wanted` false never touches it.
  explicit Speaker(bool wanted);
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;
  Speaker(Speaker&&) = delete;
  Speaker& operator=(Speaker&&) = delete;
  ~Speaker();

  [[nodiscard]] bool playing() const { return pcm_ != nullptr; }

  // Keeps the device's buffer a little ahead with the tone at `hz` (none: silence).
  // Never blocks: the field's pictures go on whatever the device does.
  void feed(std::optional<double> hz);

 private:
  _snd_pcm* pcm_ = nullptr;
  ToneWave wave_;
  std::vector<std::int16_t> block_;
  long bufferFrames_ = 0;
};

}  // namespace kit
