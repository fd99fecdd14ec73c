// Damaged or wrapped audio built as the build builds it: the title VOB is the
// very one built from the clean stream it holds (only whole frames, nothing
// of what was left out), and the build says what it left out, or nothing
// where nothing was lost.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audio/WavFile.h"
#include "controller/BuildController.h"
#include "support/OneTitle.h"
#include "support/TestSupport.h"

namespace plovdek::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kAc3Frame = 1792;  // the AC-3 fixture's frames
constexpr size_t kMp2Frame = 576;   // the MPEG audio fixture's frames

Bytes Fixture(const char* name) {
  return ReadAll(DataPath(name));
}

Bytes Noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes b(size);
  for (auto& byte : b) byte = static_cast<uint8_t>(random());
  return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Part(const Bytes& b, size_t from, size_t to = SIZE_MAX) {
  return Bytes(b.begin() + static_cast<long>(from),
               b.begin() + static_cast<long>(std::min(to, b.size())));
}

// The stream without its frame k of `frame` bytes.
Bytes Without(const Bytes& b, size_t k, size_t frame) {
  return Join({Part(b, 0, k * frame), Part(b, (k + 1) * frame)});
}

// An ID3v2.4 tag of `size` body bytes of false MPEG audio headers.
Bytes Id3v2Tag(size_t size, bool footer) {
  const Bytes header = {0xFF, 0xFB, 0x90, 0x64};
  Bytes tag = {'I', 'D', '3', 4, 0, static_cast<uint8_t>(footer ? 0x10 : 0)};
  for (int shift = 21; shift >= 0; shift -= 7) tag.push_back((size >> shift) & 0x7F);
  for (size_t i = 0; i < size; ++i) tag.push_back(header[i % header.size()]);
  if (footer) tag.insert(tag.end(), {'3', 'D', 'I', 4, 0, 0x10, tag[6], tag[7], tag[8], tag[9]});
  return tag;
}

Bytes Id3v1Tag() {
  Bytes tag(128, 0);
  std::copy_n("TAGtitle", 8, tag.begin());
  return tag;
}

struct Built {
  Bytes vob;
  std::vector<std::string> said;  // the literal messages
  bool rateWarning = false;
};

Built Build(const std::string& folder, const std::string& name, const Bytes& audio) {
  WriteAll(folder + name, audio);
  RecordingHost rec;
  {
    CBuildController build(rec.host());
    test::OneTitle(build).videoPath = DataPath("ntsc.m2v");
    test::SetAudio(build, folder + name);
    build.outputFolder = folder + "out-" + name;
    build.RunBuild(3);
  }
  Built b;
  const std::string vob = folder + "out-" + name + "/VIDEO_TS/VTS_01_1.VOB";
  if (Exists(vob)) b.vob = ReadAll(vob);
  b.said = test::BesidesShortAudio(rec.LiteralTexts());
  for (int id : rec.Ids()) b.rateWarning |= id == 129;
  return b;
}

struct MendCase {
  const char* name;
  const char* extension;
  std::function<Bytes()> damaged;
  std::function<Bytes()> clean;  // the stream the title must hold
  const char* says;              // the one warning; empty for none
};

void PrintTo(const MendCase& c, std::ostream* os) {
  *os << c.name;
}

class AudioMending : public ::testing::TestWithParam<MendCase> {};

TEST_P(AudioMending, TitleHoldsTheCleanStreamAndTheBuildSaysWhatWasLeftOut) {
  const MendCase& c = GetParam();
  TempDir dir;
  const Built clean = Build(dir.path(), std::string("clean.") + c.extension, c.clean());
  ASSERT_FALSE(clean.vob.empty());
  ASSERT_TRUE(clean.said.empty()) << clean.said.front();
  const std::string name = std::string("damaged.") + c.extension;
  const Built damaged = Build(dir.path(), name, c.damaged());
  ASSERT_FALSE(damaged.vob.empty()) << (damaged.said.empty() ? "" : damaged.said.front());
  EXPECT_TRUE(damaged.vob == clean.vob) << "the title differs from the clean stream's";
  EXPECT_FALSE(damaged.rateWarning);
  if (!*c.says) {
    EXPECT_TRUE(damaged.said.empty()) << damaged.said.front();
    return;
  }
  ASSERT_EQ(damaged.said.size(), 1u);
  EXPECT_NE(damaged.said[0].find("The audio file " + dir / name), std::string::npos)
      << damaged.said[0];
  EXPECT_NE(damaged.said[0].find(c.says), std::string::npos) << damaged.said[0];
}

