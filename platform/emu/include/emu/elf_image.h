// A chip image as the linker wrote it: the bytes each loadable segment puts into
// the chip's memory at its load address (where a flash programmer writes them),
// and the symbol table, so that tests and benches can name places in the code.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::emu {

struct Segment {
  std::uint32_t address = 0;  // the load address: flash for code and for .data's initial values
  std::vector<std::uint8_t> bytes;
};

class ElfImage {
 public:
  // Reads a 32-bit little-endian ARM executable; throws std::runtime_error naming
  // the file and the reason when it is not one.
  static ElfImage load(const std::string& path);

  [[nodiscard]] const std::vector<Segment>& segments() const { return segments_; }
  [[nodiscard]] std::optional<std::uint32_t> symbol(std::string_view name) const;
  // Like symbol(), for names a caller cannot do without; throws when absent.
  [[nodiscard]] std::uint32_t address(std::string_view name) const;

 private:
  std::string path_;
  std::vector<Segment> segments_;
  std::map<std::string, std::uint32_t, std::less<>> symbols_;
};

}  // namespace sim::emu
