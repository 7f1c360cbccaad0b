/*
 * Compares a run's trace with a stored golden file and explains a mismatch as a short diff.
 * matchesGoldenTrace builds both paths from the name and the kind of build; matchesGoldenFile then
 * updates, reports a missing file, or compares. Only on a mismatch does firstDifference split both
 * texts into lines and walk them side by side.
 */
#include "golden_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace test {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kContext = 3;
constexpr std::size_t kResync = 3;    // equal lines in a row that end a hunk
constexpr std::size_t kWindow = 200;  // lines searched for them on each side
constexpr std::size_t kHunks = 8;

// The lines are views into `text`, which must outlive them. A final newline adds no empty line
// after it.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

std::string contentsOf(const fs::path& path) {
  // Binary mode here and in write() keeps newlines untranslated, so the comparison is byte for
  // byte.
  std::ifstream in{path, std::ios::binary};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out{path, std::ios::binary};
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

std::string firstDifference(std::string_view expected, std::string_view actual, std::string_view expectedName,
                            std::string_view actualName, std::size_t maxLines) {
  const std::vector<std::string_view> a = linesOf(expected);
  const std::vector<std::string_view> b = linesOf(actual);
  // Lines i of a and j of b start a run of kResync equal lines, or both texts end.
  const auto inStep = [&a, &b](std::size_t i, std::size_t j) {
    for (std::size_t k = 0; k < kResync; ++k) {
      if (i + k >= a.size() || j + k >= b.size()) {
        // Both texts ending at the same step counts as alike; one ending before the other does
        // not.
        return i + k >= a.size() && j + k >= b.size();
      }
      if (a[i + k] != b[j + k]) {
        return false;
      }
    }
    return true;
  };
  std::ostringstream out;
  out << "--- " << expectedName << "\n+++ " << actualName << '\n';
  std::size_t i = 0;
  std::size_t j = 0;
  std::size_t written = 0;
  for (std::size_t hunk = 0; hunk < kHunks && written < maxLines; ++hunk) {
    while (i < a.size() && j < b.size() && a[i] == b[j]) {
      ++i;
      ++j;
    }
    if (i == a.size() && j == b.size()) {
      break;
    }
    // The nearest place where both go on alike again, fewest lines changed first.
    std::size_t removed = a.size() - i;
    std::size_t added = b.size() - j;
    // Tries totals of changed lines from 1 up to 400, and within a total the additions first. For
    // A B C D E against A X B C D E it stops at 0 removed and 1 added, where B C D follows on both
    // sides.
    for (std::size_t changed = 1; changed <= 2 * kWindow && changed < removed + added; ++changed) {
      for (std::size_t di = 0; di <= changed; ++di) {
        if (i + di <= a.size() && j + changed - di <= b.size() && inStep(i + di, j + changed - di)) {
          removed = di;
          added = changed - di;
          changed = 2 * kWindow;  // found: leave both loops
          break;
        }
      }
    }
    // Context cannot reach back into the hunk before, because at least kResync equal lines lie
    // between two hunks; kResync must therefore not be less than kContext.
    const std::size_t from = i > kContext ? i - kContext : 0;
    // Line numbers count from 1. The example above gives "@@ -1,1 +1,2 @@": one line of context,
    // and one added.
    out << "@@ -" << from + 1 << ',' << (i - from) + removed << " +" << (j - (i - from)) + 1 << ','
        << (i - from) + added << " @@\n";
    for (std::size_t k = from; k < i; ++k) {
      out << ' ' << a[k] << '\n';
    }
    // The limit counts removed and added lines, not context, and can cut a hunk short of the
    // counts in its header.
    for (std::size_t k = 0; k < removed && written < maxLines; ++k, ++written) {
      out << '-' << a[i + k] << '\n';
    }
    for (std::size_t k = 0; k < added && written < maxLines; ++k, ++written) {
      out << '+' << b[j + k] << '\n';
    }
    i += removed;
    j += added;
  }
  if (written >= maxLines) {
    out << "(the diff goes on)\n";
  }
  return out.str();
}

::testing::AssertionResult matchesGoldenTrace(std::string_view name, std::string_view trace) {
  const std::string file = std::string(name) + "." KIT_GOLDEN_BUILD ".txt";
  return matchesGoldenFile(fs::path{KIT_GOLDEN_DIR} / file, fs::path{KIT_GOLDEN_OUTPUT_DIR} / file, trace);
}

::testing::AssertionResult matchesGoldenFile(const fs::path& golden, const fs::path& fresh, std::string_view trace) {
  const char* update = std::getenv("KIT_UPDATE_GOLDEN");
  // Only the exact value 1 updates the file, and then nothing is compared.
  if (update != nullptr && std::string_view{update} == "1") {
    if (!write(golden, trace)) {
      return ::testing::AssertionFailure() << "cannot write " << golden;
    }
    return ::testing::AssertionSuccess() << "wrote " << golden;
  }
  // A missing golden file is a failure and is not created here, so a new trace is taken only on
  // request.
  if (!fs::exists(golden)) {
    write(fresh, trace);
    return ::testing::AssertionFailure() << "no golden trace " << golden << " for this build; this run's is " << fresh
                                         << ": review it, and take it with KIT_UPDATE_GOLDEN=1";
  }
  const std::string expected = contentsOf(golden);
  if (expected == trace) {
    return ::testing::AssertionSuccess();
  }
  write(fresh, trace);
  return ::testing::AssertionFailure() << "the run's trace is not " << golden << ":\n"
                                       << firstDifference(expected, trace, golden.string(), fresh.string())
                                       << "Whole trace in " << fresh
                                       << "; KIT_UPDATE_GOLDEN=1 takes it as the golden file if the change is meant.";
}

}  // namespace test
