/*
 * Looks at the program's own host code by address. One function decodes the machine code around a
 * return address to tell whether it lies in a loop that does nothing but call the coverage hook;
 * the other turns an address into text through the dynamic linker's symbols.
 */
#include "sim/code_location.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "sim/firmware_frame.h"

namespace sim {

namespace {

std::int32_t wordAt(const unsigned char* code) {
  std::int32_t value = 0;
  // Displacements sit at odd addresses inside the code, so they are copied out rather than read
  // through a cast pointer.
  std::memcpy(&value, code, sizeof value);
  return value;
}

std::string readableName(const char* symbol) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                              &std::free);
  // Names that are not mangled C++, such as those of extern "C" functions, fail to demangle and
  // are returned as they are.
  return status == 0 && demangled ? demangled.get() : symbol;
}

}  // namespace

bool isEndlessHookLoop([[maybe_unused]] const void* returnAddress) {
#if defined(__x86_64__)
  constexpr unsigned char kCall = 0xE8;
  constexpr unsigned char kShortJump = 0xEB;
  constexpr unsigned char kNearJump = 0xE9;
  constexpr std::int32_t kCallBytes = 5;
  const auto* next = static_cast<const unsigned char*>(returnAddress);
  const unsigned char* call = next - kCallBytes;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  // A call's displacement counts from the instruction after it, which is the return address
  // itself.
  const auto* hook = reinterpret_cast<const unsigned char*>(  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
      &__sanitizer_cov_trace_pc);
  // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic): decoding the two instructions in place
  if (call[0] != kCall || next + wordAt(call + 1) != hook) {
    return false;
  }
  // A jump's displacement counts from its own end: the two-byte form must go back 2 + 5 = 7 bytes
  // to reach the call, the five-byte form 10.
  if (next[0] == kShortJump) {
    return static_cast<std::int8_t>(next[1]) == -(kCallBytes + 2);
  }
  return next[0] == kNearJump && wordAt(next + 1) == -(kCallBytes + kCallBytes);
  // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic)
#else
  return false;
#endif
}

std::string describeCodeAddress(const void* address) {
  Dl_info info{};
  std::ostringstream text;
  if (dladdr(address, &info) != 0 && info.dli_sname != nullptr) {
    text << "in " << readableName(info.dli_sname);
  } else {
    text << "at " << address;
    if (info.dli_fname != nullptr) {
      text << " in " << info.dli_fname;
    }
  }
  return text.str();
}

}  // namespace sim
