// SPI1 and SPI2 as masters: frames shifted at PCLK / prescaler, the transmit
// buffer and receive flags that the firmware polls, and the bus behind the pins.
// Device models attach with their chip-select pin and get each frame when its last
// bit is in, as they sample it on their own clock edge (spi_wire.h); a select line
// raised mid-frame leaves them the bits clocked so far. A spy logs every
// transaction, framed by the chip-select line going low and high again.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "stm32f103xb.h"
#include "vchip/clock_tree.h"
#include "vchip/event_queue.h"
#include "vchip/log_tail.h"
#include "vchip/peripheral_context.h"
#include "vchip/pin.h"
#include "vchip/register_model.h"
#include "vchip/time.h"

namespace vchip {

class Gpio;

struct SpiFormat {
  std::uint32_t clockHz = 0;
  bool clockIdleHigh = false;  // CPOL
  bool secondEdge = false;     // CPHA: data taken on the second clock edge
  bool lsbFirst = false;
  std::uint8_t bits = 8;
};

// The clock edge on which a device takes its data: rising for SPI modes 0 and 3.
enum class SpiEdge : std::uint8_t { Rising, Falling };

// A chip on the bus. It is selected while its chip-select pin is low.
class SpiDevice {
 public:
  SpiDevice() = default;
  SpiDevice(const SpiDevice&) = delete;
  SpiDevice& operator=(const SpiDevice&) = delete;
  virtual ~SpiDevice() = default;

  [[nodiscard]] virtual SpiEdge samplingEdge() const = 0;
  virtual void chipSelectChanged(bool selected, Nanos now) = 0;
  // One frame while selected: `mosi` arrives, the returned frame goes out at the same time.
  virtual std::uint16_t exchange(std::uint16_t mosi, const SpiFormat& format, Nanos now) = 0;
  // Deselected after only `count` bits of a frame (`bits`, the first one highest):
  // what a chip does with such a fragment; by default it drops it.
  virtual void cutFrame(std::uint16_t /*bits*/, int /*count*/, const SpiFormat& /*format*/, Nanos /*now*/) {}
  // Asked as a transaction ends: whether it left the device as the transaction found
  // it, and if so until when the same transaction would get the same answers (no
  // limit: Spi::kAlways). None when it changed anything, or its answers follow time.
  [[nodiscard]] virtual std::optional<Nanos> answersHoldUntil(Nanos /*now*/) const { return std::nullopt; }
  // Whether it ever says so: the bus follows only transactions with such devices.
  [[nodiscard]] virtual bool answersMayHold() const { return false; }
};

// The moment a frame started shifting: its nanosecond and, in 1 / hclk, the
// fraction of one, so that copies of a repeated pass land where the pass would.
struct SpiFrameStart {
  Nanos time = 0;
  std::uint32_t fraction = 0;
};

struct SpiTransaction {
  Pin chipSelect{};
  Nanos begin = 0;
  Nanos end = 0;  // 0 while the chip-select line is still low
  std::vector<std::uint8_t> mosi;
  std::vector<std::uint8_t> miso;
  // Of the begin's and the end's nanoseconds, in 1 / hclk: the moments exact in core cycles.
  std::uint32_t beginFraction = 0;
  std::uint32_t endFraction = 0;
  // When each frame started shifting, and how: what a waveform of the bus's lines
  // is drawn from (a 16-bit frame's two bytes have one start). The starts are kept
  // only while the bus is told to (keepFrameStarts).
  std::vector<SpiFrameStart> frameStarts;
  SpiFormat format;
};

class Spi final : public RegisterModel {
 public:
  static constexpr std::size_t kLogCapacity = 1U << 16U;
  static constexpr Nanos kAlways = std::numeric_limits<Nanos>::max();

  Spi(const PeripheralContext& chip, Gpio& gpio, int number);
  void reset();

  void attach(SpiDevice& device, Pin chipSelect);
  // Logs transactions framed by `chipSelect` even without a device behind it.
  void frameBy(Pin chipSelect);
  [[nodiscard]] const std::deque<SpiTransaction>& transactions() const { return log_; }
  // Forgets the closed transactions; one still open stays whole and goes on filling.
  void clearTransactions();
  // Transactions logged in all, however many the log still holds.
  [[nodiscard]] std::uint64_t transactionsLogged() const { return logged_; }
  // Whether the transactions logged from now on keep each frame's start, for a
  // waveform of the bus: off, a running chip allocates nothing for them.
  void keepFrameStarts(bool keep) { keepFrameStarts_ = keep; }
  // Logs the transactions since number `since` again, `times` times over, each copy
  // `shift` after the one before: those of skipped passes that repeat exactly. Only
  // where the log still holds them all and none is open.
  [[nodiscard]] bool canRepeatTransactions(std::uint64_t since) const;
  void repeatTransactions(std::uint64_t since, std::uint64_t times, const CycleShift& shift);
  // The data write the chip let the firmware leave waiting (HostCore::offerBufferedWrite),
  // into the empty buffer behind the frame shifting: the status word shows it already.
  void takeWaitingData(std::uint32_t value) { waiting_ = static_cast<std::uint16_t>(value); }
  [[nodiscard]] PlatformRegister& dataRegister() { return regs().DR; }
  [[nodiscard]] PlatformRegister& statusRegister() { return regs().SR; }
  // Whether `handle` is the end of the frame on the wire.
  [[nodiscard]] bool endsFrame(const EventQueue::Handle& handle) const { return frameEnd_.is(handle); }
  // Frames clocked out while no framed chip-select line was low.
  [[nodiscard]] std::uint64_t unframedFrames() const { return unframedFrames_; }
  // A fault: a frame started before `until` finishes only after it, so a transfer's
  // waits on the transmit and busy flags run into their time-outs meanwhile.
  void stallUntil(Nanos until) { stalledUntil_ = until; }
  [[nodiscard]] SpiFormat format() const;
  [[nodiscard]] Nanos frameTime() const;

