#include "speaker.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <span>

namespace kit {

namespace {

constexpr unsigned kSampleRate = 22050;
constexpr unsigned kLatencyUs = 120000;          // the device's buffer: a few of the field's pictures
constexpr long kAheadFrames = kSampleRate / 12;  // keep about 80 ms queued

// ALSA reports a missing card on stderr, under the field's picture: keep it quiet.
extern "C" void quietly(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                        const char* /*format*/, ...) {}

// Over SSH the host's speaker is not where the person is.
bool remoteSession() { return std::getenv("SSH_CONNECTION") != nullptr || std::getenv("SSH_TTY") != nullptr; }

}  // namespace

Speaker::Speaker(bool wanted) : wave_(kSampleRate) {
  if (!wanted || remoteSession()) {
    return;
  }
  snd_lib_error_set_handler(quietly);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    snd_config_update_free_global();
    return;
  }
  snd_pcm_uframes_t buffer = 0;
  snd_pcm_uframes_t period = 0;
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kSampleRate, 1, kLatencyUs) < 0 ||
      snd_pcm_get_params(pcm, &buffer, &period) < 0) {
    snd_pcm_close(pcm);
    snd_config_update_free_global();
    return;
  }
  pcm_ = pcm;
  bufferFrames_ = static_cast<long>(buffer);
  block_.resize(buffer);
}

Speaker::~Speaker() {
  if (pcm_ != nullptr) {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
    snd_config_update_free_global();
  }
}

void Speaker::feed(std::optional<double> hz) {
  if (pcm_ == nullptr) {
    return;
  }
  snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_);
  if (room == -EPIPE) {  // ran dry while the host was busy: start again
    snd_pcm_prepare(pcm_);
    room = snd_pcm_avail_update(pcm_);
  }
  if (room < 0) {
    return;
  }
  const long queued = bufferFrames_ - room;
  const long wanted = std::min<long>(room, kAheadFrames - queued);
  if (wanted <= 0) {
    return;
  }
  const std::span<std::int16_t> samples(block_.data(), static_cast<std::size_t>(wanted));
  wave_.fill(hz, samples);
  snd_pcm_writei(pcm_, samples.data(), samples.size());
}

}  // namespace kit
