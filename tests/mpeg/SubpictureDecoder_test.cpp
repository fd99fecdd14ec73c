// Our units through a player's decoder: libavcodec's DVD subtitle decoder
// must see the same bitmap, area, colours and display times. Built when
// libavcodec is installed (linked into these tests only); skipped otherwise.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mpeg/SubpictureCases.h"
#include "mpeg/SubpictureUnit.h"

#ifdef PLOVDEK_HAVE_LIBAVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}
#endif

namespace plovdek::spu {
namespace {

using test::BitmapCase;

// The program chain's CLUT the decoder is given: 16 distinct RGB colours.
constexpr std::array<uint32_t, 16> kClut = {
    0x000000, 0xFFFFFF, 0x808080, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF,
    0xFF00FF, 0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x123456, 0x654321};

#ifdef PLOVDEK_HAVE_LIBAVCODEC

std::string PaletteOption() {
  std::string palette;
  for (uint32_t rgb : kClut) {
    char entry[8];
    std::snprintf(entry, sizeof entry, "%06x", rgb);
    palette += (palette.empty() ? "" : ",") + std::string(entry);
  }
  return palette;
}

// What the decoder made of one unit.
struct Decoded {
  bool got = false;
  unsigned rects = 0;
  int x = 0, y = 0, width = 0, height = 0;
  Bitmap bitmap;
  std::array<uint32_t, kRoles> argb{};
  uint32_t startMs = 0, endMs = 0;
  int flags = 0;
};

Decoded Decode(const std::vector<uint8_t>& unit) {
  Decoded out;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
  if (!codec) return out;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "palette", PaletteOption().c_str(), 0);
  const bool opened = avcodec_open2(context, codec, &options) == 0;
  av_dict_free(&options);
  AVPacket* packet = av_packet_alloc();
  if (opened && av_new_packet(packet, static_cast<int>(unit.size())) == 0) {
    std::memcpy(packet->data, unit.data(), unit.size());
    AVSubtitle subtitle{};
    int got = 0;
    if (avcodec_decode_subtitle2(context, &subtitle, &got, packet) >= 0 && got) {
      out.got = true;
      out.rects = subtitle.num_rects;
      out.startMs = subtitle.start_display_time;
      out.endMs = subtitle.end_display_time;
      if (subtitle.num_rects > 0) {
        const AVSubtitleRect& rect = *subtitle.rects[0];
        out.x = rect.x, out.y = rect.y, out.width = rect.w, out.height = rect.h;
        out.flags = rect.flags;
        out.bitmap = {static_cast<unsigned>(rect.w), static_cast<unsigned>(rect.h), {}};
        for (int line = 0; line < rect.h; ++line)
          out.bitmap.pixels.insert(out.bitmap.pixels.end(), rect.data[0] + line * rect.linesize[0],
                                   rect.data[0] + line * rect.linesize[0] + rect.w);
        std::memcpy(out.argb.data(), rect.data[1], sizeof out.argb);
      }
      avsubtitle_free(&subtitle);
    }
  }
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return out;
}

// The decoder's milliseconds of a delay it reads from SP_DCSQ_STM.
uint32_t DecoderMs(uint64_t ticks) {
  return static_cast<uint32_t>((uint64_t{DelayUnits(ticks)} << 10) / 90);
}

#endif

class SubpictureDecoder : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(SubpictureDecoder, DecodesOurUnitToTheSameBitmapAreaAndTimes) {
#ifndef PLOVDEK_HAVE_LIBAVCODEC
  GTEST_SKIP() << "libavcodec is not installed";
#else
  Picture picture = test::PictureOf(GetParam());
  // Every contrast above 0: the decoder crops fully transparent borders.
  picture.contrasts = {0x3, 0xF, 0xA, 0x6};
  picture.colors = {0x9, 0x1, 0xE, 0x3};
  picture.startDelay = 5 * kDelayUnit;
  picture.stopDelay = 2 * 90000 + 1234;
  const Decoded decoded = Decode(WriteUnit(picture));
  ASSERT_TRUE(decoded.got);
  ASSERT_EQ(decoded.rects, 1u);
  EXPECT_EQ(decoded.x, static_cast<int>(picture.x));
  EXPECT_EQ(decoded.y, static_cast<int>(picture.y));
  EXPECT_EQ(decoded.width, static_cast<int>(picture.bitmap.width));
  EXPECT_EQ(decoded.height, static_cast<int>(picture.bitmap.height));
  EXPECT_EQ(decoded.bitmap, picture.bitmap);
  EXPECT_EQ(decoded.startMs, DecoderMs(picture.startDelay));
  EXPECT_EQ(decoded.endMs, DecoderMs(picture.stopDelay));
  for (unsigned role = 0; role < kRoles; ++role) {
    EXPECT_EQ(decoded.argb[role] & 0xFFFFFF, kClut[picture.colors[role]]) << role;
    EXPECT_EQ(decoded.argb[role] >> 24, picture.contrasts[role] * 17u) << role;
  }
#endif
}

// The decoder drops a picture of a single line (it shows areas of two lines
// or more); those are read back by our own reader only.
std::vector<BitmapCase> DecodableCases() {
  std::vector<BitmapCase> cases;
  for (BitmapCase& c : test::BitmapCases())
    if (c.bitmap.height > 1) cases.push_back(std::move(c));
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, SubpictureDecoder, ::testing::ValuesIn(DecodableCases()),
                         [](const auto& info) { return info.param.name; });

// A forced unit (FSTA_DSP) is decoded as forced, to the same bitmap.
TEST(SubpictureDecoder, DecodesAForcedUnit) {
#ifndef PLOVDEK_HAVE_LIBAVCODEC
  GTEST_SKIP() << "libavcodec is not installed";
#else
  Picture picture = test::PictureOf({"", test::Noise(50, 11, 7, 9), 300, 400});
  picture.forced = true;
  const Decoded decoded = Decode(WriteUnit(picture));
  ASSERT_TRUE(decoded.got);
  ASSERT_EQ(decoded.rects, 1u);
  EXPECT_EQ(decoded.bitmap, picture.bitmap);
  EXPECT_NE(decoded.flags & AV_SUBTITLE_FLAG_FORCED, 0);
#endif
}

}  // namespace
}  // namespace plovdek::spu