const Bytes& Ac3() {
  static const Bytes b = Fixture("ac3-48k-stereo.ac3");
  return b;
}
const Bytes& Mp2() {
  static const Bytes b = Fixture("mp2-48k-stereo.mp2");
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioMending,
    ::testing::Values(
        // Junk between two frames: an AC-3 frame whose CRC holds stays.
        MendCase{"Ac3JunkBetweenFrames", "ac3",
                 [] {
                   return Join({Part(Ac3(), 0, 20 * kAc3Frame), Noise(100000, 1),
                                Part(Ac3(), 20 * kAc3Frame)});
                 },
                 [] { return Ac3(); }, "100000 bytes at byte 35840 (0.640 s into the audio)."},
        MendCase{"Ac3JunkInsideAFrame", "ac3",
                 [] {
                   return Join({Part(Ac3(), 0, 20 * kAc3Frame + 500), Noise(100000, 2),
                                Part(Ac3(), 20 * kAc3Frame + 500)});
                 },
                 [] { return Without(Ac3(), 20, kAc3Frame); },
                 "101792 bytes at byte 35840 (0.640 s into the audio), the frame in front of "
                 "them included."},
        // More junk than one read of the file holds.
        MendCase{"Ac3JunkLongerThanARead", "ac3",
                 [] {
                   return Join({Part(Ac3(), 0, 20 * kAc3Frame + 500), Noise(600000, 3),
                                Part(Ac3(), 20 * kAc3Frame + 500)});
                 },
                 [] { return Without(Ac3(), 20, kAc3Frame); },
                 "601792 bytes at byte 35840 (0.640 s into the audio), the frame in front of "
                 "them included."},
        // A frame cut short: the next one begins inside the length it gives.
        MendCase{
            "Ac3FrameCutShort", "ac3",
            [] {
              return Join({Part(Ac3(), 0, 20 * kAc3Frame + 1000), Part(Ac3(), 21 * kAc3Frame)});
            },
            [] { return Without(Ac3(), 20, kAc3Frame); },
            "1000 bytes at byte 35840 (0.640 s into the audio), the frame in front of them "
            "included."},
        // Shorter than the video, so that the end of the stream reaches the title.
        MendCase{"Ac3TrailingJunk", "ac3",
                 [] {
                   return Join({Part(Ac3(), 0, 30 * kAc3Frame), Noise(5000, 4)});
                 },
                 [] { return Part(Ac3(), 0, 30 * kAc3Frame); },
                 "5000 bytes at byte 53760 (0.960 s into the audio), to the end of the file."},
        MendCase{"Ac3CutAtItsStart", "ac3", [] { return Part(Ac3(), 1000); },
                 [] { return Part(Ac3(), kAc3Frame); },
                 "holds 792 bytes at byte 0 that are no whole AC-3 frame"},
        // MPEG audio has no check of a whole frame: the one in front of the
        // junk goes with it.
        MendCase{"Mp2JunkInsideAFrame", "mp2",
                 [] {
                   return Join({Part(Mp2(), 0, 40 * kMp2Frame + 100), Noise(100000, 5),
                                Part(Mp2(), 40 * kMp2Frame + 100)});
                 },
                 [] { return Without(Mp2(), 40, kMp2Frame); },
                 "100576 bytes at byte 23040 (0.960 s into the audio), the frame in front of "
                 "them included."},
        MendCase{"Mp2JunkBetweenFrames", "mp2",
                 [] {
                   return Join({Part(Mp2(), 0, 40 * kMp2Frame), Noise(100000, 6),
                                Part(Mp2(), 40 * kMp2Frame)});
                 },
                 [] { return Without(Mp2(), 39, kMp2Frame); },
                 "100576 bytes at byte 22464 (0.936 s into the audio), the frame in front of "
                 "them included."},
        // Tags: passed over by their sizes, an ID3v1 trailer dropped.
        MendCase{"Mp2BehindAnId3v2Tag", "mp2",
                 [] {
                   return Join({Id3v2Tag(3000, false), Mp2()});
                 },
                 [] { return Mp2(); }, ""},
        MendCase{"Mp2BehindTwoId3v2TagsTheFirstWithAFooter", "mp2",
                 [] {
                   return Join({Id3v2Tag(700, true), Id3v2Tag(3001, false), Mp2()});
                 },
                 [] { return Mp2(); }, ""},
        MendCase{"Mp2WithAnId3v1Trailer", "mp2",
                 [] {
                   return Join({Part(Mp2(), 0, 30 * kMp2Frame), Id3v1Tag()});
                 },
                 [] { return Part(Mp2(), 0, 30 * kMp2Frame); }, ""},
        MendCase{"Mp2BehindAnId3v2TagWithAnId3v1Trailer", "mp2",
                 [] {
                   return Join({Id3v2Tag(100, false), Part(Mp2(), 0, 30 * kMp2Frame), Id3v1Tag()});
                 },
                 [] { return Part(Mp2(), 0, 30 * kMp2Frame); }, ""},
        // AIFF-C of little-endian samples is the WAV of the same samples.
        MendCase{"AifcSowtIsTheWavOfItsSamples", "aifc",
                 [] { return Fixture("pcm-48k-stereo.aifc"); },
                 [] {
                   const Bytes aifc = Fixture("pcm-48k-stereo.aifc");
                   const size_t samples = 72;  // behind "SSND", its size, offset and block size
                   Bytes wav = StereoWav(aifc.size() - samples);
                   std::copy(aifc.begin() + samples, aifc.end(), wav.begin() + kWavHeaderSize);
                   return wav;
                 },
                 ""}),
    [](const ::testing::TestParamInfo<MendCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plovdek::test
