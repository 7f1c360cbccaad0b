// TIM1 to TIM4: the 16-bit counter with prescaler, auto-reload and their shadow
// registers, update events and interrupt, the repetition counter of TIM1, output
// compare channels as seen on their pins, and the encoder interface counting the
// quadrature edges of its two inputs after their digital filters. The capture
// prescaler (ICxPSC) divides only the capture path, which the encoder does not use.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "stm32f103xb.h"
#include "vchip/clock_tree.h"
#include "vchip/event_queue.h"
#include "vchip/input_filter.h"
#include "vchip/peripheral_context.h"
#include "vchip/pin.h"
#include "vchip/register_model.h"
#include "vchip/time.h"

namespace vchip {

class Gpio;

// What a channel puts on its pin: a constant level or a switching waveform.
struct ChannelOutput {
  bool driven = false;       // the channel drives its pin at all
  bool level = false;        // the level while it does not switch
  double frequencyHz = 0.0;  // above 0 while it switches
  double dutyCycle = 0.0;    // fraction of each period spent high
};

class Timer final : public RegisterModel {
 public:
  Timer(const PeripheralContext& chip, const Gpio& gpio, int number);
  void reset();

  [[nodiscard]] int number() const { return number_; }
  [[nodiscard]] std::uint32_t counter();
  [[nodiscard]] std::uint32_t inputClockHz() const;
  [[nodiscard]] bool counting() const { return counting_; }
  [[nodiscard]] std::uint64_t updateCount() const { return updates_; }
  // Time between two update events at the current settings, or 0 when none come.
  [[nodiscard]] Nanos updatePeriod() const;
  [[nodiscard]] ChannelOutput output(int channel) const;
  [[nodiscard]] std::optional<Pin> channelPin(int channel) const;
  // `listener` hears every change that may alter a channel output.
  void onOutputChange(std::function<void()> listener);
  [[nodiscard]] bool updateRequestActive() const;

  void pinChanged(Pin pin, bool level);
  void clockChanged();
  void remapChanged();

  std::uint32_t read(int block, std::size_t word, const PlatformRegister& reg) override;
  void write(int block, std::size_t word, PlatformRegister& reg, std::uint32_t value) override;

 private:
  [[nodiscard]] TIM_TypeDef& regs() const;
  [[nodiscard]] std::optional<Pin> channelPinWith(int channel, std::uint32_t mapr) const;
  [[nodiscard]] bool countsDown() const;
  [[nodiscard]] bool encoderMode() const;
  [[nodiscard]] std::uint64_t cyclesNow() const;
  [[nodiscard]] std::uint64_t ticksToUpdate(std::uint32_t count) const;
  [[nodiscard]] std::uint64_t nextUpdateCycle() const;
  [[nodiscard]] bool preloadPending() const;
  [[nodiscard]] bool needsUpdateEvents() const;
  [[nodiscard]] bool blocked() const;
  void settle();
  // Moves the anchor to the counter's last step, so that a new reload value counts from there.
  void reanchor();
  void freeze();
  void updateCountingState();
  void overflow();
  void updateEvent(bool byOverflow);
  void reschedule();
  void notifyOutputs();
  void stepEncoder(bool down);
  [[nodiscard]] Nanos filterSettling(int input) const;
  void filteredEdge(int input);
  void writeControl(std::uint32_t value);

  PeripheralContext chip_;
  const Gpio& gpio_;
  int number_;
  ClockGate gate_;
  IRQn_Type updateIrq_;
  std::uint32_t prescalerShadow_ = 0;
  std::uint32_t reloadShadow_ = 0xFFFF;
  std::uint32_t repetitionLeft_ = 0;
  bool counting_ = false;
  Nanos baseTime_ = 0;
  std::uint32_t clockHz_ = 0;
  std::uint64_t anchorCycle_ = 0;
  std::uint32_t anchorCount_ = 0;
  std::uint32_t encoderEdges_ = 0;
  std::array<InputFilter, 2> inputs_;  // TI1 and TI2 after their filters
  std::uint64_t updates_ = 0;
  ScheduledEvent updateEvent_;
  std::vector<std::function<void()>> outputListeners_;
  mutable std::optional<std::uint32_t> channelPinsMapr_;  // the remap the cached pins are for
  mutable std::array<std::optional<Pin>, 4> channelPins_{};
};

}  // namespace vchip
