// artgen: turns the firmware's text-art sources into C++ tables.
//
//   artgen SOURCE OUTPUT            writes OUTPUT from SOURCE (a font sheet or a picture)
//   artgen --check SOURCE OUTPUT    fails when OUTPUT is not what SOURCE makes
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "art/art_lines.h"
#include "art/font_sheet.h"
#include "art/picture_art.h"
#include "source_writer.h"

namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& path) {
  std::ifstream in{path, std::ios::binary};
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "font" or "picture": the first word of the art.
std::string kindOf(const std::string& art) {
  std::istringstream in{art};
  kit::art::ArtLines lines{in, "art"};
  std::string line;
  std::string word;
  if (lines.next(line)) {
    std::istringstream{line} >> word;
  }
  return word;
}

// The generated source for an art file; the table's header is named after the output.
std::string generate(const fs::path& source, const fs::path& output) {
  const std::string art = contentsOf(source);
  std::istringstream in{art};
  const std::string header = output.stem().string() + ".h";
  const std::string name = source.filename().string();
  const std::string kind = kindOf(art);
  if (kind == "font") {
    return kit::art::fontSource(kit::art::readFontSheet(in), name, header);
  }
  if (kind == "picture") {
    return kit::art::pictureSource(kit::art::readPictureArt(in), name, header);
  }
  throw std::runtime_error(source.string() + " is neither a font sheet nor a picture");
}

int run(const std::vector<std::string>& args) {
  const bool check = !args.empty() && args.front() == "--check";
  const std::size_t first = check ? 1U : 0U;
  if (args.size() != first + 2U) {
    std::cerr << "usage: artgen [--check] SOURCE OUTPUT\n";
    return 2;
  }
  const fs::path source = args[first];
  const fs::path output = args[first + 1U];
  const std::string generated = generate(source, output);
  if (check) {
    if (!fs::exists(output) || contentsOf(output) != generated) {
      std::cerr << output.string() << " is not what " << source.string()
                << " makes: rebuild the `art` target and commit the result\n";
      return 1;
    }
    return 0;
  }
  std::ofstream out{output, std::ios::binary};
  out << generated;
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::span<char*> words{argv, static_cast<std::size_t>(argc)};
    return run(std::vector<std::string>(words.begin() + 1, words.end()));
  } catch (const std::exception& e) {
    std::cerr << "artgen: " << e.what() << "\n";
    return 1;
  }
}
