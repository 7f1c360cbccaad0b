#include "vchip/code_location.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "vchip/firmware_frame.h"

namespace vchip {

namespace {

std::int32_t wordAt(const unsigned char* code) {
  std::int32_t value = 0;
  std::memcpy(&value, code, sizeof value);
  return value;
}

std::string readableName(const char* symbol) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                              &std::free);
  return status == 0 && demangled ? demangled.get() : symbol;
}

template <typename Record>
std::vector<Record> readTable(std::ifstream& file, std::uint64_t offset, std::uint64_t bytes) {
  std::vector<Record> records(bytes / sizeof(Record));
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(records.data()),  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
            static_cast<std::streamsize>(records.size() * sizeof(Record)));
  return file ? records : std::vector<Record>{};
}

// The function around `address` (`offset` into a position-independent object) in the
// object file's full symbol table, which also names what the dynamic one leaves out:
// static functions and the compiler's clones.
std::optional<std::string> functionAt(const char* objectFile, std::uint64_t offset, std::uint64_t address) {
  std::ifstream file(objectFile, std::ios::binary);
  Elf64_Ehdr header{};
  file.read(reinterpret_cast<char*>(&header), sizeof header);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
  // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-array-to-pointer-decay): the ELF header's magic
  if (!file || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    return std::nullopt;
  }
  if (header.e_type == ET_EXEC) {
    offset = address;  // symbols of a fixed-address executable hold absolute addresses
  }
  const auto sections = readTable<Elf64_Shdr>(file, header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr));
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_SYMTAB || section.sh_link >= sections.size()) {
      continue;
    }
    const Elf64_Shdr& strings = sections[section.sh_link];
    const auto names = readTable<char>(file, strings.sh_offset, strings.sh_size);
    for (const Elf64_Sym& symbol : readTable<Elf64_Sym>(file, section.sh_offset, section.sh_size)) {
      if (ELF64_ST_TYPE(symbol.st_info) == STT_FUNC && offset >= symbol.st_value &&
          offset < symbol.st_value + symbol.st_size && symbol.st_name < names.size()) {
        return readableName(&names[symbol.st_name]);
      }
    }
  }
  return std::nullopt;
}

}  // namespace

bool isEndlessHookLoop(const void* returnAddress) {
  // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,cppcoreguidelines-pro-type-reinterpret-cast): decoding
  // the two instructions in place
  const auto* next = static_cast<const unsigned char*>(returnAddress);
  // The hook under either name: a loop the compiler hooked itself, or an empty one
  // the launcher gave the call (the accelerator writes the compiler's calls out).
  const auto* loopHook = reinterpret_cast<const unsigned char*>(&kitLoopHook);
  const auto* hook = reinterpret_cast<const unsigned char*>(&__sanitizer_cov_trace_pc);
  const auto* ownHook = reinterpret_cast<const unsigned char*>(&kitBlockHook);
  const auto isHook = [&](const unsigned char* target) {
    return target == loopHook || target == hook || target == ownHook;
  };
#if defined(__x86_64__)
  // call hook; jmp back to the call (short or near).
  constexpr unsigned char kCall = 0xE8;
  constexpr unsigned char kShortJump = 0xEB;
  constexpr unsigned char kNearJump = 0xE9;
  constexpr std::int32_t kCallBytes = 5;
  const unsigned char* call = next - kCallBytes;
  if (call[0] != kCall || !isHook(next + wordAt(call + 1))) {
    return false;
  }
  if (next[0] == kShortJump) {
    return static_cast<std::int8_t>(next[1]) == -(kCallBytes + 2);
  }
  return next[0] == kNearJump && wordAt(next + 1) == -(kCallBytes + kCallBytes);
#elif defined(__aarch64__)
  // bl hook; b back to the bl: both a 26-bit word offset in the low bits.
  constexpr std::uint32_t kOpcodeMask = 0xFC000000U;
  constexpr std::uint32_t kBranchLink = 0x94000000U;
  constexpr std::uint32_t kBranch = 0x14000000U;
  constexpr std::uint32_t kOffsetMask = 0x03FFFFFFU;
  constexpr std::int32_t kInstructionBytes = 4;
  const auto call = static_cast<std::uint32_t>(wordAt(next - kInstructionBytes));
  const auto jump = static_cast<std::uint32_t>(wordAt(next));
  // The offset's 26 bits, sign-extended, in bytes.
  const auto offset = [](std::uint32_t instruction) {
    const std::uint32_t bits = instruction & kOffsetMask;
    const std::int32_t words =
        (bits & 0x02000000U) != 0U ? static_cast<std::int32_t>(bits | ~kOffsetMask) : static_cast<std::int32_t>(bits);
    return static_cast<std::ptrdiff_t>(words) * kInstructionBytes;
  };
  return (call & kOpcodeMask) == kBranchLink && isHook(next - kInstructionBytes + offset(call)) &&
         (jump & kOpcodeMask) == kBranch && offset(jump) == -kInstructionBytes;
#else
  static_cast<void>(next);
  static_cast<void>(isHook);
  return false;
#endif
  // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,cppcoreguidelines-pro-type-reinterpret-cast)
}

std::string describeCodeAddress(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
    std::ostringstream text;
    text << "at " << address;
    return text.str();
  }
  const auto offset =
      static_cast<std::uint64_t>(static_cast<const char*>(address) - static_cast<const char*>(info.dli_fbase));
  if (const std::optional<std::string> name = functionAt(
          info.dli_fname, offset,
          reinterpret_cast<std::uintptr_t>(address))) {  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    return "in " + *name;
  }
  if (info.dli_sname != nullptr) {
    return "in " + readableName(info.dli_sname);
  }
  std::ostringstream text;
  text << "at " << info.dli_fname << "+0x" << std::hex << offset;
  return text.str();
}

}  // namespace vchip
