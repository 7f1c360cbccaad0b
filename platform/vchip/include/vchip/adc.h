// ADC1: power-up, calibration, regular conversions started by software, single
// or continuous, each taking its sample time plus 12.5 ADC clocks, sampling an
// input source at the end of its sample time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "stm32f103xb.h"
#include "vchip/peripheral_context.h"
#include "vchip/register_model.h"
#include "vchip/time.h"

namespace vchip {

class Adc final : public RegisterModel {
 public:
  // The 12-bit code an input presents at a given time.
  using Source = std::function<std::uint16_t(Nanos)>;
  static constexpr int kChannelCount = 18;
  static constexpr std::uint32_t kCalibrationCycles = 83;
  static constexpr std::uint32_t kCalibrationResetCycles = 4;

  explicit Adc(const PeripheralContext& chip);
  void reset();

  void setInput(int channel, Source source);
  void setInputCode(int channel, std::uint16_t code);
  [[nodiscard]] bool converting() const { return sequenceStart_.has_value(); }
  [[nodiscard]] Nanos conversionTime() const;
  [[nodiscard]] std::uint64_t completedConversions() const;
  void clockChanged();

  std::uint32_t read(int block, std::size_t word, const PlatformRegister& reg) override;
  void write(int block, std::size_t word, PlatformRegister& reg, std::uint32_t value) override;

 private:
  [[nodiscard]] std::uint32_t regularChannel() const;
  [[nodiscard]] Nanos sampleTime() const;
  [[nodiscard]] std::uint64_t completedSinceStart() const;
  [[nodiscard]] std::uint32_t statusNow() const;
  void startConversion();
  void writeControl2(std::uint32_t value);

  PeripheralContext chip_;
  ADC_TypeDef& regs_;
  std::array<Source, kChannelCount> inputs_{};
  std::optional<Nanos> sequenceStart_;
  Nanos conversionNs_ = 0;
  bool continuous_ = false;
  std::uint64_t completedBefore_ = 0;  // conversions of earlier sequences
  std::uint64_t consumed_ = 0;         // conversions whose result was read
  std::uint32_t lastValue_ = 0;
  std::optional<Nanos> calibrationEnd_;
  std::optional<Nanos> calibrationResetEnd_;
};

}  // namespace vchip
