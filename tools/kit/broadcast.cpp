/*
 * Keeps the latest text of each channel under a version number and hands every reader, through its
 * own Seen, the texts it hasn't had. A slow reader skips replaced texts: seen at 3 with the
 * channel at 6, it gets one text, not three.
 */
#include "broadcast.h"

namespace kit {

void Broadcast::publish(Channel channel, std::string text) {
  auto message = std::make_shared<const std::string>(std::move(text));
  {
    const std::lock_guard lock(mutex_);
    Latest& latest = latest_.at(channel);
    ++latest.version;
    latest.text = std::move(message);
  }
  changed_.notify_all();
}

// Takes no lock itself; wait calls it with mutex_ held.
std::vector<Broadcast::Text> Broadcast::newer(Seen& seen) const {
  std::vector<Text> texts;
  for (std::size_t channel = 0; channel < kChannels; ++channel) {
    if (latest_.at(channel).version > seen.at(channel)) {
      seen.at(channel) = latest_.at(channel).version;
      texts.push_back(latest_.at(channel).text);
    }
  }
  return texts;
}

std::vector<Broadcast::Text> Broadcast::wait(Seen& seen, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] {
    if (closed_) {
      return true;
    }
    for (std::size_t channel = 0; channel < kChannels; ++channel) {
      if (latest_.at(channel).version > seen.at(channel)) {
        return true;
      }
    }
    return false;
  });
  // Closing drops unread texts. An empty result therefore means timeout or closed, which closed()
  // tells apart.
  return closed_ ? std::vector<Text>{} : newer(seen);
}

void Broadcast::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool Broadcast::closed() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace kit
