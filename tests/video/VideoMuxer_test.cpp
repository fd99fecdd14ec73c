#include "video/VideoMuxer.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/TestSupport.h"
#include "video/TitleVobTestSupport.h"

namespace plovdek::test {
namespace {

constexpr uint32_t kEnd = 0x3FFFFFFF;
const Bytes kSequenceEnd = {0x00, 0x00, 0x01, 0xB7};

class MuxerTest : public ::testing::Test {
 protected:
  MuxerTest() {
    muxer.host = &recorder.host();
    muxer.progressWindow = &recorder.host();
    muxer.workFolder = dir.path();
    // The streams made here hold no GOP headers or slices.
    muxer.checkSyntax = false;
  }

  std::string VideoPath() const { return dir / "video.m2v"; }
  std::string VobPath() const { return dir / "VTS_01_1.VOB"; }
  std::string AudioPath() const { return dir / "avli.tmp"; }

  void WriteAudio(const std::vector<uint32_t>& times) {
    Bytes file;
    for (size_t i = 0; i < times.size(); ++i)
      Append(file, MakeAudioPack(times[i], static_cast<uint8_t>(i + 1)));
    WriteAll(AudioPath(), file);
  }

  // Runs the three calls of the build on `stream`; returns the title VOB.
  Bytes Mux(const Bytes& stream) {
    WriteAll(VideoPath(), stream);
    muxer.MultiplexTitle(VideoPath(), VobPath());
    muxer.ReleaseAudio();
    EXPECT_FALSE(Exists(AudioPath()));
    muxer.FinishNavigation(VobPath());
    return ReadAll(VobPath());
  }

  // Runs MultiplexTitle expecting a refusal; returns its text.
  std::string Refusal(const Bytes& stream) {
    WriteAll(VideoPath(), stream);
    try {
      muxer.MultiplexTitle(VideoPath(), VobPath());
    } catch (const std::runtime_error& e) {
      EXPECT_FALSE(Exists(VobPath()));
      EXPECT_FALSE(Exists(AudioPath()));
      return e.what();
    }
    ADD_FAILURE() << "no refusal";
    return {};
  }

