// A title's subtitle streams as the C interface gives them: each stream's
// path, language (the default where none is given) and forced flag, read
// with the stride its caller's struct has; a title of a struct from before
// the subtitles has none.
#include "controller/DiscArguments.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace plovdek {
namespace {

struct Given {
  std::vector<PlovdekSubtitleStream> subtitles;
  PlovdekTitle title{};
  PlovdekBuildArgs args{};

  Given() {
    subtitles = {{sizeof(PlovdekSubtitleStream), "/s/a.srt", "de", 1},
                 {sizeof(PlovdekSubtitleStream), "/s/b.idx", nullptr, 0},
                 {sizeof(PlovdekSubtitleStream), "/s/c.ass", "", 7}};
    title.size = sizeof title;
    title.videoPath = "/v/day1.m2v";
    title.subtitles = subtitles.data();
    title.subtitleCount = static_cast<uint32_t>(subtitles.size());
    args.size = sizeof args;
    args.titles = &title;
    args.titleCount = 1;
  }
};

TEST(DiscArguments, SubtitleStreamsKeepTheirOrderLanguageAndForcedFlag) {
  Given g;
  disc::Disc disc;
  std::string refusal;
  ASSERT_TRUE(DiscOfArguments(g.args, disc, refusal)) << refusal;
  const std::vector<disc::SubtitleTrack>& s = disc.titles.at(0).subtitles;
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].path, "/s/a.srt");
  EXPECT_EQ(s[0].language, (disc::LanguageCode{'d', 'e'}));
  EXPECT_TRUE(s[0].forced);
  EXPECT_EQ(s[1].path, "/s/b.idx");
  EXPECT_EQ(s[1].language, disc::kDefaultLanguage);
  EXPECT_FALSE(s[1].forced);
  EXPECT_EQ(s[2].language, disc::kDefaultLanguage);
  EXPECT_TRUE(s[2].forced);  // any value but 0
}

// A stream struct without `forced`: the array is read with its stride, and
// the flag counts as 0, whatever the bytes after each element hold.
TEST(DiscArguments, SubtitlesOfAnOlderStreamSizeAreReadWithTheirStride) {
  Given g;
  constexpr size_t kOlder = offsetof(PlovdekSubtitleStream, forced);
  std::vector<unsigned char> bytes(2 * kOlder + sizeof(PlovdekSubtitleStream), 0xFF);
  for (size_t k = 0; k < 2; ++k) {
    PlovdekSubtitleStream stream = g.subtitles[k];
    stream.size = kOlder;
    std::memcpy(bytes.data() + k * kOlder, &stream, kOlder);
  }
  g.title.subtitles = reinterpret_cast<const PlovdekSubtitleStream*>(bytes.data());
  g.title.subtitleCount = 2;
  disc::Disc disc;
  std::string refusal;
  ASSERT_TRUE(DiscOfArguments(g.args, disc, refusal)) << refusal;
  const std::vector<disc::SubtitleTrack>& s = disc.titles.at(0).subtitles;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].path, "/s/b.idx");
  EXPECT_FALSE(s[0].forced);
  EXPECT_FALSE(s[1].forced);
}

// A title struct from before the subtitles: what would be its subtitles is
// not read, so the title has none.
TEST(DiscArguments, ATitleOfAnOlderSizeHasNoSubtitles) {
  Given g;
  g.title.size = offsetof(PlovdekTitle, subtitles);
  disc::Disc disc;
  std::string refusal;
  ASSERT_TRUE(DiscOfArguments(g.args, disc, refusal)) << refusal;
  EXPECT_TRUE(disc.titles.at(0).subtitles.empty());
}

}  // namespace
}  // namespace plovdek
