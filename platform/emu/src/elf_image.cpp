#include "emu/elf_image.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace vchip::emu {

namespace {

// A C++ name as a debugger shows it; empty for a name that is not mangled.
std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && text ? std::string(text.get()) : std::string();
}

// The file descriptor and libelf's handle on it. Each is its own member, so that
// whatever was opened is released even when the constructor gives up half-way.
class ElfFile {
 public:
  explicit ElfFile(const std::string& path) : path_(path), fd_(path) {
    if (fd_.fd < 0) {
      fail("cannot be opened");
    }
    if (elf_version(EV_CURRENT) == EV_NONE) {
      fail("cannot be read: libelf is too old");
    }
    elf_.reset(elf_begin(fd_.fd, ELF_C_READ, nullptr));
    if (!elf_ || elf_kind(elf_.get()) != ELF_K_ELF) {
      fail("is not an ELF file");
    }
  }

  [[nodiscard]] Elf* get() const { return elf_.get(); }
  [[noreturn]] void fail(const std::string& why) const { throw std::runtime_error("image " + path_ + " " + why); }

 private:
  struct Descriptor {
    explicit Descriptor(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
      if (fd >= 0) {
        ::close(fd);
      }
    }
    int fd;
  };
  struct ElfEnd {
    void operator()(Elf* elf) const { elf_end(elf); }
  };

  std::string path_;
  Descriptor fd_;
  std::unique_ptr<Elf, ElfEnd> elf_;
};

std::vector<Segment> loadableSegments(const ElfFile& file) {
  std::size_t count = 0;
  if (elf_getphdrnum(file.get(), &count) != 0) {
    file.fail("has no program headers");
  }
  std::size_t size = 0;
  const char* raw = elf_rawfile(file.get(), &size);
  std::vector<Segment> segments;
  for (std::size_t i = 0; i < count; ++i) {
    GElf_Phdr header{};
    if (gelf_getphdr(file.get(), static_cast<int>(i), &header) == nullptr) {
      file.fail("has a broken program header");
    }
    if (header.p_type != PT_LOAD || header.p_filesz == 0) {
      continue;  // .bss and the like hold nothing to program
    }
    if (header.p_offset + header.p_filesz > size) {
      file.fail("is cut short");
    }
    const auto* begin = reinterpret_cast<const std::uint8_t*>(raw) + header.p_offset;  // NOLINT
    segments.push_back({static_cast<std::uint32_t>(header.p_paddr),
                        std::vector<std::uint8_t>(begin, begin + header.p_filesz)});  // NOLINT
  }
  return segments;
}

}  // namespace

ElfImage ElfImage::load(const std::string& path) {
  const ElfFile file(path);
  GElf_Ehdr header{};
  if (gelf_getehdr(file.get(), &header) == nullptr || gelf_getclass(file.get()) != ELFCLASS32 ||
      header.e_machine != EM_ARM || header.e_ident[EI_DATA] != ELFDATA2LSB) {
    file.fail("is not a 32-bit little-endian ARM executable");
  }
  ElfImage image;
  image.path_ = path;
  image.segments_ = loadableSegments(file);
  Elf_Scn* section = nullptr;
  while ((section = elf_nextscn(file.get(), section)) != nullptr) {
    GElf_Shdr sectionHeader{};
    if (gelf_getshdr(section, &sectionHeader) == nullptr || sectionHeader.sh_type != SHT_SYMTAB) {
      continue;
    }
    Elf_Data* data = elf_getdata(section, nullptr);
    const std::size_t symbols = sectionHeader.sh_entsize == 0 ? 0 : sectionHeader.sh_size / sectionHeader.sh_entsize;
    for (std::size_t i = 0; data != nullptr && i < symbols; ++i) {
      GElf_Sym symbol{};
      if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr || symbol.st_shndx == SHN_UNDEF) {
        continue;
      }
      const char* name = elf_strptr(file.get(), sectionHeader.sh_link, symbol.st_name);
      if (name != nullptr && *name != '\0') {
        image.symbols_.emplace(name, static_cast<std::uint32_t>(symbol.st_value));
        const std::string readable = demangled(name);
        if (!readable.empty()) {
          image.symbols_.emplace(readable, static_cast<std::uint32_t>(symbol.st_value));
        }
      }
    }
  }
  return image;
}

std::optional<std::uint32_t> ElfImage::symbol(std::string_view name) const {
  const auto found = symbols_.find(name);
  if (found == symbols_.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::uint32_t ElfImage::address(std::string_view name) const {
  const std::optional<std::uint32_t> value = symbol(name);
  if (!value) {
    throw std::runtime_error("image " + path_ + " has no symbol " + std::string(name));
  }
  return *value;
}

const std::uint8_t* ElfImage::bytesAt(std::uint32_t address) const {
  for (const Segment& segment : segments_) {
    if (address >= segment.address && segment.bytes.size() >= 4U &&
        address - segment.address <= segment.bytes.size() - 4U) {
      return &segment.bytes[address - segment.address];
    }
  }
  std::ostringstream message;
  message << path_ << " programs no word at 0x" << std::hex << address;
  throw std::out_of_range(message.str());
}

std::uint32_t ElfImage::word(std::uint32_t address) const {
  std::uint32_t value = 0;
  std::memcpy(&value, bytesAt(address), sizeof value);
  return value;
}

void ElfImage::patchWord(std::uint32_t address, std::uint32_t value) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): this image's own bytes
  std::memcpy(const_cast<std::uint8_t*>(bytesAt(address)), &value, sizeof value);
}

}  // namespace vchip::emu
