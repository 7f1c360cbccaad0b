/*
 * Keeps a virtual clock, pin levels and SPI devices for firmware running on the caller's stack.
 * Bus traffic moves the clock through advance, which runs scheduled actions on the way, so pins
 * can change in the middle of a transfer. Pin changes go through setLevel, which calls the
 * watchers. A target must call setActiveChip before anything asks for activeChip.
 */
#include "fuzz_chip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "vchip/timer.h"

namespace fuzz {

namespace {
FuzzChip* active = nullptr;
}  // namespace

FuzzChip& activeChip() {
  if (active == nullptr) {
    fail("a HAL function was called with no chip set");
  }
  return *active;
}

void setActiveChip(FuzzChip* chip) { active = chip; }

void fail(const std::string& message) {
  static_cast<void>(std::fprintf(stderr, "fuzz check failed: %s\n", message.c_str()));
  std::abort();
}

void FuzzChip::advance(vchip::Nanos duration) {
  const vchip::Nanos until = now_ + duration;
  while (!actions_.empty() && actions_.begin()->first <= until) {
    const auto next = actions_.begin();
    const vchip::Nanos when = next->first;
    std::function<void()> action = std::move(next->second);
    // Erased before it runs, because the action may schedule more; those due by `until` still run
    // in this loop.
    actions_.erase(next);
    // An action booked for a moment already past runs at the current time, so the clock does not
    // step back here.
    if (when > now_) {
      now_ = when;
    }
    action();
  }
  now_ = until;
}

bool FuzzChip::pinLevel(vchip::Pin pin) const { return levels_.at(static_cast<std::size_t>(pin.index())); }

int FuzzChip::watchPin(vchip::Pin pin, std::function<void(bool level)> watcher) {
  watchers_.emplace(nextWatcher_, std::make_pair(pin, std::move(watcher)));
  return nextWatcher_++;
}

void FuzzChip::writeOutput(vchip::Pin pin, bool level) {
  const bool before = pinLevel(pin);
  setLevel(pin, level);
  if (before == level) {
    return;
  }
  for (const Attached& device : attached_) {
    if (device.chipSelect == pin) {
      // Chip select is active low, so a falling pin selects. The pin's watchers have already run
      // in setLevel.
      device.device->chipSelectChanged(!level, now_);
    }
  }
}

void FuzzChip::setLevel(vchip::Pin pin, bool level) {
  if (pinLevel(pin) == level) {
    return;
  }
  levels_.at(static_cast<std::size_t>(pin.index())) = level;
  // Collected first: a watcher may add or remove watchers.
  std::vector<std::function<void(bool)>> called;
  for (const auto& [id, watch] : watchers_) {
    if (watch.first == pin) {
      called.push_back(watch.second);
    }
  }
  for (const auto& watcher : called) {
    watcher(level);
  }
}

void FuzzChip::attachSpi(int bus, vchip::SpiDevice& device, vchip::Pin chipSelect) {
  attached_.push_back(Attached{bus, &device, chipSelect});
}

std::uint8_t FuzzChip::exchange(int bus, std::uint8_t mosi, std::uint32_t clockHz) {
  // Eight bit times, 1000 ns at 8 MHz; the clock must not be zero.
  advance(vchip::Nanos{8} * 1'000'000'000U / clockHz);
  std::uint8_t miso = 0;
  for (const Attached& device : attached_) {
    if (device.bus == bus && !pinLevel(device.chipSelect)) {
      vchip::SpiFormat format{};
      format.clockHz = clockHz;
      // With several devices selected, each sees the byte and the one attached last gives the
      // answer.
      miso = static_cast<std::uint8_t>(device.device->exchange(mosi, format, now_));
    }
  }
  return miso;
}

bool FuzzChip::anySelected(int bus) const {
  return std::any_of(attached_.begin(), attached_.end(),
                     [&](const Attached& device) { return device.bus == bus && !pinLevel(device.chipSelect); });
}

void FuzzChip::transmit(int bus, std::span<const std::uint8_t> bytes, std::uint32_t clockHz) {
  if (anySelected(bus)) {
    for (const std::uint8_t byte : bytes) {
      static_cast<void>(exchange(bus, byte, clockHz));
    }
    return;
  }
  // One step for the whole block: 1000 bytes at 8 MHz take 1 ms.
  advance(vchip::Nanos{8} * bytes.size() * 1'000'000'000U / clockHz);
}

vchip::ChannelOutput FuzzChip::timerOutputOn(vchip::Pin /*pin*/) { return vchip::ChannelOutput{}; }

}  // namespace fuzz
