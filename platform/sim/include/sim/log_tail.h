// The entries of skipped passes that repeat exactly, logged again: the last `count`
// entries of a log, `times` times over, each copy handed to `append` made from the
// entry `count` back from the end. That entry stays in place while a full log drops
// its oldest, as long as the log holds more than `count` entries (`canRepeatTail`).
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

template <typename Log>
bool canRepeatTail(const Log& log, std::uint64_t count) {
  return count == 0U || count < log.size();
}

template <typename Log, typename Append>
void repeatTail(const Log& log, std::uint64_t count, std::uint64_t times, Append append) {
  const auto back = static_cast<std::size_t>(count);
  for (std::uint64_t i = 0; i < count * times; ++i) {
    append(log[log.size() - back]);
  }
}

}  // namespace sim
