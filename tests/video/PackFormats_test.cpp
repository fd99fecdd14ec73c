#include "video/PackFormats.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/TestSupport.h"

namespace plovdek::vob {
namespace {

using Bytes = std::vector<uint8_t>;

using test::Slice;

TEST(PackFormats, VideoPacketHeadersInEveryForm) {
  struct Case {
    VideoPacket packet;
    Bytes header;  // bytes 14 to the payload
  };
  VideoPacket title{VideoPacketForm::kTitleStart, 8003, 5000, 2012, 0};
  VideoPacket later{VideoPacketForm::kSequenceStart, 53048, 50045, 100, 3};
  VideoPacket plain{VideoPacketForm::kContinuation, 0, 0, 2025, 0};
  const Case cases[] = {
      {title, {0x00, 0x00, 0x01, 0xE0, 0x07, 0xEC, 0x81, 0xC1, 0x0D, 0x31, 0x00,
               0x01, 0x3E, 0x87, 0x11, 0x00, 0x01, 0x27, 0x11, 0x1E, 0x60, 0xE8}},
      // Three stuffing bytes follow the time stamps and count in both lengths.
      {later, {0x00, 0x00, 0x01, 0xE0, 0x00, 0x74, 0x81, 0xC0, 0x0D, 0x31, 0x00,
               0x03, 0x9E, 0x71, 0x11, 0x00, 0x03, 0x86, 0xFB, 0xFF, 0xFF, 0xFF}},
      {plain, {0x00, 0x00, 0x01, 0xE0, 0x07, 0xEC, 0x81, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, kPackSize> pack{};
    const size_t payload = WriteVideoPacketHeader(pack, c.packet);
    EXPECT_EQ(payload, 14 + c.header.size());
    EXPECT_EQ(Slice(pack, 14, c.header.size()), c.header);
    const VideoPacket read = ReadVideoPacketHeader(pack);
    EXPECT_EQ(read.form, c.packet.form);
    EXPECT_EQ(read.payloadLength, c.packet.payloadLength);
    EXPECT_EQ(read.stuffing, c.packet.stuffing);
    EXPECT_EQ(VideoPayloadOffset(read), payload);
    if (c.packet.form != VideoPacketForm::kContinuation) {
      EXPECT_EQ(read.pts, c.packet.pts);
      EXPECT_EQ(read.dts, c.packet.dts);
    }
  }
  EXPECT_EQ(VideoPayloadCapacity(VideoPacketForm::kTitleStart), 2012u);
  EXPECT_EQ(VideoPayloadCapacity(VideoPacketForm::kSequenceStart), 2015u);
  EXPECT_EQ(VideoPayloadCapacity(VideoPacketForm::kContinuation), 2025u);
  std::array<uint8_t, kPackSize> pack{};
  plain.payloadLength = 2026;
  EXPECT_THROW(WriteVideoPacketHeader(pack, plain), std::out_of_range);
}

TEST(PackFormats, CellElapsedTime) {
  struct Case {
    uint64_t pictures;
    uint8_t frameRateCode;
    uint32_t value;
  };
  const Case cases[] = {
      {0, 4, 0x000000C0},
      {15, 4, 0x000000D5},
      {30, 4, 0x000001C0},
      {29, 4, 0x000000E9},
      {30 * 3661 + 7, 4, 0x010101C7},
      {24, 3, 0x00000064},
      {25 * 59 + 12, 3, 0x00005952},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CellElapsedTime(c.pictures, c.frameRateCode), c.value) << c.pictures;
    EXPECT_EQ(CellElapsedPictures(c.value), c.pictures);
  }
}

TEST(PackFormats, SearchEntries) {
  constexpr uint32_t kEnd = 0x3FFFFFFF;
  // One VOBU: nothing on either side.
  const std::vector<uint32_t> one = {0};
  SearchEntries e = ComputeSearchEntries(one, 0);
  EXPECT_EQ(e[0], 0xBFFFFFFFu);
  for (size_t i = 1; i <= 40; ++i) EXPECT_EQ(e[i], kEnd) << i;
  EXPECT_EQ(e[41], 0xBFFFFFFFu);

  // Three VOBUs at LBN 0, 56, 113.
  const std::vector<uint32_t> three = {0, 56, 113};
  e = ComputeSearchEntries(three, 0);
  EXPECT_EQ(e[0], 0x80000038u);
  EXPECT_EQ(e[18], 0x80000071u);  // forward 2
  EXPECT_EQ(e[19], 0x80000038u);  // forward 1
  EXPECT_EQ(e[20], 0x80000038u);
  for (size_t i = 1; i <= 17; ++i) EXPECT_EQ(e[i], kEnd) << i;
  for (size_t i = 21; i <= 40; ++i) EXPECT_EQ(e[i], kEnd) << i;
  EXPECT_EQ(e[41], 0xBFFFFFFFu);

  e = ComputeSearchEntries(three, 1);
  EXPECT_EQ(e[0], 0x80000039u);
  EXPECT_EQ(e[19], 0x80000039u);
  EXPECT_EQ(e[20], 0x80000039u);
  EXPECT_EQ(e[18], kEnd);
  EXPECT_EQ(e[21], 0x80000038u);
  EXPECT_EQ(e[22], 0x80000038u);
  EXPECT_EQ(e[23], kEnd);
  EXPECT_EQ(e[41], 0x80000038u);

  e = ComputeSearchEntries(three, 2);
  EXPECT_EQ(e[0], 0xBFFFFFFFu);
  EXPECT_EQ(e[20], kEnd);
  EXPECT_EQ(e[22], 0x80000039u);  // backward 1
  EXPECT_EQ(e[23], 0x80000071u);  // backward 2

  // The coarse steps: 7FFFFFFF where the step overshoots but the next
  // smaller one lands, C0000000 + distance where it lands.
  std::vector<uint32_t> many(130);
  for (size_t j = 0; j < many.size(); ++j) many[j] = static_cast<uint32_t>(10 * j);
  e = ComputeSearchEntries(many, 0);
  EXPECT_EQ(e[1], 0x7FFFFFFFu);         // 240 past the end, 120 lands
  EXPECT_EQ(e[2], 0xC0000000u + 1200);  // 120
  EXPECT_EQ(e[3], 0xC0000000u + 600);   // 60
  EXPECT_EQ(e[4], 0xC0000000u + 200);   // 20
  EXPECT_EQ(e[5], 0x80000000u + 150);   // 15
  e = ComputeSearchEntries(many, 125);
  EXPECT_EQ(e[37], 0xC0000000u + 200);   // back 20
  EXPECT_EQ(e[38], 0xC0000000u + 600);   // back 60
  EXPECT_EQ(e[39], 0xC0000000u + 1200);  // back 120
  EXPECT_EQ(e[40], 0x7FFFFFFFu);         // back 240 overshoots, 120 lands
  EXPECT_EQ(e[36], 0x80000000u + 150);   // back 15
  EXPECT_EQ(e[4], kEnd);                 // forward 20 and 15 overshoot
  // Backward, a coarse step that lands on VOBU 0 is taken.
  e = ComputeSearchEntries(many, 20);
  EXPECT_EQ(e[36], 0x80000000u + 150);  // back 15
  EXPECT_EQ(e[37], 0xC0000000u + 200);  // back 20 reaches VOBU 0
  EXPECT_EQ(e[38], 0x7FFFFFFFu);        // back 60 overshoots, 20 lands
  e = ComputeSearchEntries(many, 19);
  EXPECT_EQ(e[37], 0x7FFFFFFFu);  // back 20 overshoots, 15 lands
  e = ComputeSearchEntries(many, 14);
  EXPECT_EQ(e[37], kEnd);
  e = ComputeSearchEntries(many, 60);
  EXPECT_EQ(e[38], 0xC0000000u + 600);  // back 60 reaches VOBU 0
}

TEST(PackFormats, NavigationPackWritesAndReadsBack) {
  NavigationData d;
  d.lbn = 56;
  d.vobuStartPtm = 53048;
  d.vobuEndPtm = 98093;
  d.sequenceEndPtm = 98093;
  d.cellElapsedTime = 0xD5;
  d.scr = 45045;
  d.vobuEndAddress = 56;
  d.referenceEndAddress = {3, 9, 14};
  d.vobVideoStartPtm = 8003;
  d.vobVideoEndPtm = 98093;
  d.search = ComputeSearchEntries(std::vector<uint32_t>{0, 56, 113}, 1);
  d.audioSync[0] = 6;
  std::array<uint8_t, kPackSize> pack{};
  WriteNavigationPack(pack, {45045, 0}, d);
  EXPECT_TRUE(IsNavigationPack(pack));
  EXPECT_EQ(ReadNavigationPack(pack), d);
  EXPECT_EQ(ReadClockReference(pack), (ClockReference{45045, 0}));
  EXPECT_EQ(Slice(pack, 14, 24), Bytes(kSystemHeader.begin(), kSystemHeader.end()));
  EXPECT_EQ(Slice(pack, 38, 7), (Bytes{0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4, 0x00}));
  EXPECT_EQ(Slice(pack, 1024, 7), (Bytes{0x00, 0x00, 0x01, 0xBF, 0x03, 0xFA, 0x01}));
  // Field positions as the readers of the title VOB use them.
  EXPECT_EQ(Slice(pack, 45 + 0x0C, 4), (Bytes{0x00, 0x00, 0xCF, 0x38}));
  EXPECT_EQ(Slice(pack, 1031 + 0x2C, 4), (Bytes{0x00, 0x00, 0x1F, 0x43}));
  EXPECT_EQ(Slice(pack, 1031 + 0x192, 2), (Bytes{0x00, 0x06}));
  // A_SYNCA keeps bit 15, the backward direction.
  d.audioSync[0] = 0x8007;
  WriteNavigationPack(pack, {45045, 0}, d);
  EXPECT_EQ(ReadNavigationPack(pack).audioSync[0], 0x8007);  // 7 packs back

  WriteVobTimes(pack, 1, 2);
  SearchEntries entries{};
  entries[41] = 0x12345678;
  WriteSearchEntries(pack, entries);
  const NavigationData changed = ReadNavigationPack(pack);
  EXPECT_EQ(changed.vobVideoStartPtm, 1u);
  EXPECT_EQ(changed.vobVideoEndPtm, 2u);
  EXPECT_EQ(changed.search, entries);
  EXPECT_EQ(changed.lbn, 56u);

  pack[1030] = 0x02;
  EXPECT_FALSE(IsNavigationPack(pack));
  EXPECT_THROW(ReadNavigationPack(pack), std::runtime_error);
}

}  // namespace
}  // namespace plovdek::vob
