/*
 * Looks a name up by exact match; the pointer returned points into the caller's own table.
 */
#include "embedded_files.h"

#include <algorithm>

namespace kit {

const EmbeddedFile* findFile(std::span<const EmbeddedFile> files, std::string_view name) {
  const auto found = std::find_if(files.begin(), files.end(), [name](const EmbeddedFile& f) { return f.name == name; });
  return found == files.end() ? nullptr : &*found;
}

}  // namespace kit
