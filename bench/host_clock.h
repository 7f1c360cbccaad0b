// The host processor time a bench spends, in milliseconds: the benches run on one
// core, and their figures should not move with what else the machine runs.
#pragma once

#include <ctime>

inline double hostMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return (static_cast<double>(now.tv_sec) * 1e3) + (static_cast<double>(now.tv_nsec) / 1e6);
}
