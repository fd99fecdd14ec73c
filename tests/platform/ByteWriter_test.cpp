#include "platform/ByteWriter.h"

#include <gtest/gtest.h>

#include <array>

namespace plovdek {
namespace {

TEST(ByteWriter, FieldsInEachByteOrder) {
  std::array<uint8_t, 24> b{};
  ByteWriter w(b);
  w.Be16(0, 0x1234);
  w.Be32(2, 0x01020304);
  w.Le16(6, 0x1234);
  w.Le32(8, 0x01020304);
  w.Both16(12, 0x0102);
  w.Both32(16, 0x0A0B0C0D);
  const std::array<uint8_t, 24> expected = {0x12, 0x34, 1,    2,    3,    4,    0x34, 0x12,
                                            4,    3,    2,    1,    2,    1,    1,    2,
                                            0x0D, 0x0C, 0x0B, 0x0A, 0x0A, 0x0B, 0x0C, 0x0D};
  EXPECT_EQ(b, expected);
  ByteReader r(b);
  EXPECT_EQ(r.Be32(2), 0x01020304u);
  EXPECT_EQ(r.Le32(16), 0x0A0B0C0Du);
  EXPECT_EQ(r.Be32(20), 0x0A0B0C0Du);
  EXPECT_THROW(w.Be32(22, 0), std::out_of_range);
  EXPECT_THROW((void)r.Be16(23), std::out_of_range);
}

TEST(BitWriter, PresentationTimeStampLayout) {
  // PTS field of ISO/IEC 13818-1 2.4.3.7: '0010', PTS[32..30], marker,
  // PTS[29..15], marker, PTS[14..0], marker. 8003 gives 21 00 01 3E 87.
  std::array<uint8_t, 5> b{};
  BitWriter bits(b, 0);
  const uint64_t pts = 8003;
  bits.Put(4, 0b0010);
  bits.Put(3, pts >> 30);
  bits.Marker();
  bits.Put(15, (pts >> 15) & 0x7FFF);
  bits.Marker();
  bits.Put(15, pts & 0x7FFF);
  bits.Marker();
  EXPECT_EQ(b, (std::array<uint8_t, 5>{0x21, 0x00, 0x01, 0x3E, 0x87}));
  BitReader r(b, 0);
  EXPECT_EQ(r.Get(4), 2u);
  EXPECT_EQ(r.Get(3), 0u);
  r.Skip(1);
  EXPECT_EQ(r.Get(15), 0u);
  r.Skip(1);
  EXPECT_EQ(r.Get(15), 8003u);
}

TEST(ByteWriter, PaddedText) {
  std::array<uint8_t, 6> b{};
  ByteWriter(b).PaddedText(0, 6, "ABCDEFGH", ' ');
  EXPECT_EQ(b, (std::array<uint8_t, 6>{'A', 'B', 'C', 'D', 'E', 'F'}));
  ByteWriter(b).PaddedText(0, 6, "AB", ' ');
  EXPECT_EQ(b, (std::array<uint8_t, 6>{'A', 'B', ' ', ' ', ' ', ' '}));
}

}  // namespace
}  // namespace plovdek
