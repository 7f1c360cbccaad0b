// The kit without a terminal: a scenario file run to its end, what it showed
// written as PNG frames and a summary, every failed expectation with its line
// and the screen as text art.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>

#include "world/board_images.h"
#include "world/scenario_run.h"

namespace kit {

struct HeadlessOptions {
  std::filesystem::path scenario;
  std::optional<std::filesystem::path> framesDir;  // also gets summary.txt
  std::optional<std::filesystem::path> traceFile;
  std::optional<std::uint64_t> seed;
  Nanos quantum = Lockstep::kDefaultQuantum;
};

// 0 when every expectation was met, 1 when one was not or a firmware stopped,
// 2 when the scenario could not be read or run.
int runHeadless(BoardMaker& maker, const HeadlessOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kit
