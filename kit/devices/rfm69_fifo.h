// The RFM69's 66-byte FIFO between the SPI bus and the packet engine. A byte
// written while it is full is lost and raises FifoOverrun; reading it empty gives 0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace kit::rfm69 {

class Fifo {
 public:
  static constexpr std::size_t kCapacity = 66;

  void push(std::uint8_t byte) {
    if (bytes_.size() == kCapacity) {
      overrun_ = true;
      return;
    }
    bytes_.push_back(byte);
  }
  void push(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
      push(byte);
    }
  }
  std::uint8_t pop() {
    if (bytes_.empty()) {
      return 0;
    }
    const std::uint8_t byte = bytes_.front();
    bytes_.pop_front();
    return byte;
  }
  // Removes the first `count` bytes, which the packet engine has sent.
  void drop(std::size_t count) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes_.size())));
  }
  // Empties it and clears FifoOverrun.
  void clear() {
    bytes_.clear();
    overrun_ = false;
  }

  [[nodiscard]] std::vector<std::uint8_t> contents() const { return {bytes_.begin(), bytes_.end()}; }
  [[nodiscard]] std::size_t size() const { return bytes_.size(); }
  [[nodiscard]] bool empty() const { return bytes_.empty(); }
  [[nodiscard]] bool full() const { return bytes_.size() == kCapacity; }
  [[nodiscard]] bool overrun() const { return overrun_; }

 private:
  std::deque<std::uint8_t> bytes_;
  bool overrun_ = false;
};

}  // namespace kit::rfm69
