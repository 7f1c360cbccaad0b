/*
 * Makes a uniquely named directory with mkdtemp, hands out numbered paths inside it and removes
 * the whole tree on destruction.
 */
#include "world/scratch_directory.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace kit {

ScratchDirectory::ScratchDirectory(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy; `pattern`
  // stays whole for the error message.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory like " + pattern);
  }
  path_ = name.data();
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;  // a directory someone else emptied or removed is gone all the same
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDirectory::freshName(std::string_view stem, std::string_view extension) {
  // Only a name is made, no file. One atomic counter serves all stems: a-1 is followed by b-2.
  return path_ / (std::string(stem) + "-" + std::to_string(++named_) + std::string(extension));
}

}  // namespace kit
