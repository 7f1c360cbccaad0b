// A HopeRF RFM69 module on a virtual chip's SPI bus, on a radio medium. It speaks
// the chip's SPI protocol (an address byte with bit 7 set for a write, then data
// bytes with the address counting up, except on the FIFO), holds the register
// file, runs the sequencer's modes with their start-up times, and sends and
// receives frames through its packet engine.
//
// It checks what the chip needs and reports misuse to the chip's diagnostics
// rather than working anyway: SPI mode 0, most significant bit first, 8-bit
// frames at 10 MHz or less; no access during a reset pulse or while the chip
// starts; reset pulses of 100 us or more; the +20 dBm boost off while receiving;
// only the features it models.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "devices/chip_names.h"
#include "devices/rfm69_fifo.h"
#include "devices/rfm69_receiver.h"
#include "devices/rfm69_registers.h"
#include "devices/rfm69_rf.h"
#include "devices/rfm69_transmitter.h"
#include "radio/radio_medium.h"
#include "vchip/chip.h"
#include "vchip/pin.h"
#include "vchip/spi.h"

namespace kit {

struct Rfm69Wiring {
  int bus = 1;
  Pin chipSelect{};
  std::optional<Pin> reset;  // none: the module's reset pin is left unconnected
};

// Faults of a broken module or its wiring, for showing what the firmware does then.
struct Rfm69Faults {
  bool dead = false;                // no answer on the bus: every byte reads 0, writes do nothing
  bool modeNeverReady = false;      // ModeReady never rises, whatever mode the sequencer reaches
  bool packetNeverSent = false;     // PacketSent never rises, though the frame goes out
  std::uint8_t irqFlags2Stuck = 0;  // these RegIrqFlags2 bits read set whatever the chip's state
  // The data-out line between the module and the chip:
  std::uint8_t misoFlipped = 0;  // these bits of every byte the module sends arrive inverted
  bool misoLate = false;         // every byte arrives a bit late: the one before's last bit first
};

// What the module did before the frames it sent, summed over its life: how often
// the signal strength was read in receive mode since the frame before. A sender
// that listens before it talks reads once when the channel is free at once, and
// again after each wait while it was busy.
struct Rfm69SendRecord {
  std::uint64_t frames = 0;                 // frames it began to send
  std::uint64_t afterReadings = 0;          // of those, sent after one or more readings
  std::uint64_t afterRepeatedReadings = 0;  // after two or more
  Nanos repeatedReadingsTime = 0;           // first reading to the frame, summed over the latter
  Nanos lastReadingToFrame = 0;             // last reading to the frame, summed over all with readings
};

class Rfm69Model final : public SpiDevice {
 public:
  // Powers up at the chip's current time; it can be used 10 ms later. The chip keeps
  // it on its bus, so it must outlive the chip's use of that bus.
  Rfm69Model(Chip& chip, RadioMedium& medium, std::string name, Rfm69Wiring wiring,
             rfm69::Variant variant = rfm69::Variant::Normal);
  ~Rfm69Model() override;
  Rfm69Model(const Rfm69Model&) = delete;
  Rfm69Model& operator=(const Rfm69Model&) = delete;
  Rfm69Model(Rfm69Model&&) = delete;
  Rfm69Model& operator=(Rfm69Model&&) = delete;

  [[nodiscard]] RadioId radio() const { return radio_; }
  [[nodiscard]] rfm69::Mode mode() const { return mode_; }

  void setFaults(const Rfm69Faults& faults) { faults_ = faults; }
  [[nodiscard]] const Rfm69SendRecord& sendRecord() const { return sendRecord_; }
  // What the packet engine leaves after taking a packet in receive mode, with any
  // contents: `fifo` in the FIFO (66 bytes at most, the rest overruns), PayloadReady,
  // CrcOk when `crcOk`, and `rssiValue` held in RegRssiValue. False outside receive mode.
  bool deliverPacket(std::span<const std::uint8_t> fifo, std::uint8_t rssiValue, bool crcOk);

  // The chip takes its data on the rising clock edge (SPI mode 0).
  [[nodiscard]] SpiEdge samplingEdge() const override { return SpiEdge::Rising; }
  void chipSelectChanged(bool selected, Nanos now) override;
  std::uint16_t exchange(std::uint16_t mosi, const SpiFormat& format, Nanos now) override;
  // After a transaction of plain register reads outside receive mode: until the
  // sequencer or the transmitter changes a flag.
  [[nodiscard]] std::optional<Nanos> answersHoldUntil(Nanos now) const override;
  [[nodiscard]] bool answersMayHold() const override { return true; }

 private:
  enum class Use : std::uint8_t { Transmit, Receive };

  // What the module answers to one frame, and the byte the chip gets for it
  // through the wiring faults.
  std::uint16_t answer(std::uint16_t mosi, const SpiFormat& format, Nanos now);
  std::uint8_t onTheWire(std::uint8_t reply);
  bool formatAccepted(const SpiFormat& format);
  bool accessible(Nanos now);
  void resetLineChanged(bool level);
  void resetChip(Nanos now);

  std::uint8_t readRegister(std::uint8_t address, Nanos now);
  [[nodiscard]] std::uint8_t peekRegister(std::uint8_t address, Nanos now) const;
  void writeRegister(std::uint8_t address, std::uint8_t value, Nanos now);
  void writeOpMode(std::uint8_t value, Nanos now);
  void enterMode(rfm69::Mode next, Nanos now);
  [[nodiscard]] std::uint8_t irqFlags1(Nanos now) const;
  [[nodiscard]] std::uint8_t irqFlags2(Nanos now) const;
  void fifoMayHaveEmptied(Nanos now);

  void catchUp(Nanos now);
  void scheduleTransmission(Nanos when);
  void tryTransmit(Nanos now);
  void noteFrameSent(Nanos now);
  void checkSupported(Use use);
  void reportOnce(const std::string& message);

  Chip& chip_;
  RadioMedium& medium_;
  std::string name_;
  Rfm69Wiring wiring_;
  rfm69::Variant variant_;
  RadioId radio_;
  rfm69::Registers regs_;
  rfm69::Fifo fifo_;
  rfm69::Receiver receiver_;
  rfm69::Transmitter transmitter_;
  rfm69::Mode mode_ = rfm69::Mode::Standby;
  Nanos modeReadyAt_ = 0;
  std::uint64_t modeChanges_ = 0;  // a scheduled start belongs to the mode entered before it
  Nanos accessibleFrom_ = 0;
  bool inReset_ = false;
  Nanos resetRaisedAt_ = 0;
  std::optional<int> resetWatch_;
  // The SPI transaction in progress.
  bool addressed_ = false;
  std::uint8_t address_ = 0;
  bool writing_ = false;
  bool wroteFifo_ = false;
  bool onlyReads_ = false;  // the transaction so far read registers whose values follow no time but the flags'
  Rfm69Faults faults_;
  Rfm69SendRecord sendRecord_;
  std::uint64_t readingsBeforeFrame_ = 0;  // RegRssiValue reads in receive mode since the last frame
  Nanos firstReadingAt_ = 0;
  Nanos lastReadingAt_ = 0;
  bool misoLastBit_ = false;  // the last bit sent, which a late line shows first
  std::set<std::string> reported_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // scheduled actions run only while it lives
};

}  // namespace kit
