/*
 * Adjusts a chip to the kind of build and ends a failed run with abort, after printing why.
 */
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void prepare(vchip::Mcu& chip) {
#if defined(KIT_FUZZ_BUILD)
  chip.setRepeatSkipping(false);
#else
  static_cast<void>(chip);
#endif
}

void fail(const std::string& message) {
  static_cast<void>(std::fprintf(stderr, "fuzz check failed: %s\n", message.c_str()));
  std::abort();
}

}  // namespace fuzz
