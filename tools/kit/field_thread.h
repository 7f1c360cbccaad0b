// The web field on a thread of its own, in real time: it takes the commands
// posted to it, runs the world as far as the wall clock says, and publishes what
// the pages show. It never waits for a page: publishing replaces the latest
// message, and each page's own thread sends it when it can.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "broadcast.h"
#include "field_events.h"
#include "web_field.h"

namespace kit {

class FieldThread {
 public:
  // About sixty pictures a second: a frame waits half of that for its turn, on average.
  static constexpr std::chrono::nanoseconds kTick{1'000'000'000 / 60};
  // Pages that show nothing new still hear this often that the field lives.
  static constexpr std::chrono::milliseconds kQuietPeriod{250};
  // The screens published last, for a reader that checks a page against them.
  static constexpr std::size_t kScreensKept = 512;

  // Makes the field on its thread; throws std::runtime_error when a board cannot be made.
  FieldThread(BoardMaker& maker, const FieldOptions& options, Broadcast& out);
  FieldThread(const FieldThread&) = delete;
  FieldThread& operator=(const FieldThread&) = delete;
  ~FieldThread();

  void post(FieldCommand command);
  // The field's clock runs only while someone watches: the first page sees the power-up.
  // Each page's stream counts itself in and out.
  void watcherCame();
  void watcherLeft();

  [[nodiscard]] std::optional<ScreenRecord> screen(std::uint64_t seq) const;
  struct Status {
    Nanos time = 0;               // virtual
    std::uint64_t published = 0;  // frames sent so far
  };
  [[nodiscard]] Status status() const;

 private:
  void loop(BoardMaker& maker, const FieldOptions& options, std::promise<void>& made);
  void publish(WebField& field, const FieldSnapshot& shot);

  Broadcast& out_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<FieldCommand> commands_;
  std::size_t watching_ = 0;
  bool stopping_ = false;
  std::deque<ScreenRecord> screens_;
  Status status_;
  std::optional<FieldView> lastView_;
  std::chrono::steady_clock::time_point lastPublished_;
  std::optional<RunReport> lastRun_;
  double frameEndMs_ = 0.0;
  std::uint64_t framesAtLastEnd_ = 0;
  std::thread thread_;
};

}  // namespace kit
