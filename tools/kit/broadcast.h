// The latest message of each channel, for any number of readers on other threads.
// A writer replaces a channel's message and never waits for a reader; a reader
// takes only the newest of each channel, so a slow one skips what it missed.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

class Broadcast {
 public:
  enum Channel : std::uint8_t { kFrame, kRun, kSession, kChannels };
  using Text = std::shared_ptr<const std::string>;
  // The version of each channel a reader has taken; 0: none yet.
  using Seen = std::array<std::uint64_t, kChannels>;

  void publish(Channel channel, std::string text);
  // The channels' messages newer than `seen`, in channel order, once there is at
  // least one, or none after `timeout` or once closed; `seen` moves on with them.
  std::vector<Text> wait(Seen& seen, std::chrono::milliseconds timeout);
  // Wakes every reader; no wait blocks after this.
  void close();
  [[nodiscard]] bool closed() const;

 private:
  struct Latest {
    std::uint64_t version = 0;
    Text text;
  };
  std::vector<Text> newer(Seen& seen) const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::array<Latest, kChannels> latest_{};
  bool closed_ = false;
};

}  // namespace kit
