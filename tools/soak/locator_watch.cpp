#include "locator_watch.h"

#include <algorithm>
#include <cmath>

#include "world/screen_reading.h"

namespace soak {

namespace {

using vchip::milliseconds;

constexpr vchip::Pin kLocatorLed = vchip::pc(13);
// The locator takes a packet at its next pass (a frame to the panel, some 10 ms)
// and shows it with the frame after.
constexpr Nanos kFlashWithin = milliseconds(25);
constexpr Nanos kShownWithin = milliseconds(25);
// The default loss-of-signal timeout, and a pass and a frame on top.
constexpr Nanos kNoSignalAfter = milliseconds(500) + milliseconds(25);
constexpr Nanos kLookEvery = milliseconds(97);  // prime to the beacon's 62 ms and the passes
// Four standard deviations of the fading, and the half dB the firmware drops.
constexpr double kFigureSlackDb = 4.0 * kit::RadioMedium::kDefaultFadingSpreadDb + 1.0;
// Before this the locator shows its title, lights its LED for it and starts to listen.
constexpr Nanos kPowerUp = milliseconds(3000);

}  // namespace

LocatorWatch::LocatorWatch(kit::World& world, std::function<double()> expectedDbm)
    : world_(world),
      expectedDbm_(std::move(expectedDbm)),
      ledWatch_(world.locator()->chip().watchPin(kLocatorLed, [this](bool level) {
        const Nanos now = world_.locator()->chip().now();
        if (level) {
          lastFlash_ = now;
        }
        if (level && now > kPowerUp) {
          flashTimes_.push_back(now);
          ++flashes_;
        }
      })) {}

LocatorWatch::~LocatorWatch() { world_.locator()->chip().unwatchPin(ledWatch_); }

void LocatorWatch::note(Nanos time, const std::string& what) {
  discontinuities_.push_back(std::to_string(time / milliseconds(1)) + " ms: " + what);
}

bool LocatorWatch::holds(const Look& look) const {
  const kit::PanelPicture screen = world_.locator()->screen();
  const std::optional<int> figure = kit::dbmShown(screen);
  if (!look.signal) {
    return !figure.has_value();
  }
  return figure.has_value() && std::abs(*figure - expectedDbm_()) <= kFigureSlackDb &&
         kit::showsText(screen, look.payload);
}

void LocatorWatch::onQuantum(Nanos now) {
  if (pending_) {
    if (holds(*pending_)) {
      pending_.reset();
    } else if (now >= pending_->deadline) {
      note(now, pending_->signal ? "no " + pending_->payload + " with its figure shortly after a packet"
                                 : "a figure long after the last packet");
      pending_.reset();
    }
    return;
  }
  if (now < nextLook_ || now < kPowerUp) {
    return;
  }
  nextLook_ = now + kLookEvery;
  const Nanos sinceFlash = now - lastFlash_;
  if (lastFlash_ != 0 && sinceFlash < milliseconds(20)) {
    ++looks_;
    pending_ = Look{now + kShownWithin, true, world_.beacon().onGround() ? "GROUND" : "LIFT-OFF"};
  } else if (sinceFlash > kNoSignalAfter) {
    ++looks_;
    pending_ = Look{now + kShownWithin, false, {}};
  }
}

void LocatorWatch::takePackets(const kit::RadioMedium& medium) {
  for (const kit::AirLogEntry& entry : medium.airLog()) {
    if (entry.time > lastPacketSeen_) {
      lastPacketSeen_ = entry.time;
      if (entry.time > kPowerUp) {
        packetEnds_.push_back(entry.end);
        ++packets_;
      }
    }
  }
}

void LocatorWatch::settle(Nanos until) {
  const Nanos settled = until - kFlashWithin;
  std::size_t flash = 0;
  std::vector<Nanos> packetsLeft;
  for (const Nanos end : packetEnds_) {
    if (end > settled) {
      packetsLeft.push_back(end);
      continue;
    }
    while (flash < flashTimes_.size() && flashTimes_[flash] < end) {
      note(flashTimes_[flash], "an LED flash with no packet before it");
      ++flash;
    }
    if (flash < flashTimes_.size() && flashTimes_[flash] <= end + kFlashWithin) {
      ++flash;
    } else {
      ++missed_;
    }
  }
  flashTimes_.erase(flashTimes_.begin(), flashTimes_.begin() + static_cast<std::ptrdiff_t>(flash));
  packetEnds_ = std::move(packetsLeft);
}

}  // namespace soak