  TempDir dir;
  RecordingHost recorder;
  CVideoMuxer muxer;
};

TEST_F(MuxerTest, ThreeSequencesMakeThreeVobusWithTheirTimes) {
  Bytes stream;
  for (int i = 0; i < 3; ++i) Append(stream, MakeSequence(Pictures(15), 9000 + 1000 * i));
  Bytes video;
  const auto packs = ReadTitle(Mux(stream), &video);
  Bytes expected = stream;
  Append(expected, kSequenceEnd);
  EXPECT_EQ(video, expected);

  const std::vector<uint32_t> lbns = NavigationLbns(packs);
  ASSERT_EQ(lbns.size(), 3u);
  EXPECT_EQ(lbns, muxer.vobuTable);
  struct Expect {
    uint8_t flags;
    uint64_t pts, dts;
    uint32_t eltm;
  };
  const Expect expect[] = {{0xC1, 8003, 5000, 0x000000C0},
                           {0xC0, 53048, 50045, 0x000000D5},
                           {0xC0, 98093, 95090, 0x000001C0}};
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const PackView& nav = packs[lbns[k]];
    const PackView& first = packs[lbns[k] + 1];
    ASSERT_EQ(first.kind, PackKind::kVideo);
    EXPECT_EQ(first.video.form,
              k == 0 ? vob::VideoPacketForm::kTitleStart : vob::VideoPacketForm::kSequenceStart);
    EXPECT_EQ(first.video.pts, expect[k].pts);
    EXPECT_EQ(first.video.dts, expect[k].dts);
    const vob::NavigationData& d = nav.navigation;
    const size_t next = k + 1 < 3 ? lbns[k + 1] : packs.size();
    EXPECT_EQ(d.lbn, lbns[k]);
    EXPECT_EQ(d.vobuEndAddress, next - lbns[k] - 1);
    EXPECT_EQ(d.vobuStartPtm, expect[k].pts);
    EXPECT_EQ(d.vobuEndPtm, expect[k].pts + 15 * 3003);
    EXPECT_EQ(d.sequenceEndPtm, k == 2 ? d.vobuEndPtm : 0u);
    EXPECT_EQ(d.cellElapsedTime, expect[k].eltm);
    EXPECT_EQ(d.scr, 15 * 3003 * k);
    EXPECT_EQ(nav.clock, (vob::ClockReference{15 * 3003 * k, 0}));
    EXPECT_EQ(d.vobVideoStartPtm, 8003u);
    EXPECT_EQ(d.vobVideoEndPtm, 8003u + 45 * 3003);
    EXPECT_EQ(d.vobIdn, 1);
    EXPECT_EQ(d.cellIdn, 1);
    EXPECT_EQ(d.audioSync[0], 0);
    // Clock references climb one slot of 1024/7 ticks per pack.
    for (size_t i = lbns[k] + 1; i < next; ++i)
      EXPECT_EQ(packs[i].clock, vob::ScheduledClock(15 * 3003 * k, i - lbns[k]));
  }
  // The first VOBU sees nothing behind it, the last nothing ahead.
  const auto& first = packs[0].navigation.search;
  for (size_t i = 21; i <= 40; ++i) EXPECT_EQ(first[i], kEnd) << i;
  EXPECT_EQ(first[41], 0xBFFFFFFFu);
  EXPECT_EQ(first[0], 0x80000000u + lbns[1]);
  const auto& last = packs[lbns[2]].navigation.search;
  EXPECT_EQ(last[0], 0xBFFFFFFFu);
  EXPECT_EQ(last[20], kEnd);
  EXPECT_EQ(last[21], 0x80000000u + (lbns[2] - lbns[1]));
  EXPECT_EQ(last[23], 0x80000000u + lbns[2]);  // back 2
  EXPECT_EQ(muxer.vobStartPtm, 8003u);
  EXPECT_EQ(muxer.vobuEndPtm, 8003u + 45 * 3003);
  EXPECT_EQ(muxer.pictureCount, 45u);
}

// The schedule's own rules, pack by pack: clocks rising by at least one pack
// at the mux rate; every MPEG audio pack in by the decoding time of the frame
// that ends in it (a frame, 2160 ticks, before its PTS), within a buffer of
// 4 KiB whose packs leave with their last frame, a frame before the next
// pack's PTS. Returns the audio PTS in title order.
std::vector<uint64_t> CheckSchedule(const std::vector<PackView>& packs) {
  std::vector<uint64_t> audio;
  std::vector<std::pair<uint64_t, uint64_t>> held;  // arrival, pts of the pack
  for (size_t i = 0; i < packs.size(); ++i) {
    const uint64_t t = packs[i].clock.base * 300 + packs[i].clock.extension;
    if (i > 0) {
      const uint64_t before = packs[i - 1].clock.base * 300 + packs[i - 1].clock.extension;
      EXPECT_GE(t, before + 43885) << "pack " << i;  // 2048 bytes at 10.08 Mbit/s
    }
    if (packs[i].kind != PackKind::kAudio) continue;
    EXPECT_LE(t + 43886, (packs[i].audioPts - 2160) * 300) << "pack " << i;
    audio.push_back(packs[i].audioPts);
  }
  // At most two packs of 2020 bytes wait in 4 KiB: pack k arrives after pack
  // k - 2 has left, a frame before the PTS of pack k - 1.
  std::vector<uint64_t> arrival;
  for (const PackView& p : packs)
    if (p.kind == PackKind::kAudio) arrival.push_back(p.clock.base);
  for (size_t k = 2; k < arrival.size(); ++k) EXPECT_GE(arrival[k] + 2160, audio[k - 1]) << k;
  return audio;
}

TEST_F(MuxerTest, AudioGoesAheadOfItsTimeWithinItsBuffer) {
  // Two sequences of 15 pictures and 50 video packs each; audio every 7560
  // ticks from 8003, running on past the end of the video (98093).
  Bytes stream = MakeSequence(Pictures(15), 100000);
  Append(stream, MakeSequence(Pictures(15), 100000));
  std::vector<uint32_t> times;
  for (uint32_t t = 8003; t < 200000; t += 7560) times.push_back(t);
  WriteAudio(times);
  const auto packs = ReadTitle(Mux(stream));
  const auto lbns = NavigationLbns(packs);
  ASSERT_EQ(lbns.size(), 2u);
  EXPECT_TRUE(recorder.messages.empty());

  // The video keeps its place: the VOBUs start at 0 and 45045.
  EXPECT_EQ(packs[0].clock, (vob::ClockReference{0, 0}));
  EXPECT_EQ(packs[lbns[1]].clock, (vob::ClockReference{45045, 0}));
  // Every audio pack that starts before the video's end is in the title, in
  // order, each sent ahead of its time stamp; none after.
  const std::vector<uint64_t> audio = CheckSchedule(packs);
  std::vector<uint64_t> due;
  for (uint32_t t : times)
    if (t < 98093) due.push_back(t);
  EXPECT_EQ(audio, due);
  for (const PackView& p : packs)
    if (p.kind == PackKind::kAudio) {
      EXPECT_LT(p.clock.base + 2160, p.audioPts);
      EXPECT_EQ(p.audioMark, 1 + (p.audioPts - 8003) / 7560);  // copied whole but its clock
    }
  // The first VOBU's audio begins with it; the second's (45803, the last to
  // start by 53048) went ahead into the first VOBU.
  EXPECT_EQ(packs[packs[0].navigation.audioSync[0]].audioPts, 8003u);
  const uint16_t sync = packs[lbns[1]].navigation.audioSync[0];
  ASSERT_TRUE(sync & 0x8000);
  EXPECT_EQ(packs[lbns[1] - (sync & 0x7FFF)].audioPts, 45803u);
  EXPECT_EQ(packs[0].navigation.vobuEndAddress, lbns[1] - 1);
  // The same muxer builds the same title again.
  const Bytes first = ReadAll(VobPath());
  WriteAudio(times);
  EXPECT_EQ(Mux(stream), first);
}

TEST_F(MuxerTest, AudioTooDenseToArriveInTimeIsKeptAndWarnedOf) {
  // Audio denser than the mux rate carries: every pack still goes out in
  // order, none lost, clocks rising (the title starting later, every PTS
  // moved by the start delay); the build warns naming the time.
  Bytes stream = MakeSequence(Pictures(15), 20000);
  Append(stream, MakeSequence(Pictures(15), 20000));
  std::vector<uint32_t> times;
  for (uint32_t t = 8003; t < 98093; t += 120) times.push_back(t);  // above the mux rate
  WriteAudio(times);
  const auto packs = ReadTitle(Mux(stream));
  ASSERT_EQ(NavigationLbns(packs).size(), 2u);
  std::vector<uint64_t> audio;
  for (size_t i = 1; i < packs.size(); ++i) {
    const auto& a = packs[i - 1].clock;
    const auto& b = packs[i].clock;
    EXPECT_TRUE(a.base < b.base || (a.base == b.base && a.extension < b.extension)) << i;
    if (packs[i].kind == PackKind::kAudio) audio.push_back(packs[i].audioPts);
  }
  std::vector<uint64_t> delayed;
  for (uint32_t t : times) delayed.push_back(t + muxer.startDelay);
  EXPECT_EQ(audio, delayed);
  const auto texts = recorder.LiteralTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("arrive after their decoding time, the first at 0:00:00."),
            std::string::npos)
      << texts[0];
  EXPECT_GT(muxer.latePacks, 0u);
}

