#include "disc/Disc.h"

#include <gtest/gtest.h>

namespace plovdek::disc {
namespace {

Title MakeTitle(uint8_t rate, uint16_t height, uint8_t aspect, std::vector<AudioKind> kinds,
                LanguageCode language = kDefaultLanguage) {
  Title title;
  title.video.frameRateCode = rate;
  title.video.horizontalSize = 720;
  title.video.verticalSize = height;
  title.video.aspectRatioCode = aspect;
  for (AudioKind kind : kinds) {
    AudioTrack track;
    track.info.kind = kind;
    track.info.channels = 2;
    track.language = language;
    title.audio.push_back(track);
  }
  return title;
}

TEST(GroupTitleSets, TitlesThatAgreeShareASetInTheOrderOfTheirFirstTitle) {
  Disc disc;
  disc.titles = {MakeTitle(4, 480, 2, {kAudioAc3}), MakeTitle(4, 480, 3, {kAudioAc3}),
                 MakeTitle(4, 480, 2, {kAudioAc3}), MakeTitle(4, 480, 2, {kAudioAc3, kAudioMpeg}),
                 MakeTitle(4, 480, 2, {kAudioAc3}, {'d', 'e'})};
  GroupTitleSets(disc);
  ASSERT_EQ(disc.titleSets.size(), 4u);
  EXPECT_EQ(disc.titleSets[0].titles, (std::vector<size_t>{0, 2}));
  const std::vector<std::pair<unsigned, unsigned>> placed = {
      {1, 1}, {2, 1}, {1, 2}, {3, 1}, {4, 1}};
  for (size_t t = 0; t < placed.size(); ++t) {
    EXPECT_EQ(disc.titles[t].titleSet, placed[t].first) << "title " << t + 1;
    EXPECT_EQ(disc.titles[t].titleInSet, placed[t].second) << "title " << t + 1;
    EXPECT_EQ(disc.titles[t].vobId, placed[t].second) << "title " << t + 1;
  }
}

TEST(GroupTitleSets, WavAiffAndProgramStreamPcmAreOneCoding) {
  Disc disc;
  disc.titles = {MakeTitle(3, 576, 2, {kAudioWav}), MakeTitle(3, 576, 2, {kAudioAiff})};
  GroupTitleSets(disc);
  EXPECT_EQ(disc.titleSets.size(), 1u);
}

TEST(GroupTitleSets, SubtitleCountAndLanguagesSplitSetsAndForcedDoesNot) {
  // The title set's VTS_SPST_ATRT holds each stream's language; whether a
  // stream is forced is the program chain's, so it does not split a set.
  auto with = [](std::vector<std::pair<LanguageCode, bool>> streams) {
    Title title = MakeTitle(4, 480, 2, {kAudioAc3});
    for (const auto& [language, forced] : streams) {
      SubtitleTrack track;
      track.path = "day1.srt";
      track.language = language;
      track.forced = forced;
      title.subtitles.push_back(track);
    }
    return title;
  };
  const LanguageCode en{'e', 'n'}, fr{'f', 'r'};
  Disc disc;
  disc.titles = {with({{en, false}}), with({}), with({{en, true}}), with({{fr, false}}),
                 with({{en, false}, {en, false}})};
  GroupTitleSets(disc);
  ASSERT_EQ(disc.titleSets.size(), 4u);
  EXPECT_EQ(disc.titleSets[0].titles, (std::vector<size_t>{0, 2}));
  EXPECT_EQ(disc.titles[1].titleSet, 2u);
  EXPECT_EQ(disc.titles[3].titleSet, 3u);
  EXPECT_EQ(disc.titles[4].titleSet, 4u);
}

TEST(AudioStreamNumber, IsTheStreamsPlaceWhateverItsCoding) {
  // Two streams of different codings under one number would be one stream to
  // a player, which finds a stream by its number alone.
  const Title title = MakeTitle(4, 480, 2, {kAudioAc3, kAudioMpeg, kAudioAc3, kAudioWav});
  for (size_t s = 0; s < title.audio.size(); ++s) EXPECT_EQ(AudioStreamNumber(title, s), s);
  EXPECT_THROW(AudioStreamNumber(title, 4), std::out_of_range);
}

TEST(IsLanguageCode, TwoLowerCaseLetters) {
  for (const char* good : {"en", "de", "zh"}) EXPECT_TRUE(IsLanguageCode(good)) << good;
  for (const char* bad : {"", "e", "EN", "eng", "e1", "d "})
    EXPECT_FALSE(IsLanguageCode(bad)) << bad;
}

TEST(DisplayName, TheNameElseTheVideoFilesName) {
  Title title;
  title.videoPath = "/media/holiday/day1.m2v";
  EXPECT_EQ(DisplayName(title), "day1.m2v");
  title.name = "Day one";
  EXPECT_EQ(DisplayName(title), "Day one");
}

}  // namespace
}  // namespace plovdek::disc
