// Timed actions of the peripheral and device models, run in time order; actions
// due at the same time run in the order they were scheduled. A chip has a handful
// of events pending at a time, so they sit in one sorted array: scheduling and
// running one allocates nothing once the array has grown, and the next is at hand.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "vchip/time.h"

namespace vchip {

class EventQueue {
 public:
  using Action = std::function<void()>;

  struct Handle {
    Nanos time = 0;
    std::uint64_t sequence = 0;
    friend auto operator<=>(const Handle&,
                            const Handle&) = default;  // NOLINT(modernize-use-nullptr): a false finding on <=>
  };

  Handle schedule(Nanos when, Action&& action);
  // The same for an action its owner keeps for as long as the event is pending (a
  // ScheduledEvent's standing one), run in place: none is built, moved or dropped.
  Handle schedule(Nanos when, const Action& standing);
  // Cancelling an event that already ran or was cancelled does nothing.
  void cancel(Handle handle);
  [[nodiscard]] std::optional<Nanos> nextTime() const {
    return events_.empty() ? std::nullopt : std::optional<Nanos>(events_.back().handle.time);
  }
  // The same, with `none` standing for an empty queue: the chip asks at every access.
  [[nodiscard]] Nanos nextTimeOr(Nanos none) const { return events_.empty() ? none : events_.back().handle.time; }
  struct Due {
    Handle handle;
    Action action;                     // the event's own, or
    const Action* standing = nullptr;  // its owner's
    void run() const {
      if (standing != nullptr) {
        (*standing)();
      } else {
        action();
      }
    }
  };
  // Moves the earliest event due at or before `limit` into `due`, whose last
  // action it drops; false, leaving `due` as it was, if none is due. A standing
  // action is only pointed at: the frames' ends, most of the events, move nothing.
  bool popDue(Nanos limit, Due& due);
  [[nodiscard]] bool empty() const { return events_.empty(); }
  void clear() { events_.clear(); }

 private:
  struct Event {
    Event(Handle at, Action&& what) : handle(at), action(std::move(what)) {}
    Event(Handle at, const Action* what) : handle(at), standing(what) {}
    Handle handle;
    Action action;
    const Action* standing = nullptr;
  };
  template <typename What>
  Handle insert(Nanos when, What&& what);

  std::vector<Event> events_;  // latest first
  std::uint64_t nextSequence_ = 0;
};

// An event that a model keeps at most once in the queue (a timer's next update).
class ScheduledEvent {
 public:
  ScheduledEvent() = default;
  // One whose action is always `standing`, kept here: scheduled without an action.
  explicit ScheduledEvent(EventQueue::Action standing) : standing_(std::move(standing)) {}
  void schedule(EventQueue& queue, Nanos when, EventQueue::Action&& action);
  // With the standing action.
  void schedule(EventQueue& queue, Nanos when);
  void cancel(EventQueue& queue);
  [[nodiscard]] bool pending() const { return handle_.has_value(); }
  [[nodiscard]] bool is(const EventQueue::Handle& handle) const { return handle_ && *handle_ == handle; }
  // Called by the action itself as it runs, so that it may reschedule.
  void fired() { handle_.reset(); }

 private:
  std::optional<EventQueue::Handle> handle_;
  EventQueue::Action standing_;
};

}  // namespace vchip
