#include "mpeg/SubpictureUnit.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "mpeg/SubpictureCases.h"

namespace plovdek::spu {
namespace {

using Bytes = std::vector<uint8_t>;
using test::BitmapCase;
using test::BitmapCases;
using test::Filled;
using test::PictureOf;

class SubpictureRoundTrip : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(SubpictureRoundTrip, ReadsBackWhatWasWritten) {
  Picture picture = PictureOf(GetParam());
  picture.startDelay = 4 * kDelayUnit;
  picture.stopDelay = 90000;
  const Bytes unit = WriteUnit(picture);
  EXPECT_EQ(unit.size(), UnitSize(picture));

  const ReadResult read = ReadUnit(unit);
  ASSERT_TRUE(read.faults.empty()) << FaultText(read.faults.front());
  EXPECT_EQ(read.size, unit.size());
  EXPECT_EQ(read.bitmap, picture.bitmap);
  const Bitmap& b = picture.bitmap;
  EXPECT_EQ(read.area,
            (Area{picture.x, picture.x + b.width - 1, picture.y, picture.y + b.height - 1}));
  EXPECT_EQ(read.colors, picture.colors);
  EXPECT_EQ(read.contrasts, picture.contrasts);
  EXPECT_TRUE(read.started && read.stopped && !read.forced);
  EXPECT_EQ(read.startDelay, picture.startDelay);
  EXPECT_EQ(read.stopDelay, 88 * kDelayUnit);  // 90000 / 1024 = 87.9
  ASSERT_EQ(read.sequences.size(), 2u);
  EXPECT_EQ(read.sequences[1].next, read.sequences[1].offset);
  EXPECT_EQ(read.topField, kPixelData);
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, SubpictureRoundTrip, ::testing::ValuesIn(BitmapCases()),
                         [](const auto& info) { return info.param.name; });

// A 4 x 3 bitmap at (10, 20), coded by hand:
//   line 0  1 1 1 1   run 4 of 1: 0x11
//   line 1  0 2 2 3   runs 1 of 0, 2 of 2, 1 of 3: nibbles 4 A 7, padded: 0x4A 0x70
//   line 2  3 3 3 0   runs 3 of 3, 1 of 0: 0xF4
Picture SmallPicture() {
  Picture picture;
  picture.bitmap = {4, 3, {1, 1, 1, 1, 0, 2, 2, 3, 3, 3, 3, 0}};
  picture.x = 10;
  picture.y = 20;
  picture.colors = {0x0, 0xF, 0x8, 0x3};
  picture.contrasts = {0x0, 0xF, 0x9, 0x4};
  picture.startDelay = 2 * kDelayUnit;
  picture.stopDelay = 90000;  // 87.9 steps: 88
  return picture;
}

const Bytes kSmallUnit = {
    0x00, 0x26, 0x00, 0x08,        // SPDSZ 38, SP_DCSQTA 8
    0x11, 0xF4,                    // top field: lines 0 and 2
    0x4A, 0x70,                    // bottom field: line 1
    0x00, 0x02, 0x00, 0x20,        // SP_DCSQ_STM 2, next at 32
    0x01,                          // STA_DSP
    0x03, 0x38, 0xF0,              // SET_COLOR e2 3, e1 8, p F, b 0
    0x04, 0x49, 0xF0,              // SET_CONTR e2 4, e1 9, p F, b 0
    0x05, 0x00, 0xA0, 0x0D, 0x01,  // SET_DAREA x 10 to 13,
    0x40, 0x16,                    //   y 20 to 22
    0x06, 0x00, 0x04, 0x00, 0x06,  // SET_DSPXA top 4, bottom 6
    0xFF,                          // CMD_END
    0x00, 0x58, 0x00, 0x20,        // SP_DCSQ_STM 88, next: itself
    0x02, 0xFF,                    // STP_DSP, CMD_END
};

TEST(SubpictureUnit, WritesTheBytesOfASmallUnit) {
  EXPECT_EQ(WriteUnit(SmallPicture()), kSmallUnit);
  Picture forced = SmallPicture();
  forced.forced = true;
  Bytes expected = kSmallUnit;
  expected[12] = FSTA_DSP;
  EXPECT_EQ(WriteUnit(forced), expected);
  const ReadResult read = ReadUnit(expected);
  EXPECT_TRUE(read.faults.empty());
  EXPECT_TRUE(read.started && read.forced);
}

// The shortest code that holds each run: one line of the run and one other
// pixel, so the unit is the header, the line and the two sequences.
TEST(SubpictureUnit, CodesEachRunInTheShortestCode) {
  struct Case {
    unsigned run;
    size_t lineBytes;
  };
  const Case cases[] = {{3, 1},  {4, 2},   {15, 2},  {16, 2},  {63, 2},
                        {64, 3}, {255, 3}, {256, 3}, {510, 5}, {511, 5}};
  for (const Case& c : cases) {
    Picture picture = PictureOf({"", Filled(c.run + 1, 1, kPattern)});
    picture.bitmap.pixels[c.run] = kEmphasis2;
    EXPECT_EQ(UnitSize(picture), kHeaderSize + c.lineBytes + 30) << c.run;
  }
  // A run to the line's end longer than 63 takes the four nibbles of "to end of line".
  for (unsigned width : {63u, 64u, 255u, 256u, 720u}) {
    const Picture picture = PictureOf({"", Filled(width, 1, kPattern)});
    const Bytes unit = WriteUnit(picture);
    EXPECT_EQ(unit.size(), kHeaderSize + 2 + 30) << width;
    const Bytes line = width == 63 ? Bytes{0x0F, 0xD0} : Bytes{0x00, 0x01};
    EXPECT_EQ(Bytes(unit.begin() + 4, unit.begin() + 6), line) << width;
  }
}

TEST(SubpictureUnit, RefusesAUnitOverTheLimitNamingItsSize) {
  const Picture picture = PictureOf({"", test::Noise(500, 300, 1, 7)});
  const size_t size = UnitSize(picture);
  ASSERT_GT(size, kMaxUnitSize);
  try {
    WriteUnit(picture);
    FAIL() << "no refusal";
  } catch (const CUnitTooLarge& e) {
    EXPECT_EQ(e.size(), size);
    EXPECT_NE(std::string(e.what()).find(std::to_string(size)), std::string::npos) << e.what();
  }
}

TEST(SubpictureUnit, RefusesPicturesNoUnitCarries) {
  const std::vector<std::function<void(Picture&)>> faults = {
      [](Picture& p) { p.bitmap = {}; },
      [](Picture& p) { p.bitmap.pixels.pop_back(); },
      [](Picture& p) { p.bitmap.pixels[3] = 4; },
      [](Picture& p) { p.x = 717; },
      [](Picture& p) { p.y = 574; },
      [](Picture& p) { p.bitmap = Filled(721, 1, kPattern), p.x = 0; },
      [](Picture& p) { p.colors[kEmphasis2] = 16; },
      [](Picture& p) { p.contrasts[kBackground] = 16; },
      [](Picture& p) { p.stopDelay = p.startDelay; },
      [](Picture& p) { p.startDelay = 90000, p.stopDelay = 9000; },
      [](Picture& p) { p.stopDelay = kMaxDelayTicks + 1; },
  };
  for (size_t i = 0; i < faults.size(); ++i) {
    Picture picture = SmallPicture();
    faults[i](picture);
    EXPECT_THROW(WriteUnit(picture), CPictureInvalid) << i;
    EXPECT_THROW(UnitSize(picture), CPictureInvalid) << i;
  }
  Picture longest = SmallPicture();
  longest.stopDelay = kMaxDelayTicks;
  EXPECT_EQ(ReadUnit(WriteUnit(longest)).sequences.at(1).delay, 0xFFFF);
}

// Each case spoils the small unit in one way; the reader reports it.
TEST(SubpictureUnit, ReportsEachFault) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
    UnitFault fault;
  };
  const std::vector<Case> cases = {
      {"header cut", [](Bytes& u) { u.resize(3); }, UnitFault::kCut},
      {"unit cut", [](Bytes& u) { u.resize(30); }, UnitFault::kCut},
      {"over the limit", [](Bytes& u) { u[0] = 0xD0, u[1] = 0x00, u.resize(0xD000); },
       UnitFault::kTooLarge},
      {"table in the header", [](Bytes& u) { u[3] = 0x02; }, UnitFault::kTableOutside},
      {"table past the unit", [](Bytes& u) { u[2] = 0x40; }, UnitFault::kTableOutside},
      {"next past the unit", [](Bytes& u) { u[10] = 0x10; }, UnitFault::kSequenceOutside},
      {"next leads back", [](Bytes& u) { u[11] = 0x04; }, UnitFault::kSequenceLoop},
      {"last leads back", [](Bytes& u) { u[35] = 0x08; }, UnitFault::kSequenceLoop},
      {"unknown command", [](Bytes& u) { u[13] = 0x09; }, UnitFault::kUnknownCommand},
      {"no CMD_END", [](Bytes& u) { u[37] = STP_DSP; }, UnitFault::kCommandCut},
      {"command cut", [](Bytes& u) { u[37] = SET_DAREA; }, UnitFault::kCommandCut},
      {"CHG_COLCON past the unit", [](Bytes& u) { u[37] = CHG_COLCON; }, UnitFault::kCommandCut},
      {"delay order", [](Bytes& u) { u[8] = 0x01; }, UnitFault::kDelayOrder},
      {"no start", [](Bytes& u) { u[12] = 0x02; }, UnitFault::kNoStart},
      {"stop first", [](Bytes& u) { u[12] = 0x02; }, UnitFault::kStopBeforeStart},
      {"no colours", [](Bytes& u) { u[13] = CMD_END; }, UnitFault::kNoColors},
      {"area inverted", [](Bytes& u) { u[22] = 0x09; }, UnitFault::kAreaInverted},
      {"area off screen", [](Bytes& u) { u[24] = 0x42, u[25] = 0x40; }, UnitFault::kAreaOffScreen},
      {"top field in the header", [](Bytes& u) { u[28] = 0x02; }, UnitFault::kFieldOutside},
      {"bottom field past the data", [](Bytes& u) { u[30] = 0x09; }, UnitFault::kFieldOutside},
      {"bottom field at the table", [](Bytes& u) { u[30] = 0x08; }, UnitFault::kRunPastData},
      {"run past the line", [](Bytes& u) { u[4] = 0x15; }, UnitFault::kRunPastLine},
  };
  for (const Case& c : cases) {
    Bytes unit = kSmallUnit;
    c.spoil(unit);
    const ReadResult read = ReadUnit(unit);
    EXPECT_TRUE(read.HasFault(c.fault)) << c.what;
  }
}

