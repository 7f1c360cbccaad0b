// A directory of the program's own under the system's temporary directory, for
// files that live only while the program runs. It goes, with whatever it holds,
// when the last owner lets it go.
#pragma once

#include <atomic>
#include <filesystem>
#include <string_view>

namespace kit {

class ScratchDirectory {
 public:
  // Throws std::runtime_error when no such directory can be made.
  explicit ScratchDirectory(std::string_view prefix);
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // A name in it that no earlier call gave: `stem`-N`extension`.
  [[nodiscard]] std::filesystem::path freshName(std::string_view stem, std::string_view extension);

 private:
  std::filesystem::path path_;
  std::atomic<unsigned> named_ = 0;
};

}  // namespace kit
