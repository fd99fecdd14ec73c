#include "fileset/IfoAttributes.h"

#include <gtest/gtest.h>

#include <vector>

namespace plovdek {
namespace {

std::vector<uint8_t> V(std::initializer_list<int> bytes) {
  std::vector<uint8_t> v;
  for (int b : bytes) v.push_back(static_cast<uint8_t>(b));
  return v;
}
template <size_t N>
std::vector<uint8_t> V(const std::array<uint8_t, N>& a) {
  return {a.begin(), a.end()};
}

TEST(IfoAttributes, VideoAttribute) {
  struct Case {
    uint16_t width, height;
    uint8_t frameRateCode, aspectRatioCode;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {720, 480, 4, 2, V({0x43, 0x00})},  // NTSC 4:3: pan-scan and letterbox disallowed
      {720, 480, 4, 3, V({0x4C, 0x00})},  // NTSC 16:9
      {720, 576, 3, 2, V({0x53, 0x00})},  // PAL 4:3
      {352, 480, 4, 2, V({0x43, 0x10})},  // half width
      {352, 240, 4, 2, V({0x43, 0x18})},  // half width and half height
      {352, 288, 3, 2, V({0x53, 0x18})},
      {720, 240, 4, 2, V({0x43, 0x00})},  // no half-height size at full width
      {704, 576, 3, 3, V({0x5C, 0x08})},
      {720, 480, 5, 1, V({0x40, 0x00})},  // another rate counts as 525 lines; square pixels as 4:3
  };
  for (const Case& c : cases)
    EXPECT_EQ(V(EncodeVideoAttribute(c.width, c.height, c.frameRateCode, c.aspectRatioCode)),
              c.expected)
        << c.width << "x" << c.height << " " << int(c.frameRateCode) << " "
        << int(c.aspectRatioCode);
}

TEST(IfoAttributes, AudioAttribute) {
  struct Case {
    AudioStreamInput stream;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      // The menu audio of both information files.
      {{1, 1, 16, {'e', 'n'}}, V({0x84, 0x01, 0x65, 0x6E, 0, 0, 0, 0})},
      {{2, 1, 16, {'e', 'n'}}, V({0x44, 0x41, 0x65, 0x6E, 0, 0, 0, 0})},  // MPEG audio, stereo
      {{3, 5, 16, {'d', 'e'}}, V({0x04, 0xC5, 0x64, 0x65, 0, 0, 0, 0})},  // AC-3, 5.1
      {{10, 1, 16, {'e', 'n'}}, V({0x84, 0x01, 0x65, 0x6E, 0, 0, 0, 0})},
      {{11, 1, 20, {'e', 'n'}}, V({0x84, 0x41, 0x65, 0x6E, 0, 0, 0, 0})},
      {{10, 0, 24, {'e', 'n'}}, V({0x84, 0x80, 0x65, 0x6E, 0, 0, 0, 0})},
      // bitsPerSample matters to linear PCM only.
      {{3, 1, 24, {'e', 'n'}}, V({0x04, 0xC1, 0x65, 0x6E, 0, 0, 0, 0})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(V(EncodeAudioAttribute(c.stream)), c.expected) << int(c.stream.kind);
  // Without a language code the language type stays 0.
  EXPECT_EQ(V(EncodeAudioAttribute({3, 1, 16, {0, 0}})), V({0x00, 0xC1, 0, 0, 0, 0, 0, 0}));
}

TEST(IfoAttributes, SubpictureAttribute) {
  EXPECT_EQ(V(EncodeSubpictureAttribute({'e', 'n'})), V({0, 0, 0x65, 0x6E, 0, 0}));
  // A title's stream: run-length coded, language type 1, a normal caption.
  EXPECT_EQ(V(EncodeSubpictureStreamAttribute({{'d', 'e'}})), V({0x01, 0, 0x64, 0x65, 0, 0x01}));
}

TEST(IfoAttributes, PlaybackTime) {
  struct Case {
    uint32_t frames;
    uint8_t frameRateCode;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {107, 4, V({0x00, 0x00, 0x03, 0xD7})},
      {107, 3, V({0x00, 0x00, 0x04, 0x47})},
      {0, 4, V({0x00, 0x00, 0x00, 0xC0})},
      {0, 3, V({0x00, 0x00, 0x00, 0x40})},
      {300, 4, V({0x00, 0x00, 0x10, 0xC0})},
      // 1:02:03 and 29 pictures; 10:00:00 at 25.
      {(3723 * 30) + 29, 4, V({0x01, 0x02, 0x03, 0xE9})},
      {36000 * 25 + 24, 3, V({0x10, 0x00, 0x00, 0x64})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(V(EncodePlaybackTime(c.frames, c.frameRateCode)), c.expected) << c.frames;
}

}  // namespace
}  // namespace plovdek