TEST_F(MuxerTest, MissingAudioFileIsReadLikeAnEmptyOne) {
  const Bytes stream = MakeSequence(Pictures(12), 30000);
  WriteAll(AudioPath(), {});
  const Bytes withEmpty = Mux(stream);
  ASSERT_FALSE(Exists(AudioPath()));
  const Bytes withNone = Mux(stream);
  EXPECT_EQ(withNone, withEmpty);
  const auto packs = ReadTitle(withNone);
  for (size_t i = 1; i < packs.size(); ++i) EXPECT_EQ(packs[i].kind, PackKind::kVideo);
  EXPECT_EQ(packs[0].navigation.audioSync[0], 0);
}

TEST_F(MuxerTest, GarbageBeforeTheFirstSequenceHeaderIsDropped) {
  Bytes stream(100, 0x42);
  const Bytes body = MakeSequence(Pictures(6), 5000);
  Append(stream, body);
  muxer.leadInBytes = 100;
  Bytes video;
  ReadTitle(Mux(stream), &video);
  Bytes expected = body;
  Append(expected, kSequenceEnd);
  EXPECT_EQ(video, expected);
}

TEST_F(MuxerTest, StreamWithoutSequenceHeaderIsOneSequence) {
  Bytes stream = MakeSequence(Pictures(4), 3000);
  stream[3] = 0x42;  // no sequence header anywhere
  Bytes video;
  const auto packs = ReadTitle(Mux(stream), &video);
  ASSERT_EQ(NavigationLbns(packs).size(), 1u);
  // A title of one VOBU: its search entries point nowhere.
  const vob::NavigationData& d = packs[0].navigation;
  EXPECT_EQ(d.search[0], 0xBFFFFFFFu);
  for (size_t i = 1; i <= 40; ++i) EXPECT_EQ(d.search[i], kEnd) << i;
  EXPECT_EQ(d.search[41], 0xBFFFFFFFu);
  EXPECT_EQ(d.sequenceEndPtm, d.vobuEndPtm);
  EXPECT_EQ(d.vobVideoEndPtm, d.vobuEndPtm);
  EXPECT_EQ(d.vobuEndPtm, 8003u + 4 * 3003);
  Bytes expected = stream;
  Append(expected, kSequenceEnd);
  EXPECT_EQ(video, expected);
}