TEST(SubpictureUnit, ReadsOverChangesAndDecodesTheRest) {
  // A CHG_COLCON of 6 bytes (its size field counts itself) before CMD_END.
  Bytes unit = kSmallUnit;
  const Bytes change = {CHG_COLCON, 0x00, 0x06, 0x0F, 0xFF, 0xFF, 0xFF};
  unit.insert(unit.begin() + 31, change.begin(), change.end());
  unit[1] += change.size();
  unit[11] += change.size();
  unit[35 + change.size()] += change.size();  // the last sequence names itself
  const ReadResult read = ReadUnit(unit);
  EXPECT_TRUE(read.faults.empty()) << FaultText(read.faults.front());
  EXPECT_TRUE(read.sequences.at(0).changesColorContrast);
  EXPECT_EQ(read.bitmap, SmallPicture().bitmap);
}

// Whatever is cut off or overwritten, the reader reports and returns.
TEST(SubpictureUnit, ReadsEveryCutAndEveryByteSpoiled) {
  const Bytes whole = WriteUnit(PictureOf({"", test::Noise(30, 9, 6, 8), 5, 5}));
  for (size_t size = 0; size < whole.size(); ++size) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(size));
    EXPECT_FALSE(ReadUnit(cut).faults.empty()) << size;
  }
  for (size_t at = 0; at < whole.size(); ++at)
    for (unsigned value : {0x00u, 0x01u, 0x7Fu, 0xFFu}) {
      Bytes spoiled = whole;
      spoiled[at] = static_cast<uint8_t>(value);
      ReadUnit(spoiled);
    }
}

}  // namespace
}  // namespace plovdek::spu
