/*
 * Keeps the watchers' ids and at most one driver behind one mutex, which each public method holds
 * for its whole run. The driver is one of the ids: take() checks for that, and leave() clears
 * both.
 */
#include "watchers.h"

#include <array>
#include <string_view>

namespace kit {

// Call it with the mutex held, as it draws on the shared entropy_. Four 32-bit words give 32 hex
// digits, the lowest of each word first.
std::string Watchers::newId() {
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string id;
  for (int word = 0; word < 4; ++word) {
    std::uint32_t bits = entropy_();
    for (int digit = 0; digit < 8; ++digit, bits >>= 4U) {
      id += kHex[bits & 0xFU];
    }
  }
  return id;
}

std::optional<std::string> Watchers::join() {
  const std::lock_guard lock(mutex_);
  if (ids_.size() >= most_) {
    return std::nullopt;
  }
  std::string id = newId();
  // insert() reports an id already in use, and another is drawn.
  while (!ids_.insert(id).second) {
    id = newId();
  }
  return id;
}

bool Watchers::leave(const std::string& id) {
  const std::lock_guard lock(mutex_);
  ids_.erase(id);
  if (driver_ == id) {
    driver_.reset();
    return true;
  }
  return false;
}

Watchers::Seat Watchers::take(const std::string& id) {
  const std::lock_guard lock(mutex_);
  if (!ids_.contains(id)) {
    return Seat::Unknown;
  }
  if (driver_ && *driver_ != id) {
    return Seat::Taken;
  }
  driver_ = id;
  return Seat::Yours;
}

void Watchers::giveBack(const std::string& id) {
  const std::lock_guard lock(mutex_);
  if (driver_ == id) {
    driver_.reset();
  }
}

bool Watchers::drives(const std::string& id) const {
  const std::lock_guard lock(mutex_);
  // An empty driver_ equals no string, so this is false while nobody drives.
  return driver_ == id;
}

std::size_t Watchers::count() const {
  const std::lock_guard lock(mutex_);
  return ids_.size();
}

bool Watchers::driven() const {
  const std::lock_guard lock(mutex_);
  return driver_.has_value();
}

}  // namespace kit
