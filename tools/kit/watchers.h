// The pages watching the web field, and which of them drives it. Every page
// watches; one at a time holds the controls, until it gives them back or its
// stream of frames ends. A watcher is known by an id handed to it on its own
// stream, so no other page can act in its name. Safe to use from any thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>

namespace kit {

class Watchers {
 public:
  explicit Watchers(std::size_t most) : most_(most) {}

  // A new watcher's id, or none when `most` are watching already.
  std::optional<std::string> join();
  // Returns true when the one leaving held the controls.
  bool leave(const std::string& id);

  enum class Seat : std::uint8_t { Yours, Taken, Unknown };
  // The controls for `id` when no one else holds them.
  Seat take(const std::string& id);
  void giveBack(const std::string& id);
  [[nodiscard]] bool drives(const std::string& id) const;

  [[nodiscard]] std::size_t count() const;
  [[nodiscard]] bool driven() const;

 private:
  std::string newId();

  mutable std::mutex mutex_;
  std::size_t most_;
  std::set<std::string> ids_;
  std::optional<std::string> driver_;
  std::random_device entropy_;
};

}  // namespace kit
