// The model's packet engine against the chip family's published coding: the
// CRC-16 and PN9 whitening, and what a receiver recovers from a frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "devices/rfm69_link.h"
#include "devices/rfm69_packet.h"

namespace {

using kit::rfm69::DcFree;
using kit::rfm69::PacketFormat;
using ::testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The kit's frame: 3 preamble bytes, sync word 0x41 0x48, variable length up to 64, whitened, CRC.
PacketFormat kitFormat() {
  // In variable-length mode payloadLength is the longest length a receiver accepts, not the length
  // of a frame. Fields not set here, such as syncTolerance, keep their defaults.
  PacketFormat f;
  f.preambleBytes = 3;
  f.syncOn = true;
  f.syncWord = {0x41, 0x48};
  f.variableLength = true;
  f.payloadLength = 64;
  f.dcFree = DcFree::Whitening;
  f.crcOn = true;
  return f;
}

TEST(Rfm69PacketTest, CrcIsTheInvertedCcittCrcStartingAt0x1D0F) {
  EXPECT_EQ(kit::rfm69::crc16(bytesOf("123456789")), 0x1A33);  // 0xE5CC inverted
}

// Whitening XORs the sequence into the data in place, so eight zero bytes turn into the sequence
// itself.
TEST(Rfm69PacketTest, WhiteningIsThePn9SequenceSeededWithOnes) {
  Bytes zeros(8, 0x00);
  kit::rfm69::whiten(zeros);
  EXPECT_THAT(zeros, ElementsAre(0xFF, 0xE1, 0x1D, 0x9A, 0xED, 0x85, 0x33, 0x24));
}

TEST(Rfm69PacketTest, KitFrameIsEightBytesLongerThanItsPayloadAndDecodesBack) {
  // The first FIFO byte is the length and counts only what follows it. The eight extra bytes on
  // the air are three of preamble, two of sync word, this length byte and two of CRC, whereas the
  // encoder takes 1 + 6 = 7 bytes from the FIFO.
  const Bytes fifo = {6, 'G', 'R', 'O', 'U', 'N', 'D'};
  const kit::rfm69::EncodedFrame frame = kit::rfm69::encodeFrame(kitFormat(), fifo);
  ASSERT_EQ(frame.air.size(), 8U + 6U);
  EXPECT_THAT(Bytes(frame.air.begin(), frame.air.begin() + 5), ElementsAre(0xAA, 0xAA, 0xAA, 0x41, 0x48));
  EXPECT_EQ(frame.air.at(5), 6 ^ 0xFF) << "whitened from the length byte on";
  EXPECT_EQ(frame.payload, bytesOf("GROUND"));
  EXPECT_EQ(frame.fifoBytesUsed, 7U);

  const kit::rfm69::DecodedFrame decoded = kit::rfm69::decodeFrame(kitFormat(), frame.air);
  EXPECT_TRUE(decoded.synced);
  // The sync word starts right behind the three preamble bytes. What the decoder hands back
  // includes the length byte but not the CRC, exactly as it was put into the sender's FIFO.
  EXPECT_EQ(decoded.syncIndex, 3U);
  EXPECT_TRUE(decoded.accepted);
  EXPECT_TRUE(decoded.crcOk);
  EXPECT_EQ(decoded.fifoBytes, fifo);
}

// The stand-in radios' table, read back through the register file's own decoding.
TEST(Rfm69PacketTest, KitLinkTableSetsTheKitsCarrierRatesAndFrame) {
  kit::rfm69::Registers regs;
  for (const auto& entry : kit::rfm69::kLinkRegisters) {
    regs.set(entry[0], entry[1]);
  }
  EXPECT_DOUBLE_EQ(regs.carrierHz(), 434e6);
  EXPECT_DOUBLE_EQ(regs.bitRate(), 10'000.0);
  // 20 kHz / 61.035 Hz is 327.68, so the nearest setting is 328 steps or 20 019.5 Hz. The carrier
  // and bit rate can be set exactly and are compared without such a margin.
  EXPECT_NEAR(regs.deviationHz(), 20e3, 30.0);  // the nearest of the 61 Hz steps
  EXPECT_DOUBLE_EQ(regs.rxBandwidthHz(), 25e3);
  EXPECT_EQ(regs.modulation(), kit::Modulation::Fsk);
  const PacketFormat format = regs.packetFormat();
  const PacketFormat kit = kitFormat();
  EXPECT_EQ(format.preambleBytes, kit.preambleBytes);
  EXPECT_TRUE(format.syncOn);
  EXPECT_EQ(format.syncWord, kit.syncWord);
  EXPECT_EQ(format.syncTolerance, 0U);
  EXPECT_TRUE(format.variableLength);
  EXPECT_EQ(format.payloadLength, kit.payloadLength);
  EXPECT_EQ(format.dcFree, DcFree::Whitening);
  EXPECT_TRUE(format.crcOn);
  EXPECT_FALSE(format.crcAutoClearOff);
  EXPECT_EQ(format.addressFiltering, 0U);
}

TEST(Rfm69PacketTest, ReceiverFindsNoPacketWithoutASyncWordAfterEnoughPreamble) {
  const Bytes air = kit::rfm69::encodeFrame(kitFormat(), Bytes{1, 'x'}).air;
  PacketFormat otherSync = kitFormat();
  // 0x48 and 0x49 differ in a single bit, so this receiver rejects the frame with no tolerance and
  // finds it with a tolerance of one.
  otherSync.syncWord = {0x41, 0x49};
  EXPECT_FALSE(kit::rfm69::decodeFrame(otherSync, air).synced);
  otherSync.syncTolerance = 1;
  EXPECT_TRUE(kit::rfm69::decodeFrame(otherSync, air).synced) << "one bit error tolerated";

  // Two of the three preamble bytes are cut off while the sync word stays whole, so only the short
  // preamble can be the cause.
  const Bytes shortPreamble(air.begin() + 2, air.end());
  EXPECT_FALSE(kit::rfm69::decodeFrame(kitFormat(), shortPreamble).synced) << "one preamble byte is too little";
}

TEST(Rfm69PacketTest, ReceiverDropsALengthAboveItsLimitAndMarksABadCrc) {
  Bytes air = kit::rfm69::encodeFrame(kitFormat(), Bytes{6, 'G', 'R', 'O', 'U', 'N', 'D'}).air;
  PacketFormat limited = kitFormat();
  limited.payloadLength = 5;
  EXPECT_FALSE(kit::rfm69::decodeFrame(limited, air).accepted);

  // Index 8 is the 'O': five bytes of preamble and sync word, the length, 'G' and 'R' come before
  // it. Whitening is an XOR, so one bit flipped on the air flips one bit of the payload. The
  // length is untouched, so the frame is still accepted and only crcOk tells of the damage.
  air.at(8) ^= 0x04;  // one payload bit
  const kit::rfm69::DecodedFrame decoded = kit::rfm69::decodeFrame(kitFormat(), air);
  EXPECT_TRUE(decoded.accepted);
  EXPECT_FALSE(decoded.crcOk);
}

// The length byte promises four bytes but only two follow. The frame keeps the promised size of 12
// bytes, with zeros in place of the missing ones, and the shortage is reported through underrun.
TEST(Rfm69PacketTest, TransmitterSendsZerosWhenTheFifoRunsOut) {
  const kit::rfm69::EncodedFrame frame = kit::rfm69::encodeFrame(kitFormat(), Bytes{4, 'a', 'b'});
  EXPECT_TRUE(frame.underrun);
  EXPECT_EQ(frame.payload, (Bytes{'a', 'b', 0, 0}));
  EXPECT_EQ(frame.air.size(), 8U + 4U);
}

}  // namespace
