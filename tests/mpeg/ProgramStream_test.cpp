#include "mpeg/ProgramStream.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "support/TestSupport.h"

namespace plovdek::ps {
namespace {

using Bytes = std::vector<uint8_t>;

using test::Slice;

TEST(ProgramStream, TimeStampsWriteAndReadBack) {
  struct Case {
    uint8_t prefix;
    uint64_t ticks;
    Bytes bytes;
  };
  const Case cases[] = {
      {kPtsPrefixWithDts, 8003, {0x31, 0x00, 0x01, 0x3E, 0x87}},
      {kDtsPrefix, 5000, {0x11, 0x00, 0x01, 0x27, 0x11}},
      {kPtsPrefixWithDts, 53048, {0x31, 0x00, 0x03, 0x9E, 0x71}},
      // Bits 32 to 30 are written and read, not dropped.
      {kPtsOnlyPrefix, (uint64_t{1} << 32) + 5, {0x29, 0x00, 0x01, 0x00, 0x0B}},
      {kPtsOnlyPrefix, (uint64_t{1} << 30) | 1, {0x23, 0x00, 0x01, 0x00, 0x03}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 7> field{};
    WriteTimeStamp(field, 1, c.prefix, c.ticks);
    EXPECT_EQ(Slice(field, 1, 5), c.bytes) << c.ticks;
    EXPECT_EQ(ReadTimeStamp(field, 1), c.ticks);
  }
  std::array<uint8_t, 5> field{};
  EXPECT_THROW(WriteTimeStamp(field, 0, kDtsPrefix, uint64_t{1} << 33), std::out_of_range);
}

TEST(ProgramStream, ClockReferencesOnTheSchedule) {
  struct Case {
    uint64_t timeBase, step;
    ClockReference clock;
    Bytes bytes;
  };
  const Case cases[] = {
      {0, 0, {0, 0}, {0x44, 0x00, 0x04, 0x00, 0x04, 0x01}},
      // 146.2857... ticks: base 146, extension 85.
      {0, 1, {146, 85}, {0x44, 0x00, 0x04, 0x04, 0x94, 0xAB}},
      // The second VOBU of a title at 15 pictures: T = 45045, six slots on.
      {45045, 6, {45922, 214}, {}},
      // Seven slots make exactly 1024 ticks.
      {1000, 7, {2024, 0}, {}},
  };
  for (const Case& c : cases) {
    const ClockReference clock = ScheduledClock(c.timeBase, c.step);
    EXPECT_EQ(clock, c.clock) << c.timeBase << "+" << c.step;
    std::array<uint8_t, kPackSize> pack{};
    WritePackHeader(pack, clock);
    EXPECT_TRUE(IsPackHeader(pack));
    EXPECT_EQ(ReadClockReference(pack), clock);
    EXPECT_EQ(Slice(pack, 10, 4), (Bytes{0x01, 0x89, 0xC3, 0xF8}));
    if (!c.bytes.empty()) {
      EXPECT_EQ(Slice(pack, 4, 6), c.bytes);
    }
  }
  // A time in sevenths of a tick: the same clock as the schedule's slots.
  EXPECT_EQ(ClockAtSevenths(7 * 45045 + 6 * 1024), ScheduledClock(45045, 6));
  EXPECT_EQ(ClockAtSevenths(7 * 1024), (ClockReference{1024, 0}));
  EXPECT_EQ(ClockAtSevenths(1), (ClockReference{0, 42}));
  // The table of a pack header without a clock holds what the bit fields say.
  EXPECT_TRUE(IsPackHeader(kPackHeaderNoClock));
  EXPECT_EQ(ReadClockReference(kPackHeaderNoClock), (ClockReference{0, 0}));
  // A full 33-bit clock survives.
  std::array<uint8_t, kPackSize> pack{};
  WriteClockReference(pack, {(uint64_t{1} << 33) - 1, 299});
  EXPECT_EQ(ReadClockReference(pack), (ClockReference{(uint64_t{1} << 33) - 1, 299}));
}

TEST(ProgramStream, PaddingFillsThePackOrRefusesTooLittleRoom) {
  std::array<uint8_t, kPackSize> pack{};
  WritePadding(pack, kPackSize - 200);
  EXPECT_EQ(ReadPaddingLength(pack, kPackSize - 200), 194);
  EXPECT_EQ(Slice(pack, kPackSize - 200, 6), (Bytes{0x00, 0x00, 0x01, 0xBE, 0x00, 0xC2}));
  EXPECT_EQ(pack[kPackSize - 194], 0xFF);
  EXPECT_EQ(pack[kPackSize - 1], 0xFF);
  EXPECT_EQ(ReadPaddingLength(pack, 0), -1);
  WritePadding(pack, kPackSize - 7);
  EXPECT_EQ(ReadPaddingLength(pack, kPackSize - 7), 1);
  WritePadding(pack, kPackSize);  // nothing left: nothing written
  for (size_t left = 1; left <= kPaddingHeaderSize; ++left)
    EXPECT_THROW(WritePadding(pack, kPackSize - left), std::out_of_range) << left;
  // The audio packs end in an empty padding packet where only its header fits.
  WritePadding(pack, kPackSize - kPaddingHeaderSize, true);
  EXPECT_EQ(ReadPaddingLength(pack, kPackSize - kPaddingHeaderSize), 0);
  EXPECT_THROW(WritePadding(pack, kPackSize - 5, true), std::out_of_range);
}

}  // namespace
}  // namespace plovdek::ps
