/*
 * Runs a WebField on one dedicated thread and lets other threads talk to it through a small set of
 * members guarded by mutex_. Each tick the loop takes the posted commands, applies them, advances
 * the field by the wall time that passed, and publishes the resulting snapshot. The field itself
 * and the members that remember the last publication belong to the loop's thread alone, so they
 * are used without the lock.
 */
#include "field_thread.h"

#include <iostream>

namespace kit {

namespace {

double wallMsNow() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Two absent runs count as the same. Settled entries are compared by their number only, so a
// change inside one goes unnoticed here.
bool sameRun(const std::optional<RunReport>& a, const std::optional<RunReport>& b) {
  if (!a || !b) {
    return a.has_value() == b.has_value();
  }
  return a->id == b->id && a->settled.size() == b->settled.size() && a->finished == b->finished && a->error == b->error;
}

}  // namespace

FieldThread::FieldThread(BoardMaker& maker, const FieldOptions& options, Broadcast& out) : out_(out) {
  std::promise<void> made;
  std::future<void> ready = made.get_future();
  // The boards live and run on the field's own thread, from their first moment.
  thread_ = std::thread([this, &maker, options, made = std::move(made)]() mutable { loop(maker, options, made); });
  try {
    // Blocks until the loop has built its field, and rethrows here whatever the building threw.
    ready.get();
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a joinable std::thread
    // ends the program.
    thread_.join();
    throw;
  }
}

FieldThread::~FieldThread() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock so that the loop cannot miss it between testing its predicate and going
    // to sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void FieldThread::post(FieldCommand command) {
  const std::lock_guard lock(mutex_);
  // Nothing is woken: the command waits for the next tick.
  commands_.push_back(std::move(command));
}

void FieldThread::watcherCame() {
  const std::lock_guard lock(mutex_);
  ++watching_;
}

void FieldThread::watcherLeft() {
  const std::lock_guard lock(mutex_);
  --watching_;
}

std::optional<ScreenRecord> FieldThread::screen(std::uint64_t seq) const {
  const std::lock_guard lock(mutex_);
  for (const ScreenRecord& record : screens_) {
    if (record.seq == seq) {
      return record;
    }
  }
  return std::nullopt;
}

FieldThread::Status FieldThread::status() const {
  const std::lock_guard lock(mutex_);
  return status_;
}

void FieldThread::loop(BoardMaker& maker, const FieldOptions& options, std::promise<void>& made) {
  std::optional<WebField> field;
  try {
    field.emplace(maker, options);
  } catch (...) {
    made.set_exception(std::current_exception());
    return;
  }
  made.set_value();
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  auto next = last;
  while (true) {
    std::vector<FieldCommand> commands;
    bool watched = false;
    {
      std::unique_lock lock(mutex_);
      // The deadline moves by whole ticks from the previous one, so the time spent working does
      // not lengthen the period.
      next += kTick;
      // True only when stopping; commands still queued at that point are dropped.
      if (wake_.wait_until(lock, next, [this] { return stopping_; })) {
        return;
      }
      commands.swap(commands_);
      watched = watching_ > 0;
    }
    for (const FieldCommand& command : commands) {
      try {
        field->apply(command);
      } catch (const std::exception& failure) {
        std::cerr << "kit serve: " << failure.what() << "\n";  // the field goes on as it was
      }
    }
    const auto wall = Clock::now();
    field->advance(watched ? std::chrono::duration_cast<std::chrono::nanoseconds>(wall - last)
                           : std::chrono::nanoseconds{0});
    // Moves on even while nobody watches, so the field does not leap over the unwatched time when
    // a page arrives.
    last = wall;
    publish(*field, field->snapshot());
    if (Clock::now() > next + kTick) {
      next = Clock::now();  // a host that fell behind slows the field; it does not hurry to catch up
    }
  }
}

void FieldThread::publish(WebField& field, const FieldSnapshot& shot) {
  const double now = wallMsNow();
  if (shot.framesShown != framesAtLastEnd_) {
    // The wall instant at which the field's clock passed the frame's end.
    framesAtLastEnd_ = shot.framesShown;
    // Virtual nanoseconds become wall milliseconds: 4,000,000 ns past the frame's end at speed 2
    // puts the end 2 ms before now.
    frameEndMs_ = now - static_cast<double>(field.now() - shot.lastFrameEnd) / 1e6 / field.speed();
  }
  const auto steady = std::chrono::steady_clock::now();
  // Returning here also postpones the run event below until the view changes or the quiet period
  // is over.
  if (lastView_ == shot.view && steady - lastPublished_ < kQuietPeriod) {
    return;
  }
  lastView_ = shot.view;
  lastPublished_ = steady;
  std::uint64_t seq = 0;
  {
    const std::lock_guard lock(mutex_);
    // The first number is 1, and the stored screen and the frame event share it, so screen() can
    // find what a page was sent.
    seq = ++status_.published;
    status_.time = shot.time;
    screens_.push_back(ScreenRecord{seq, shot.view.screen, shot.view.toneHz});
    if (screens_.size() > kScreensKept) {
      screens_.pop_front();
    }
  }
  out_.publish(Broadcast::kFrame, frameEvent(shot, seq, FrameTimes{frameEndMs_, now}));
  if (!sameRun(lastRun_, field.run())) {
    lastRun_ = field.run();
    out_.publish(Broadcast::kRun, runEvent(lastRun_));
  }
}

}  // namespace kit
