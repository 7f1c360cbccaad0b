// Files built into the kit program, so that `kit serve` needs nothing beside it:
// the web page's own files and the scenarios that come with the kit. A request
// names a file of these tables; nothing is ever read from a path it names.
#pragma once

#include <span>
#include <string_view>

namespace kit {

struct EmbeddedFile {
  std::string_view name;  // the page's path ("/", "/field.js"), or a scenario's name
  std::string_view type;  // its media type
  std::string_view body;
};

std::span<const EmbeddedFile> pageFiles();
std::span<const EmbeddedFile> bundledScenarios();

// The file of that name in `files`, or null.
const EmbeddedFile* findFile(std::span<const EmbeddedFile> files, std::string_view name);

}  // namespace kit