  std::uint32_t read(int block, std::size_t word, const PlatformRegister& reg) override;
  void write(int block, std::size_t word, PlatformRegister& reg, std::uint32_t value) override;
  // The status flags change with the frame's events and the firmware's writes; a
  // read of them clears only an overrun whose clearing a data read armed.
  [[nodiscard]] bool readIsQuiet(int block, std::size_t word) const override;

 private:
  struct Attachment {
    SpiDevice* device = nullptr;
    Pin chipSelect{};
  };
  struct Frame {
    Pin chipSelect{};
    std::optional<std::size_t> open;  // index in the log of the open transaction
  };

  [[nodiscard]] SPI_TypeDef& regs() const { return regs_; }
  [[nodiscard]] bool enabledMaster() const;
  [[nodiscard]] Pin clockPin() const;
  [[nodiscard]] Pin misoPin() const;
  [[nodiscard]] Pin mosiPin() const;
  [[nodiscard]] bool pinsRouted();
  void addFrame(Pin chipSelect);
  void chipSelectChanged(Pin chipSelect, bool level);
  // Logs `entry` (its bytes left empty) with `mosi` and `miso` as its bytes, the
  // frames starting at `frameStarts`.
  void logTransaction(SpiTransaction entry, std::span<const std::uint8_t> mosi, std::span<const std::uint8_t> miso,
                      std::span<const SpiFrameStart> frameStarts = {});
  // What a transaction may change on the bus's side besides its log and the time:
  // compared from the select line's fall to its rise, to prove the world as it was.
  struct BusState {
    std::array<std::uint32_t, 4> registers;  // CR1, CR2, SR, DR as stored
    std::uint16_t received;
    std::uint16_t shiftedOut;
    bool lineBefore;
    bool receiveFull;
    bool overrun;
    bool overrunClearArmed;
    bool modeFault;
    bool reportedPins;
    std::uint64_t unframedFrames;
    friend bool operator==(const BusState&, const BusState&) = default;
  };
  [[nodiscard]] BusState busState() const;
  [[nodiscard]] bool transactionOpen() const;
  void openSpan(Pin chipSelect);
  void closeSpan();
  void startFrame(std::uint16_t data);
  void selectListeners();
  void finishFrame();
  void cutFrames(Pin chipSelect);
  [[nodiscard]] std::uint16_t sampledBy(const SpiDevice& device) const;
  void writeControl(std::uint32_t value);
  [[nodiscard]] std::uint32_t statusWord() const;
  // Keeps the stored status word current, for the firmware's direct reads of it:
  // after every change of the flags' state, and allowed while a read clears nothing.
  void publishStatus();
  __attribute__((noinline)) void allowStatusReads(bool allowed);  // seldom: kept out of the path above
  // What a frame's format and length follow: the control word and the clock words.
  struct FrameKey {
    std::uint32_t cr1;
    std::uint32_t rccCr;
    std::uint32_t rccCfgr;
    friend bool operator==(const FrameKey&, const FrameKey&) = default;
  };
  struct FrameSetup {
    FrameKey key;
    SpiFormat format;
    Nanos time;
  };
  [[nodiscard]] const FrameSetup& cachedFrame() const;
  [[nodiscard]] SpiFormat computeFormat() const;
  // Whether the clock and data-out pins are set to carry the bus, and the data-in
  // pin to take it: what the pins' set-up words and the remap give, as of the GPIO's
  // set-up version.
  struct Routing {
    std::uint64_t setupVersion;
    bool sends;
    bool receives;
  };
  [[nodiscard]] const Routing& cachedRouting() const;
  __attribute__((noinline)) void workOutRouting() const;  // seldom: kept out of the frame's path

  PeripheralContext chip_;
  Gpio& gpio_;
  int number_;
  SPI_TypeDef& regs_;
  ClockGate gate_;
  std::vector<Attachment> devices_;
  std::vector<Frame> frames_;
  std::deque<SpiTransaction> log_;
  std::uint64_t logged_ = 0;
  bool keepFrameStarts_ = false;
  std::uint64_t unframedFrames_ = 0;
  // The transaction the chip follows for a proof that it changed nothing.
  std::optional<Pin> spanSelect_;
  BusState spanStart_{};
  std::optional<std::uint16_t> waiting_;  // in the transmit buffer, behind the frame on the wire
  bool shifting_ = false;
  // The frame on the wire: what it carries, how, since when, and who takes it.
  std::uint16_t shiftedOut_ = 0;
  SpiFormat shiftFormat_;
  Nanos shiftStart_ = 0;
  std::uint32_t shiftStartFraction_ = 0;  // taken only while frame starts are kept
  bool lineBefore_ = false;               // the data line's level before its first bit
  bool reachesBus_ = false;
  // The devices that take the frame on the wire (indices in devices_) and the
  // transactions it goes into, as worked out at selection version selectionBuilt_.
  std::vector<std::size_t> listeners_;
  std::vector<SpiTransaction*> framing_;
  std::uint64_t selectionVersion_ = 1;
  std::uint64_t selectionBuilt_ = 0;
  mutable std::optional<FrameSetup> frameSetup_;
  mutable std::optional<Routing> routing_;
  std::uint16_t received_ = 0;
  bool receiveFull_ = false;
  bool overrun_ = false;
  bool overrunClearArmed_ = false;
  bool modeFault_ = false;
  bool reportedPins_ = false;
  bool statusDirect_ = false;  // as last told to the chip
  ScheduledEvent frameEnd_;
  Nanos stalledUntil_ = 0;
};

}  // namespace vchip
