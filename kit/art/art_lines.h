// Reads a text-art source line by line, skipping blank lines and ';' comments, and
// names the line of a fault.
#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <utility>

namespace kit::art {

class ArtLines {
 public:
  ArtLines(std::istream& in, std::string what) : in_(in), what_(std::move(what)) {}

  // The next line with content; false at the end.
  bool next(std::string& line) {
    while (std::getline(in_, line)) {
      ++number_;
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      if (line.find_first_not_of(' ') != std::string::npos && line.front() != ';') {
        return true;
      }
    }
    return false;
  }

  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error(what_ + " line " + std::to_string(number_) + ": " + why);
  }

 private:
  std::istream& in_;
  std::string what_;
  int number_ = 0;
};

}  // namespace kit::art
