/*
 * Holds timed actions in order of time and hands out those that are due, one per call;
 * ScheduledEvent keeps at most one of them planned for its owner.
 */
#include "sim/event_queue.h"

namespace sim {

EventQueue::Handle EventQueue::schedule(Nanos when, Action action) {
  const Handle handle{when, nextSequence_++};
  events_.emplace(handle, std::move(action));
  return handle;
}

void EventQueue::cancel(Handle handle) { events_.erase(handle); }

std::optional<std::pair<Nanos, EventQueue::Action>> EventQueue::popDue(Nanos limit) {
  if (events_.empty() || events_.begin()->first.time > limit) {
    return std::nullopt;
  }
  const auto first = events_.begin();
  const Nanos time = first->first.time;
  // Taken out and erased before the caller runs it, so the action may itself schedule or cancel
  // events.
  Action action = std::move(first->second);
  events_.erase(first);
  return std::make_pair(time, std::move(action));
}

void ScheduledEvent::schedule(EventQueue& queue, Nanos when, EventQueue::Action action) {
  cancel(queue);
  handle_ = queue.schedule(when, std::move(action));
}

void ScheduledEvent::cancel(EventQueue& queue) {
  if (handle_) {
    queue.cancel(*handle_);
    handle_.reset();
  }
}

}  // namespace sim
