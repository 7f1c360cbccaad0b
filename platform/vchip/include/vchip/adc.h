// ADC1: power-up, calibration, regular conversions started by software, single
// or continuous, each taking its sample time plus 12.5 ADC clocks, sampling an
// input source at the end of its sample time. In scan mode each start converts
// the regular sequence's ranks in order, each with its channel's sample time, and
// each conversion ends with its own end-of-conversion flag.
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
  // Of the first rank's channel.
  [[nodiscard]] Nanos conversionTime() const;
  [[nodiscard]] std::uint64_t completedConversions() const;
  void clockChanged();

  std::uint32_t read(int block, std::size_t word, const PlatformRegister& reg) override;
  void write(int block, std::size_t word, PlatformRegister& reg, std::uint32_t value) override;

 private:
  [[nodiscard]] std::uint32_t sequenceLength() const;
  [[nodiscard]] std::uint32_t channelOfRank(std::uint32_t rank) const;  // rank from 0
  [[nodiscard]] std::uint32_t sampleHalfCycles(std::uint32_t channel) const;
  [[nodiscard]] Nanos sampleTime(std::uint32_t channel) const;
  [[nodiscard]] Nanos conversionTimeOf(std::uint32_t channel) const;
  // The running sequence's ranks and how long each takes, at today's clock.
  void timeSequence();
  [[nodiscard]] Nanos passTime() const;  // of every rank once
  // The first `count` conversions from the sequence's start (at rank firstRank_).
  [[nodiscard]] Nanos timeOfConversions(std::uint64_t count) const;
  [[nodiscard]] std::uint64_t completedSinceStart() const;
  [[nodiscard]] std::uint32_t statusNow() const;
  void startConversion();
  void writeControl2(std::uint32_t value);

  PeripheralContext chip_;
  ADC_TypeDef& regs_;
  std::array<Source, kChannelCount> inputs_{};
  static constexpr std::uint32_t kSequenceLengthShift = 20;
  static constexpr std::size_t kRanks = 16;

  std::optional<Nanos> sequenceStart_;
  std::uint32_t ranks_ = 1;
  std::uint32_t firstRank_ = 0;                  // converted first since sequenceStart_
  std::array<Nanos, kRanks + 1> ranksBefore_{};  // the time of the ranks before each, from rank 1
  bool continuous_ = false;
  std::uint64_t completedBefore_ = 0;  // conversions of earlier sequences
  std::uint64_t consumed_ = 0;         // conversions whose result was read
  std::uint32_t lastValue_ = 0;
  std::optional<Nanos> calibrationEnd_;
  std::optional<Nanos> calibrationResetEnd_;
};

}  // namespace vchip
