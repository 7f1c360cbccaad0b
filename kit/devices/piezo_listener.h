// A listener at the piezo: it hears the square wave a timer channel puts on the
// piezo's pin and keeps the tone's history, each stretch with its pitch or silence.
#pragma once

#include <optional>
#include <vector>

#include "devices/chip_names.h"
#include "vchip/chip.h"
#include "vchip/pin.h"
#include "vchip/time.h"

namespace kit {

struct ToneSpan {
  Nanos begin = 0;
  std::optional<Nanos> end;  // none while it lasts
  double frequencyHz = 0.0;  // 0: silence
};

class PiezoListener {
 public:
  PiezoListener(Chip& chip, Pin pin);
  PiezoListener(const PiezoListener&) = delete;
  PiezoListener& operator=(const PiezoListener&) = delete;
  ~PiezoListener() = default;

  // The pitch sounding now, 0 in silence.
  [[nodiscard]] double frequencyNow();
  // Every stretch of tone or silence since the listener started, oldest first.
  [[nodiscard]] const std::vector<ToneSpan>& history();
  // Only the stretches with a tone, each cut to [from, until).
  [[nodiscard]] std::vector<ToneSpan> tonesBetween(Nanos from, Nanos until);

 private:
  void listen();

  Chip& chip_;
  Pin pin_;
  std::vector<ToneSpan> history_;
};

}  // namespace kit