// Two streams joined: the first one's sequence_end_code lies inside the
// title. VOBU_SE_E_PTM of the VOBU that holds it is the end of the pictures
// before it (also when a short GOP before it is gathered with the GOP after
// it), 0 in every VOBU without one, and the title's end in its last.
TEST_F(MuxerTest, ASequenceEndInsideTheTitleIsTimedInItsVobu) {
  struct Case {
    const char* name;
    std::vector<size_t> pictures;  // of each sequence
    size_t endAfter;               // the sequence the first stream ends with
    std::vector<uint32_t> ends;    // VOBU_SE_E_PTM of each VOBU
  };
  const uint32_t start = 8003;
  const Case cases[] = {
      {"at the end of a VOBU", {15, 15, 15}, 0, {start + 15 * 3003, 0, start + 45 * 3003}},
      {"after a short GOP gathered with the next",
       {6, 15, 15},
       0,
       {start + 6 * 3003, start + 36 * 3003}},
      {"in the last VOBU", {15, 15}, 1, {0, start + 30 * 3003}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes stream;
    for (size_t i = 0; i < c.pictures.size(); ++i) {
      Append(stream, MakeSequence(Pictures(c.pictures[i]), 3000 * c.pictures[i]));
      if (i == c.endAfter) Append(stream, kSequenceEnd);
    }
    const auto packs = ReadTitle(Mux(stream));
    const auto lbns = NavigationLbns(packs);
    ASSERT_EQ(lbns.size(), c.ends.size());
    for (size_t k = 0; k < lbns.size(); ++k)
      EXPECT_EQ(packs[lbns[k]].navigation.sequenceEndPtm, c.ends[k]) << "VOBU " << k;
  }
}

// A closed GOP of 18 pictures, then open GOPs whose I-picture three
// B-pictures are shown before: the second VOBU's first PTS lies 21 frames
// (0.7007 s) after the first's. A P-picture of the first VOBU carries its
// time stamps, so that coded PTS lie at most 0.7 s apart (ISO/IEC 13818-1
// 2.7.4); the video bytes stay as they are.
TEST_F(MuxerTest, APictureIsStampedWhereTheNextGopStartsLaterThanGuessed) {
  const std::vector<MadePicture> closed = {{'I', 0},  {'P', 4},  {'B', 1},  {'B', 2},  {'B', 3},
                                           {'P', 8},  {'B', 5},  {'B', 6},  {'B', 7},  {'P', 12},
                                           {'B', 9},  {'B', 10}, {'B', 11}, {'P', 16}, {'B', 13},
                                           {'B', 14}, {'B', 15}, {'P', 17}};
  const std::vector<MadePicture> open = {{'I', 3},  {'B', 0},  {'B', 1},  {'B', 2},  {'P', 7},
                                         {'B', 4},  {'B', 5},  {'B', 6},  {'P', 11}, {'B', 8},
                                         {'B', 9},  {'B', 10}, {'P', 15}, {'B', 12}, {'B', 13},
                                         {'B', 14}, {'P', 17}, {'B', 16}};
  Bytes stream = MakeSequence(closed, 18 * 3000);
  for (int i = 0; i < 2; ++i) Append(stream, MakeSequence(open, 18 * 3000));
  Bytes video;
  const auto packs = ReadTitle(Mux(stream), &video);
  Bytes expected = stream;
  Append(expected, kSequenceEnd);
  EXPECT_EQ(video, expected);
  std::vector<uint64_t> coded;
  for (const PackView& p : packs)
    if (p.kind == PackKind::kVideo && p.video.form != vob::VideoPacketForm::kContinuation)
      coded.push_back(p.video.pts);
  const auto lbns = NavigationLbns(packs);
  ASSERT_EQ(lbns.size(), 3u);
  EXPECT_EQ(packs[lbns[1]].navigation.vobuStartPtm, 8003u + 18 * 3003);
  EXPECT_EQ(packs[lbns[1] + 1].video.pts, 8003u + 21 * 3003);  // its I-picture
  ASSERT_GE(coded.size(), 4u);
  for (size_t k = 1; k < coded.size(); ++k)
    EXPECT_LE(coded[k], coded[k - 1] + 63000) << "after coded PTS " << coded[k - 1];
}

// How the last pack of a sequence ends: stuffing, a padding packet, an end
// code, and a pack of its own for an end code that does not fit.
TEST_F(MuxerTest, LastPackOfASequenceEndsValidly) {
  struct Case {
    const char* name;
    size_t sequences;  // each of `length` bytes; the last one ends the file
    size_t length;
    bool ownEnd;       // the stream ends with its own end code
    size_t inspect;    // the VOBU looked at
    size_t packs;      // its video packs
    bool endCodePack;  // the last of them holds only the appended end code
    size_t stuffing;   // in the pack with the last bytes of the sequence
    long padding;      // padding packet length in the last pack, -1 for none
  };
  const size_t first = 2012, later = 2025, next = 2015;
  const Case cases[] = {
      {"first sequence filling its one pack", 2, first, false, 0, 1, false, 0, -1},
      {"200 bytes left over", 2, first + later - 200, false, 0, 2, false, 0, 194},
      {"end code fits with room to pad", 1, first + later - 200, false, 0, 2, false, 0, 190},
      {"end code fills the pack", 1, first + later - 4, false, 0, 2, false, 0, -1},
      {"end code leaves 1 byte", 1, first + later - 5, false, 0, 2, false, 1, -1},
      {"end code leaves 6 bytes", 1, first + later - 10, false, 0, 2, false, 6, -1},
      {"end code leaves 7 bytes", 1, first + later - 11, false, 0, 2, false, 0, 1},
      {"3 bytes left: end code alone", 1, first + later - 3, false, 0, 3, true, 3, 2015},
      {"no byte left: end code alone", 1, first + later, false, 0, 3, true, 0, 2015},
      {"own end code kept alone", 1, first + later - 200, true, 0, 2, false, 0, 194},
      {"own end code filling the pack", 1, first, true, 0, 1, false, 0, -1},
      {"later sequence with 1 byte left", 3, next + later - 1, false, 1, 2, false, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes stream;
    for (size_t i = 0; i < c.sequences; ++i) {
      Bytes s = MakeSequence(Pictures(12), c.length);  // 0.4 s: a VOBU each
      if (i + 1 == c.sequences && c.ownEnd)
        std::copy(kSequenceEnd.begin(), kSequenceEnd.end(), s.end() - 4);
      Append(stream, s);
    }
    Bytes video;
    const Bytes vob = Mux(stream);
    const auto packs = ReadTitle(vob, &video);
    Bytes expected = stream;
    if (!c.ownEnd) Append(expected, kSequenceEnd);
    EXPECT_EQ(video, expected);
    const auto lbns = NavigationLbns(packs);
    ASSERT_EQ(lbns.size(), c.sequences);
    const size_t from = lbns[c.inspect];
    const size_t to = c.inspect + 1 < lbns.size() ? lbns[c.inspect + 1] : packs.size();
    ASSERT_EQ(to - from - 1, c.packs);
    const size_t last = to - 1;
    EXPECT_EQ(packs[last - (c.endCodePack ? 1 : 0)].video.stuffing, c.stuffing);
    if (c.endCodePack) {
      EXPECT_EQ(packs[last].video.payloadLength, 4u);
    }
    const std::span<const uint8_t> pack(vob.data() + last * vob::kPackSize, vob::kPackSize);
    const size_t end = vob::VideoPayloadOffset(packs[last].video) + packs[last].video.payloadLength;
    EXPECT_EQ(vob::ReadPaddingLength(pack, end), c.padding);
    EXPECT_EQ(vob::ReadVideoPacketHeader(pack).payloadLength, packs[last].video.payloadLength);
  }
}

TEST_F(MuxerTest, ReferencePictureEndAddresses) {
  // Pictures large enough that each starts in a pack of its own: I B B P B B
  // P B B P. The picture after the I starts in slot 2, the one after the
  // first P in slot 5, the one after the second P in slot 8.
  const Bytes stream = MakeSequence("IBBPBBPBBP", 10 * 2025);
  const auto packs = ReadTitle(Mux(stream));
  EXPECT_EQ(packs[0].navigation.referenceEndAddress, (std::array<uint32_t, 3>{2, 5, 8}));
  // A picture that ends the VOBU ends in its last video pack: an I-picture
  // alone in two packs, and the last P of a GOP that ends in a P-picture.
  const auto single = ReadTitle(Mux(MakeSequence("I", 3000)));
  EXPECT_EQ(single[0].navigation.referenceEndAddress, (std::array<uint32_t, 3>{2, 0, 0}));
  const auto endsInP = ReadTitle(Mux(MakeSequence("IBBP", 4 * 2025)));
  EXPECT_EQ(endsInP[0].navigation.referenceEndAddress, (std::array<uint32_t, 3>{2, 5, 0}));
}

// Each reference picture ends in the last pack that holds a byte of it: when
// the next picture's start code begins a pack, the reference ended in the
// video pack before. The B picture's start code lies 2 bytes before, at, and
// 1 byte after the end of the first video pack's payload.
TEST_F(MuxerTest, ReferencePictureEndsInThePackOfItsLastByte) {
  // The first video pack's payload, taken from a title of the same form.
  const auto probe = ReadTitle(Mux(MakeSequence("IBP", 12000)));
  ASSERT_EQ(probe[1].kind, PackKind::kVideo);
  const long first = static_cast<long>(probe[1].video.payloadLength);
  struct Case {
    long shift;
    uint32_t ref1;
  };
  for (const Case& c : {Case{-2, 1}, Case{0, 1}, Case{1, 2}}) {
    SCOPED_TRACE(c.shift);
    // The sequence header (12 bytes), then the I and B headers (6 bytes),
    // each followed by `gap` bytes: the B starts at 18 + gap.
    const auto gap = static_cast<size_t>(first - 18 + c.shift);
    const Bytes stream = MakeSequence("IBP", 12 + 3 * (6 + gap));
    ASSERT_EQ(stream[18 + gap + 2], 0x01);  // the B picture's start code
    const auto packs = ReadTitle(Mux(stream));
    EXPECT_EQ(packs[0].navigation.referenceEndAddress[0], c.ref1);
  }
}

TEST_F(MuxerTest, OpenGopLeadingPicturesShiftThePresentationTimeStamp) {
  // The second sequence starts with an I-picture shown after two B-pictures.
  Bytes stream = MakeSequence(Pictures(15), 9000);
  std::vector<MadePicture> open = {{'I', 2}, {'B', 0}, {'B', 1}};
  for (unsigned anchor = 5; anchor < 15; anchor += 3)
    open.insert(open.end(), {{'P', anchor}, {'B', anchor - 2}, {'B', anchor - 1}});
  Append(stream, MakeSequence(open, 9000));
  const auto packs = ReadTitle(Mux(stream));
  const auto lbns = NavigationLbns(packs);
  ASSERT_EQ(lbns.size(), 2u);
  EXPECT_EQ(packs[lbns[1] + 1].video.pts, 53048u + 2 * 3003);
  EXPECT_EQ(packs[lbns[1] + 1].video.dts, 50045u);
  // The VOBU is presented from its first picture in display order.
  EXPECT_EQ(packs[lbns[1]].navigation.vobuStartPtm, 53048u);
  EXPECT_EQ(packs[lbns[1]].navigation.vobuEndPtm, 53048u + 15 * 3003);
}

TEST_F(MuxerTest, PalTimesUseTheirFramePeriod) {
  muxer.frameRateCode = 3;
  Bytes stream = MakeSequence(Pictures(12), 9000);
  Append(stream, MakeSequence(Pictures(12), 9000));
  const auto packs = ReadTitle(Mux(stream));
  const auto lbns = NavigationLbns(packs);
  ASSERT_EQ(lbns.size(), 2u);
  EXPECT_EQ(muxer.framePeriod, 3600);
  EXPECT_EQ(packs[lbns[1] + 1].video.pts, 8003u + 12 * 3600);
  // Decoding starts a frame before presentation: 8003 - 3600.
  EXPECT_EQ(packs[1].video.dts, 4403u);
  EXPECT_EQ(packs[lbns[1] + 1].video.dts, 4403u + 12 * 3600);
  EXPECT_EQ(packs[lbns[1]].navigation.cellElapsedTime, 0x00000052u);
  EXPECT_EQ(packs[lbns[1]].navigation.scr, 12u * 3600);
  EXPECT_EQ(packs[0].navigation.vobVideoEndPtm, 8003u + 24 * 3600);
}

// Ten pictures shown for 3, 3, 2, 2, 3, 3, 2, 2, 3, 3 fields in display
// order (soft pulldown), coded I P B B P B B P B B: 26 fields, a GOP long
// enough for a VOBU of its own.
std::vector<MadePicture> PulldownGop() {
  // top_field_first and repeat_first_field by display position, every four.
  const bool flags[4][2] = {{true, true}, {false, true}, {true, false}, {false, false}};
  std::vector<MadePicture> gop;
  for (unsigned d : {0, 3, 1, 2, 6, 4, 5, 9, 7, 8}) {
    const char type = d == 0 ? 'I' : d % 3 == 0 ? 'P' : 'B';
    gop.push_back({type, d, true, flags[d % 4][0], flags[d % 4][1]});
  }
  return gop;
}

TEST_F(MuxerTest, PicturesAreTimedByTheFieldsTheyAreShownFor) {
  struct Case {
    const char* name;
    uint8_t frameRateCode;
    bool progressive;
    uint64_t gopTicks;  // the first GOP's span
    uint64_t endTicks;  // both GOPs'
    uint64_t firstDts;  // a frame before 8003, at most 5000
    uint64_t secondDts;
    uint64_t elapsedFrames;  // C_ELTM of the second VOBU, in 29.97 frames
  };
  const Case cases[] = {
      // 29.97 with repeated fields: 26 fields of 1501.5 ticks. The second
      // GOP's I-picture is decoded as the first GOP's last P-picture is
      // shown, after 23 fields.
      {"pulldown", 4, false, 39039, 78078, 5000, 8003 + 34534, 13},
      // A progressive sequence repeats frames: 3, 2, 1 and 1 frames in
      // display order at 23.976 (1876.875 ticks a field), 38 fields in all;
      // the last P-picture is shown after 34.
      {"progressive film", 1, true, 71321, 142642, 8003 - 3753, 8003 + 63814, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    muxer.frameRateCode = c.frameRateCode;
    Bytes stream = MakeSequence(PulldownGop(), 4000, c.progressive);
    Append(stream, MakeSequence(PulldownGop(), 4000, c.progressive));
    const auto packs = ReadTitle(Mux(stream));
    const auto lbns = NavigationLbns(packs);
    ASSERT_EQ(lbns.size(), 2u);
    const vob::NavigationData& first = packs[0].navigation;
    const vob::NavigationData& second = packs[lbns[1]].navigation;
    EXPECT_EQ(first.vobuStartPtm, 8003u);
    EXPECT_EQ(first.vobuEndPtm, 8003u + c.gopTicks);
    EXPECT_EQ(second.vobuStartPtm, 8003u + c.gopTicks);
    EXPECT_EQ(second.vobVideoEndPtm, 8003u + c.endTicks);
    EXPECT_EQ(packs[1].video.dts, c.firstDts);
    EXPECT_EQ(packs[lbns[1] + 1].video.pts, 8003u + c.gopTicks);
    EXPECT_EQ(packs[lbns[1] + 1].video.dts, c.secondDts);
    EXPECT_EQ(vob::CellElapsedPictures(second.cellElapsedTime), c.elapsedFrames);
  }
}

// An I-picture shown for two fields, then a P-picture shown for three
// (repeat_first_field), its picture header at byte pAt and its picture
// coding extension right behind.
Bytes TwoPicturesWithRepeat(size_t pAt) {
  Bytes s = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0xFF, 0xFF, 0xE0,
             0x00, 0x00, 0x00, 0x01, 0xB5, 0x14, 0x82, 0x00, 0x01, 0x00, 0x00};
  auto picture = [&s](uint8_t typeAndReference, uint8_t flags) {
    s.insert(s.end(), {0x00, 0x00, 0x01, 0x00, 0x00, typeAndReference, 0xFF, 0xF8});
    s.insert(s.end(), {0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, 0xF3, flags, 0x80});
  };
  picture(0x08, 0x80);  // I, temporal_reference 0, top field first
  s.resize(pAt, 0x55);
  picture(0x50, 0x82);  // P, temporal_reference 1, repeat_first_field
  s.resize(pAt + 2000, 0x55);
  return s;
}

// The video file is read 64 KiB at a time: a picture header or a picture
// coding extension that the first read cuts is read whole after the next.
TEST_F(MuxerTest, HeadersCutByAReadOfTheFileAreReadWhole) {
  constexpr size_t kRead = 65536;
  for (size_t cut = 1; cut <= 16; ++cut) {
    SCOPED_TRACE(cut);
    const auto packs = ReadTitle(Mux(TwoPicturesWithRepeat(kRead - cut)));
    EXPECT_EQ(muxer.pictureCount, 2u);
    // Five fields of 1501.5 ticks.
    const vob::NavigationData& d = packs[0].navigation;
    EXPECT_EQ(d.vobuEndPtm - d.vobuStartPtm, 7507u);
  }
}

TEST_F(MuxerTest, GopWithoutSequenceHeaderStartsAVobuWithACopyOfTheLastOne) {
  // One sequence header, then two GOPs of 0.4 s: the second becomes a VOBU
  // of its own, led by the same sequence header.
  const Bytes header = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0xFF, 0xFF, 0xE0, 0x00};
  const Bytes gop = {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00};
  Bytes stream = header;
  for (int g = 0; g < 2; ++g) {
    Append(stream, gop);
    Bytes pictures = MakeSequence(Pictures(12), 3000);
    Append(stream, Bytes(pictures.begin() + static_cast<long>(header.size()), pictures.end()));
  }
  Bytes video;
  const auto packs = ReadTitle(Mux(stream), &video);
  const auto lbns = NavigationLbns(packs);
  ASSERT_EQ(lbns.size(), 2u);
  const size_t second = header.size() + gop.size() + 3000 - header.size();  // 3008
  Bytes expected(stream.begin(), stream.begin() + static_cast<long>(second));
  Append(expected, header);
  Append(expected, Bytes(stream.begin() + static_cast<long>(second), stream.end()));
  Append(expected, kSequenceEnd);
  EXPECT_EQ(video, expected);
  EXPECT_EQ(packs[lbns[1]].navigation.vobuStartPtm, 8003u + 12 * 3003);
}

// A stream of GOPs of these many pictures, each after a sequence header or,
// with gopHeadersOnly, after a GOP header (one sequence header first).
Bytes ShortGopStream(const std::vector<size_t>& gops, size_t gopBytes, bool gopHeadersOnly) {
  const Bytes gopHeader = {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00};
  Bytes stream;
  for (size_t g = 0; g < gops.size(); ++g) {
    Bytes gop = MakeSequence(Pictures(gops[g]), gopBytes);
    if (gopHeadersOnly) {
      if (g == 0) stream.insert(stream.end(), gop.begin(), gop.begin() + 12);
      Append(stream, gopHeader);
      gop.erase(gop.begin(), gop.begin() + 12);
    }
    Append(stream, gop);
  }
  return stream;
}

// GOPs shorter than a VOBU should last (0.4 s) go into one VOBU with the GOPs
// after them, up to 1.0 s, 32 pictures or the bytes a VOBU's video holds.
TEST_F(MuxerTest, ShortGopsAreGatheredIntoVobusOfFourTenthsToOneSecond) {
  struct Case {
    const char* name;
    std::vector<size_t> gops;   // pictures of each GOP
    std::vector<size_t> vobus;  // pictures of each VOBU
    bool gopHeadersOnly = false;
    size_t gopBytes = 3000;
  };
  const Case cases[] = {
      {"GOPs of 6 pictures: two a VOBU, the last alone", {6, 6, 6, 6, 6}, {12, 12, 6}},
      {"GOPs of 4 pictures: three a VOBU", {4, 4, 4, 4, 4, 4}, {12, 12}},
      {"GOPs of 12 pictures stay apart", {12, 12, 12}, {12, 12, 12}},
      {"a GOP of one picture, then a long one", {1, 15, 15}, {16, 15}},
      {"11 and 18 pictures: 0.97 s", {11, 18}, {29}},
      {"6 and 26 pictures would pass 1.0 s", {6, 26, 6}, {6, 26, 6}},
      {"the same at the end of the stream", {6, 26}, {6, 26}},
      {"two short GOPs end the stream together", {15, 6, 6}, {15, 12}},
      {"GOP headers without sequence headers", {6, 6, 6, 6}, {12, 12}, true},
      {"a short GOP before one of 1.99 MB", {6, 12}, {6, 12}, false, 999000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = ShortGopStream(c.gops, c.gopBytes, c.gopHeadersOnly);
    Bytes video;
    const auto packs = ReadTitle(Mux(stream), &video);
    const auto lbns = NavigationLbns(packs);
    ASSERT_EQ(lbns.size(), c.vobus.size());
    uint64_t start = 8003 + muxer.startDelay;  // a large first VOBU starts later
    size_t pictures = 0;
    for (size_t k = 0; k < lbns.size(); ++k) {
      pictures += c.vobus[k];
      const vob::NavigationData& d = packs[lbns[k]].navigation;
      EXPECT_EQ(d.vobuStartPtm, start) << "VOBU " << k;
      start += c.vobus[k] * 3003;
      EXPECT_EQ(d.vobuEndPtm, start) << "VOBU " << k;
    }
    EXPECT_EQ(muxer.pictureCount, pictures);
    if (!c.gopHeadersOnly) {
      Bytes expected = stream;
      Append(expected, kSequenceEnd);
      EXPECT_EQ(video, expected);
    }
  }
}

// The reference pictures of a VOBU of two GOPs (I B B P B B, twice, a picture
// about a pack): the I- and P-picture of the first, then the I-picture of the
// second; each ends in the pack of the byte before the next picture.
TEST_F(MuxerTest, AVobuOfTwoGopsNamesItsFirstThreeReferencePictures) {
  const size_t gopBytes = 6 * 2025;
  const Bytes stream = ShortGopStream({6, 6}, gopBytes, false);
  Bytes video;
  const Bytes vob = Mux(stream);
  const auto packs = ReadTitle(vob);
  ASSERT_EQ(NavigationLbns(packs).size(), 1u);
  // Where each video pack's payload lies in the stream.
  std::vector<std::pair<size_t, size_t>> spans;  // slot, end of its bytes
  size_t at = 0;
  for (size_t i = 1; i < packs.size(); ++i) {
    if (packs[i].kind != PackKind::kVideo) continue;
    at += packs[i].video.payloadLength;
    spans.emplace_back(i, at);
  }
  auto slotOf = [&](size_t byte) {
    for (const auto& [slot, end] : spans)
      if (byte < end) return static_cast<uint32_t>(slot);
    return uint32_t{0};
  };
  // MakeSequence: a 12-byte header, then pictures every 6 + 2017 bytes.
  auto pictureAt = [&](size_t gop, size_t j) { return gop * gopBytes + 12 + j * 2023; };
  EXPECT_EQ(packs[0].navigation.referenceEndAddress,
            (std::array<uint32_t, 3>{slotOf(pictureAt(0, 1) - 1), slotOf(pictureAt(0, 4) - 1),
                                     slotOf(pictureAt(1, 1) - 1)}));
  EXPECT_GT(slotOf(pictureAt(1, 1) - 1), slotOf(pictureAt(0, 4) - 1));
}

TEST_F(MuxerTest, StreamsOutsideTheLimitsAreRefusedNamingTheSequence) {
  WriteAudio({8003, 15563});
  Bytes huge = MakeSequence(Pictures(3), 2000000 + 5000);
  EXPECT_NE(Refusal(huge).find(VideoPath() + ": the video sequence at byte offset 0 is larger"),
            std::string::npos);

  WriteAudio({8003});
  Bytes secondTooBig = MakeSequence(Pictures(3), 7000);
  Append(secondTooBig, MakeSequence(Pictures(3), 2100000));
  Append(secondTooBig, MakeSequence(Pictures(3), 7000));
  EXPECT_NE(Refusal(secondTooBig).find("at byte offset 7000 is larger than 2000000 bytes"),
            std::string::npos);

  // More packs than a VOBU holds, though within the sequence buffer.
  EXPECT_NE(Refusal(MakeSequence(Pictures(3), 1990000)).find("a VOBU holds at most 976 packs"),
            std::string::npos);

  // Video packs filling a VOBU, then audio due between them.
  const size_t fullVobu = 2012 + 974 * 2025;
  Bytes full = MakeSequence(Pictures(15), fullVobu);
  Append(full, MakeSequence(Pictures(3), 5000));
  std::vector<uint32_t> dense;
  for (uint32_t t = 0; t < 40000; t += 100) dense.push_back(t);
  WriteAudio(dense);
  EXPECT_NE(Refusal(full).find("at byte offset 0 with its audio makes a VOBU of more than 976"),
            std::string::npos);
  // Without the audio the same stream is within the limits.
  WriteAll(VideoPath(), full);
  muxer.MultiplexTitle(VideoPath(), VobPath());
  EXPECT_EQ(muxer.vobuTable, (std::vector<uint32_t>{0, 976}));
  muxer.ReleaseAudio();

  Bytes manyPictures = MakeSequence(Pictures(6), 7000);
  Append(manyPictures, MakeSequence(Pictures(33), 70000));
  EXPECT_NE(Refusal(manyPictures).find("at byte offset 7000 holds more than 32 pictures"),
            std::string::npos);

  EXPECT_NE(Refusal({}).find("holds no data"), std::string::npos);

  // A title whose clock would pass 2^32 ticks.
  muxer.ptsOffset = 0xFFFF0000u;
  Bytes longTitle;
  for (int i = 0; i < 3; ++i) Append(longTitle, MakeSequence(Pictures(15), 5000));
  EXPECT_NE(Refusal(longTitle).find("at byte offset 5000 ends after 2^32 ticks"),
            std::string::npos);
}

TEST_F(MuxerTest, TitleBeyondThirtyBitsOfClockKeepsItsTimes) {
  // Presentation times past 2^30 are written in full, not wrapped.
  muxer.ptsOffset = (1u << 30) + 100;
  muxer.dtsOffset = (1u << 30) - 2903;
  Bytes stream;
  for (int i = 0; i < 2; ++i) Append(stream, MakeSequence(Pictures(15), 5000));
  const auto packs = ReadTitle(Mux(stream));
  const auto lbns = NavigationLbns(packs);
  ASSERT_EQ(lbns.size(), 2u);
  EXPECT_EQ(packs[1].video.pts, (1u << 30) + 100);
  EXPECT_EQ(packs[lbns[1] + 1].video.pts, (1u << 30) + 100 + 15 * 3003);
  EXPECT_EQ(packs[lbns[1] + 1].video.dts, (1u << 30) - 2903 + 15 * 3003);
  EXPECT_EQ(packs[lbns[1]].navigation.vobuStartPtm, (1u << 30) + 100 + 15 * 3003);
  EXPECT_EQ(packs[0].navigation.vobVideoEndPtm, (1u << 30) + 100 + 30 * 3003);
}

TEST_F(MuxerTest, ProgressIsReportedWhileReadingAndFinishing) {
  // 3000 blocks of video in 50 sequences.
  Bytes stream;
  for (int i = 0; i < 50; ++i) Append(stream, MakeSequence(Pictures(15), 3000 * 2048 / 50));
  Mux(stream);
  int multiplex = 0, navigation = 0;
  for (const auto& [stage, percent] : recorder.progress) {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    multiplex += stage == PLOVDEK_STAGE_MULTIPLEX;
    navigation += stage == PLOVDEK_STAGE_NAVIGATION;
  }
  EXPECT_EQ(multiplex, 3);
  EXPECT_GE(navigation, 2);
}

}  // namespace
}  // namespace plovdek::test
