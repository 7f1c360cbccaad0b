#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void fail(const std::string& message) {
  static_cast<void>(std::fprintf(stderr, "fuzz check failed: %s\n", message.c_str()));
  std::abort();
}

}  // namespace fuzz
