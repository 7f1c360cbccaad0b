/*
 * Keeps timed actions sorted with the next one at the back, where it is taken off without moving
 * the others. A handle carries the time and a running number, and both sorting and cancelling work
 * by handle. ScheduledEvent remembers one handle, so scheduling it again replaces its earlier
 * event.
 */
#include "vchip/event_queue.h"

#include <algorithm>
#include <functional>

namespace vchip {

namespace {

// The queue is kept latest first, so that the next event is the last element.
template <typename Events>
auto positionOf(Events& events, const EventQueue::Handle& handle) {
  return std::lower_bound(events.begin(), events.end(), handle,
                          [](const auto& event, const EventQueue::Handle& h) { return event.handle > h; });
}

}  // namespace

template <typename What>
EventQueue::Handle EventQueue::insert(Nanos when, What&& what) {
  const Handle handle{when, nextSequence_++};
  if (events_.empty() || handle < events_.back().handle) {
    events_.emplace_back(handle, std::forward<What>(what));  // the soonest, as a byte's end usually is
  } else {
    events_.emplace(positionOf(events_, handle), handle, std::forward<What>(what));
  }
  return handle;
}

EventQueue::Handle EventQueue::schedule(Nanos when, Action&& action) { return insert(when, std::move(action)); }

// Only the address is queued, so the action must outlive the event.
EventQueue::Handle EventQueue::schedule(Nanos when, const Action& standing) { return insert(when, &standing); }

// The handle of an event already taken or cancelled finds no match, and the queue stays as it is.
void EventQueue::cancel(Handle handle) {
  const auto at = positionOf(events_, handle);
  if (at != events_.end() && at->handle == handle) {
    events_.erase(at);
  }
}

// Hands out the event already removed from the queue. For a standing action it also empties
// due.action, which may still hold one from an earlier call.
bool EventQueue::popDue(Nanos limit, Due& due) {
  if (events_.empty() || events_.back().handle.time > limit) {
    return false;
  }
  Event& first = events_.back();
  due.handle = first.handle;
  due.standing = first.standing;
  if (first.standing == nullptr) {
    due.action = std::move(first.action);
  } else if (due.action) {
    due.action = nullptr;
  }
  events_.pop_back();
  return true;
}

void ScheduledEvent::schedule(EventQueue& queue, Nanos when, EventQueue::Action&& action) {
  cancel(queue);
  handle_ = queue.schedule(when, std::move(action));
}

void ScheduledEvent::schedule(EventQueue& queue, Nanos when) {
  cancel(queue);
  handle_ = queue.schedule(when, standing_);
}

void ScheduledEvent::cancel(EventQueue& queue) {
  if (handle_) {
    queue.cancel(*handle_);
    handle_.reset();
  }
}

}  // namespace vchip
