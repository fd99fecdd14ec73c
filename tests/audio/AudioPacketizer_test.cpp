#include "audio/AudioPacketizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/WavFile.h"
#include "platform/ByteWriter.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using test::DataPath;
using test::ReadAll;
using test::RecordingHost;
using test::TempDir;
using test::WriteAll;

using Bytes = std::vector<uint8_t>;
constexpr size_t kPack = 2048;
constexpr uint32_t kStart = 8003;

// The time stamp of a PTS field read back independently of the writer.
uint64_t ReadPts(const uint8_t* p) {
  return (uint64_t{p[0] & 0x0Eu} << 29) | (uint64_t{p[1]} << 22) | (uint64_t{p[2] & 0xFEu} << 14) |
         (uint64_t{p[3]} << 7) | (p[4] >> 1);
}

struct Output {
  Bytes avli;
  RecordingHost rec;
  bool avliExists = false;
  bool atempExists = false;
};

// Packetizes path as the build does, into a fresh work folder.
void Packetize(Output& run, uint8_t kind, const std::string& path, uint32_t startPts = kStart,
               CAudioPacketizer* keep = nullptr) {
  TempDir work;
  CAudioPacketizer own;
  CAudioPacketizer& p = keep ? *keep : own;
  p.host = &run.rec.host();
  p.progressWindow = &run.rec.host();
  p.stream.kind = static_cast<AudioKind>(kind);
  p.workFolder = work.path();
  p.startPts = startPts;
  p.PacketizeAudio(path);
  run.avliExists = test::Exists(work / "avli.tmp");
  run.atempExists = test::Exists(work / "atemp.mpg");
  if (run.avliExists) run.avli = ReadAll(work / "avli.tmp");
}

const uint8_t* PackAt(const Bytes& avli, size_t k) {
  return avli.data() + k * kPack;
}
ByteReader Reader(const uint8_t* pack) {
  return ByteReader(std::span<const uint8_t>(pack, kPack));
}

// Every complete pack: 2048 bytes, the pack header the muxer expects, a PTS.
void ExpectPackHeaders(const Bytes& avli, size_t packs, bool linearPcm) {
  ASSERT_GE(avli.size(), packs * kPack);
  const Bytes scr = linearPcm ? Bytes(6, 0) : Bytes{0x44, 0x00, 0x04, 0x00, 0x04, 0x01};
  for (size_t k = 0; k < packs; ++k) {
    SCOPED_TRACE("pack " + std::to_string(k));
    const uint8_t* p = PackAt(avli, k);
    EXPECT_EQ(Bytes(p, p + 4), (Bytes{0x00, 0x00, 0x01, 0xBA}));
    EXPECT_EQ(Bytes(p + 4, p + 10), scr);
    EXPECT_EQ(Bytes(p + 10, p + 14), (Bytes{0x01, 0x89, 0xC3, 0xF8}));
    EXPECT_EQ(p[23] & 0xF1, 0x21);
    EXPECT_EQ(p[25] & 1, 1);
    EXPECT_EQ(p[27] & 1, 1);
  }
}

// A stream of frames of frameSize bytes, each opening with header, the rest
// filled with a byte that forms no header; total bytes in all.
Bytes FrameStream(const Bytes& header, size_t frameSize, size_t total) {
  Bytes s(total, 0x55);
  for (size_t at = 0; at + header.size() <= total; at += frameSize)
    std::copy(header.begin(), header.end(), s.begin() + static_cast<long>(at));
  return s;
}

TEST(AudioPacketizer, PtsBytes) {
  struct Case {
    uint32_t t;
    Bytes bytes;
  };
  const Case cases[] = {
      {8003, {0x21, 0x00, 0x01, 0x3E, 0x87}},
      {0, {0x21, 0x00, 0x01, 0x00, 0x01}},
      // Bits 31 and 30 go to the first byte; bit 32 stays 0.
      {0xFFFFFFFF, {0x27, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x40000000, {0x23, 0x00, 0x01, 0x00, 0x01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    Bytes got;
    for (int k = 0; k < 5; ++k) got.push_back(CAudioPacketizer::PtsByte(c.t, k));
    EXPECT_EQ(got, c.bytes);
    EXPECT_EQ(ReadPts(got.data()), c.t);
  }
}

TEST(AudioPacketizer, KindsWithoutPacketizerLeaveNoFile) {
  for (uint8_t kind : {0, 1, 4, 12}) {
    SCOPED_TRACE(int{kind});
    TempDir work;
    WriteAll(work / "avli.tmp", {1, 2, 3});
    CAudioPacketizer p;
    p.stream.kind = static_cast<AudioKind>(kind);
    p.workFolder = work.path();
    p.startPts = kStart;
    p.PacketizeAudio(DataPath("ps-lpcm.mpg"));
    EXPECT_EQ(ReadAll(work / "avli.tmp"), (Bytes{1, 2, 3}));
    EXPECT_EQ(test::ListFolder(work.path()), std::vector<std::string>{"avli.tmp"});
  }
}

// MPEG audio ------------------------------------------------------------------

// Layer II at 48 kHz, 192 kbit/s: 576-byte frames.
TEST(AudioPacketizer, MpegAudioFixture) {
  Output run;
  const Bytes input = ReadAll(DataPath("mp2-48k-stereo.mp2"));
  Packetize(run, 2, DataPath("mp2-48k-stereo.mp2"));
  // 48384 bytes: 23 full payloads of 2020 bytes and a last one of 1924.
  ASSERT_EQ(input.size(), 48384u);
  ASSERT_EQ(run.avli.size(), 24 * kPack);
  ExpectPackHeaders(run.avli, 24, false);
  const uint8_t* first = PackAt(run.avli, 0);
  EXPECT_EQ(Bytes(first + 14, first + 28), (Bytes{0x00, 0x00, 0x01, 0xC0, 0x07, 0xEC, 0x80, 0x80,
                                                  0x05, 0x21, 0x00, 0x01, 0x3E, 0x87}));
  // Four headers begin in the first payload, at 0, 576, 1152 and 1728.
  EXPECT_EQ(ReadPts(PackAt(run.avli, 1) + 23), kStart + 4 * 2160);
  // Each pack's time is that of the first frame that begins in it.
  Bytes payloads;
  for (size_t k = 0; k < 24; ++k) {
    const uint8_t* p = PackAt(run.avli, k);
    const size_t offset = payloads.size();
    const uint64_t framesBefore = (offset + 575) / 576;
    EXPECT_EQ(ReadPts(p + 23), kStart + framesBefore * 2160) << "pack " << k;
    const size_t length = Reader(p).Be16(18) - 8;
    payloads.insert(payloads.end(), p + 28, p + 28 + length);
  }
  EXPECT_EQ(payloads, input);
  const uint8_t* last = PackAt(run.avli, 23);
  EXPECT_EQ(Reader(last).Be16(18), 1924 + 8);
  EXPECT_EQ(Bytes(last + 28 + 1924, last + 28 + 1924 + 6),
            (Bytes{0x00, 0x00, 0x01, 0xBE, 0x00, 2014 - 1924}));
  EXPECT_EQ(Bytes(last + 28 + 1930, last + kPack), Bytes(2014 - 1924, 0xFF));
}

// How the stream ends, for the bytes d left behind the last full payload.
TEST(AudioPacketizer, MpegAudioEndings) {
  const Bytes header = {0xFF, 0xFD, 0xA4, 0x00};
  struct Case {
    size_t fullPayloads;
    size_t d;
    size_t packs;
    uint16_t lastPesLength;
    uint8_t lastHeaderDataLength;
    size_t paddingLength;  // of the last pack; 0 for none
  };
  const Case cases[] = {
      {3, 1000, 4, 1008, 5, 1014}, {0, 0, 1, 8, 5, 2014},  // an empty file
      {3, 2014, 4, 2022, 5, 0},                            // a padding packet of length 0
      {3, 2015, 4, 2028, 10, 0},                           // five stuffing bytes in the PES header
      {3, 2019, 4, 2028, 6, 0},    {3, 2020, 4, 2028, 5, 0},  // exactly full: no filler
      {3, 2022, 5, 10, 5, 2012},                              // one more full pack, then 2 bytes
      {3, 2023, 5, 11, 5, 2011},   {0, 100, 1, 108, 5, 1914},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("d = " + std::to_string(c.d) + " after " + std::to_string(c.fullPayloads));
    TempDir dir;
    const Bytes input = FrameStream(header, 576, c.fullPayloads * 2020 + c.d);
    WriteAll(dir / "in.mp2", input);
    Output run;
    Packetize(run, 2, dir / "in.mp2");
    ASSERT_EQ(run.avli.size(), c.packs * kPack);
    ExpectPackHeaders(run.avli, c.packs, false);
    const uint8_t* last = PackAt(run.avli, c.packs - 1);
    ByteReader r = Reader(last);
    EXPECT_EQ(r.Be16(18), c.lastPesLength);
    EXPECT_EQ(r.U8(22), c.lastHeaderDataLength);
    const size_t dataStart = 23 + c.lastHeaderDataLength;
    EXPECT_EQ(Bytes(last + 28, last + dataStart), Bytes(dataStart - 28, 0xFF));
    const size_t dataLength = c.lastPesLength - 3 - c.lastHeaderDataLength;
    if (c.lastPesLength < 2028) {
      const size_t pad = dataStart + dataLength;
      EXPECT_EQ(r.Be32(pad), 0x000001BEu);
      EXPECT_EQ(r.Be16(pad + 4), c.paddingLength);
      EXPECT_EQ(pad + 6 + c.paddingLength, kPack);
      EXPECT_EQ(Bytes(last + pad + 6, last + kPack), Bytes(c.paddingLength, 0xFF));
    } else {
      EXPECT_EQ(dataStart + dataLength, kPack);
    }
    // The data of all packs, in order, is the whole input.
    Bytes payloads;
    for (size_t k = 0; k < c.packs; ++k) {
      ByteReader pk = Reader(PackAt(run.avli, k));
      const size_t start = 23 + pk.U8(22);
      const size_t length = pk.Be16(18) - 3 - pk.U8(22);
      auto data = pk.Bytes(start, length);
      payloads.insert(payloads.end(), data.begin(), data.end());
    }
    EXPECT_EQ(payloads, input);
  }
}

// Only exact repeats of the file's first four bytes count, and a header that
// begins in the last three bytes of a payload counts in that payload.
TEST(AudioPacketizer, MpegAudioCountsReferenceHeaders) {
  const Bytes header = {0xFF, 0xFD, 0xA4, 0x00};
  Bytes input(3 * 2020 + 500, 0x55);
  auto put = [&](size_t at, const Bytes& h) { std::copy(h.begin(), h.end(), input.begin() + at); };
  put(0, header);
  put(2017, header);                          // begins in the first payload's last 3 bytes
  put(2020 + 100, {0xFF, 0xFD, 0xA6, 0x00});  // padding bit set: not counted
  put(2020 + 600, header);
  put(2 * 2020 + 10, header);
  Output run;
  TempDir dir;
  WriteAll(dir / "in.mp2", input);
  Packetize(run, 2, dir / "in.mp2");
  ASSERT_EQ(run.avli.size(), 4 * kPack);
  EXPECT_EQ(ReadPts(PackAt(run.avli, 0) + 23), kStart);
  EXPECT_EQ(ReadPts(PackAt(run.avli, 1) + 23), kStart + 2 * 2160);
  EXPECT_EQ(ReadPts(PackAt(run.avli, 2) + 23), kStart + 3 * 2160);
  EXPECT_EQ(ReadPts(PackAt(run.avli, 3) + 23), kStart + 4 * 2160);
}

// Time stamps wrap at 2^32; bit 32 of the field stays 0.
TEST(AudioPacketizer, TimeStampsWrap) {
  const uint32_t start = 0xFFFFFFFFu - 4000;
  Output run;
  Packetize(run, 2, DataPath("mp2-48k-stereo.mp2"), start);
  const uint8_t* second = PackAt(run.avli, 1);
  EXPECT_EQ(ReadPts(PackAt(run.avli, 0) + 23), start);
  EXPECT_EQ(ReadPts(second + 23), static_cast<uint32_t>(start + 4 * 2160));
  EXPECT_EQ(second[23] & 0x0E, 0);
}

// AC-3 ------------------------------------------------------------------------

// AC-3 at 48 kHz and 448 kbit/s: 1792-byte frames with bsid 8 from offset
// lead (the bytes before it hold no header).
void ExpectAc3PacksOf(const Bytes& avli, const Bytes& frames, size_t lead = 0) {
  constexpr size_t kFrame = 1792;
  ASSERT_EQ((frames.size() - lead) % kFrame, 0u);
  // 2013 bytes in the first pack, 2016 in each later one; a shorter tail in
  // a last packet of its own, padded.
  const size_t later = (frames.size() - 2013 + 2015) / 2016;
  ASSERT_EQ(avli.size(), (1 + later) * kPack);
  ExpectPackHeaders(avli, 1 + later, false);
  const uint8_t* first = PackAt(avli, 0);
  EXPECT_EQ(Bytes(first + 14, first + 23),
            (Bytes{0x00, 0x00, 0x01, 0xBD, 0x07, 0xEC, 0x81, 0x81, 0x08}));
  // P-STD buffer extension, sub-stream 0x80 and two frames; the pointer and
  // the PTS of each pack follow below.
  EXPECT_EQ(Bytes(first + 28, first + 33), (Bytes{0x1E, 0x60, 0x3A, 0x80, 0x02}));
  EXPECT_EQ(ReadPts(PackAt(avli, 1) + 23), kStart + 5760);
  Bytes payloads;
  size_t counted = 0;
  for (size_t k = 0; k <= later; ++k) {
    SCOPED_TRACE("pack " + std::to_string(k));
    const uint8_t* p = PackAt(avli, k);
    const size_t sub = k == 0 ? 31 : 28;
    const size_t offset = payloads.size();
    const size_t size = k == 0 ? 2013 : std::min<size_t>(2016, frames.size() - offset);
    if (k > 0) {
      const auto length = static_cast<uint8_t>(size + 12);
      EXPECT_EQ(Bytes(p + 14, p + 23), (Bytes{0, 0, 1, 0xBD, static_cast<uint8_t>((size + 12) >> 8),
                                              length, 0x81, 0x80, 5}));
    }
    EXPECT_EQ(p[sub], 0x80);
    // Frames whose first byte lies in the payload.
    const size_t firstFrame = offset <= lead ? 0 : (offset - lead + kFrame - 1) / kFrame;
    size_t n = 0;
    while (lead + (firstFrame + n) * kFrame < offset + size && firstFrame + n < 63) ++n;
    EXPECT_EQ(ReadPts(p + 23), kStart + counted * 2880);
    EXPECT_EQ(p[sub + 1], n);
    EXPECT_EQ(Reader(p).Be16(sub + 2), n ? lead + firstFrame * kFrame - offset + 1 : 0);
    counted += n;
    payloads.insert(payloads.end(), p + sub + 4, p + sub + 4 + size);
    if (k > 0 && size < 2016) {
      EXPECT_EQ(Bytes(p + sub + 4 + size, p + sub + 8 + size), (Bytes{0, 0, 1, 0xBE}));
    }
  }
  EXPECT_EQ(payloads, Bytes(frames.begin(), frames.begin() + static_cast<long>(payloads.size())));
}

TEST(AudioPacketizer, Ac3Fixture) {
  const Bytes input = ReadAll(DataPath("ac3-48k-stereo.ac3"));
  Output run;
  Packetize(run, 3, DataPath("ac3-48k-stereo.ac3"));
  EXPECT_FALSE(run.atempExists);
  // 63 frames: the first pack, 55 later ones and one with the last 3 bytes.
  EXPECT_EQ(run.avli.size(), 57 * kPack);
  ExpectAc3PacksOf(run.avli, input);
}

// Frames are counted by stepping from header to header: a syncword and header
// inside a frame's data is no frame, and a frame that begins in the last five
// bytes of a payload counts in that packet although its header runs on.
TEST(AudioPacketizer, Ac3FramesAreCountedByTheirLength) {
  const Bytes frames = ReadAll(DataPath("ac3-48k-stereo.ac3"));
  struct Case {
    size_t lead;        // bytes without a header before the first frame
    size_t fakeHeader;  // where a copy of a frame header lands in frame data; 0 for none
  };
  // With 216 bytes ahead, frame 1 begins at 2008, in the last five bytes of
  // the first payload.
  for (const Case c :
       {Case{0, 1792 * 3 + 700}, Case{216, 0}, Case{216, 216 + 1792 * 5 + 2000 - 1792}}) {
    SCOPED_TRACE(std::to_string(c.lead) + " " + std::to_string(c.fakeHeader));
    Bytes input(c.lead, 0x5A);
    input.insert(input.end(), frames.begin(), frames.end());
    if (c.fakeHeader)
      std::copy_n(frames.begin(), 6, input.begin() + static_cast<long>(c.fakeHeader));
    TempDir dir;
    WriteAll(dir / "in.ac3", input);
    Output run;
    Packetize(run, 3, dir / "in.ac3");
    ExpectAc3PacksOf(run.avli, input, c.lead);
  }
}

TEST(AudioPacketizer, Ac3WrapperIsRemoved) {
  CAudioPacketizer p;
  Output run;
  Packetize(run, 3, DataPath("ac3-wrapped.ac3"), kStart, &p);
  EXPECT_EQ(p.ac3WrapperLength, 16u);
  EXPECT_EQ(p.ac3FrameLength, 1792u);
  EXPECT_FALSE(run.atempExists);
  Output bare;
  Packetize(bare, 3, DataPath("ac3-48k-stereo.ac3"));
  EXPECT_EQ(run.avli, bare.avli);
}

// A syncword behind a few leading bytes whose first four bytes never repeat
// in the first block: packed as it stands.
TEST(AudioPacketizer, Ac3WrapperWithoutRepeatIsPackedAsItStands) {
  const Bytes frames = ReadAll(DataPath("ac3-48k-stereo.ac3"));
  Bytes input = {'J', 'U', 'N', 'K', 1, 2, 3, 4, 5, 6};
  input.insert(input.end(), frames.begin(), frames.end());
  TempDir dir;
  WriteAll(dir / "in.ac3", input);
  CAudioPacketizer p;
  Output run;
  Packetize(run, 3, dir / "in.ac3", kStart, &p);
  EXPECT_EQ(p.ac3WrapperLength, 0u);
  EXPECT_FALSE(run.atempExists);
  ASSERT_GE(run.avli.size(), kPack);
  EXPECT_EQ(Bytes(run.avli.begin() + 35, run.avli.begin() + 45),
            Bytes(input.begin(), input.begin() + 10));
  EXPECT_EQ(PackAt(run.avli, 0)[32], 2);
  EXPECT_EQ(Reader(PackAt(run.avli, 0)).Be16(33), 11);
}

// The bytes after the last full payload: a padding packet behind them, or,
// with 1 to 6 bytes to spare, stuffing in the PES header.
TEST(AudioPacketizer, Ac3TailEndsInAShorterPacket) {
  const Bytes frames = ReadAll(DataPath("ac3-48k-stereo.ac3"));
  for (size_t tail : {1, 100, 2009, 2010, 2015}) {
    SCOPED_TRACE(tail);
    Bytes input(frames.begin(), frames.begin() + 2013 + 2016 + tail);
    TempDir dir;
    WriteAll(dir / "in.ac3", input);
    Output run;
    Packetize(run, 3, dir / "in.ac3");
    ASSERT_EQ(run.avli.size(), 3 * kPack);
    const uint8_t* p = PackAt(run.avli, 2);
    const size_t room = 2016 - tail;
    const size_t stuffing = room <= 6 ? room : 0;
    const size_t data = 32 + stuffing;  // the sub-stream header at 28 + stuffing
    EXPECT_EQ(p[22], 5 + stuffing);
    for (size_t i = 0; i < stuffing; ++i) EXPECT_EQ(p[28 + i], 0xFF);
    EXPECT_EQ(p[28 + stuffing], 0x80);
    EXPECT_EQ(Reader(p).Be16(18), stuffing ? 2028u : 12 + tail);
    EXPECT_EQ(Bytes(p + data, p + data + tail),
              Bytes(input.end() - static_cast<long>(tail), input.end()));
    if (!stuffing) {
      EXPECT_EQ(Bytes(p + data + tail, p + data + tail + 4), (Bytes{0, 0, 1, 0xBE}));
    }
  }
}

TEST(AudioPacketizer, Ac3ShortSourceGivesNoPack) {
  TempDir dir;
  Bytes input = ReadAll(DataPath("ac3-48k-stereo.ac3"));
  input.resize(2012);
  WriteAll(dir / "short.ac3", input);
  Output run;
  Packetize(run, 3, dir / "short.ac3");
  EXPECT_TRUE(run.avliExists);
  EXPECT_TRUE(run.avli.empty());
  EXPECT_FALSE(run.atempExists);
}

// Linear PCM -------------------------------------------------------------------

Bytes Wav(size_t dataBytes) {
  Bytes b = test::StereoWav(dataBytes);
  for (size_t i = 0; i < dataBytes; ++i) b[44 + i] = static_cast<uint8_t>(i * 7 + i / 256);
  return b;
}

// An AIFF file whose sound data chunk has the given offset field.
Bytes Aiff(size_t soundBytes, uint32_t ssndOffset) {
  Bytes b(54 + soundBytes);
  ByteWriter w(b);
  w.Text(0, "FORM");
  w.Be32(4, static_cast<uint32_t>(46 + soundBytes));
  w.Text(8, "AIFF");
  w.Text(12, "COMM");
  w.Be32(16, 18);
  w.Be16(20, 2);
  w.Be32(22, static_cast<uint32_t>(soundBytes / 4));
  w.Be16(26, 16);
  w.Bytes(28, Bytes{0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0});
  w.Text(38, "SSND");
  w.Be32(42, static_cast<uint32_t>(8 + soundBytes));
  w.Be32(46, ssndOffset);
  w.Be32(50, 0);
  for (size_t i = 0; i < soundBytes; ++i) b[54 + i] = static_cast<uint8_t>(i * 5 + i / 256);
  return b;
}

// The 40 header bytes of linear PCM pack k.
Bytes LpcmHeader(size_t k) {
  const uint32_t t = kStart + static_cast<uint32_t>(k) * 900;
  Bytes h = {0x00, 0x00, 0x01, 0xBA, 0,    0,    0,    0,    0,    0,    0x01, 0x89,
             0xC3, 0xF8, 0x00, 0x00, 0x01, 0xBD, 0x07, 0x94, 0x81, 0x80, 0x0A};
  for (int i = 0; i < 5; ++i) h.push_back(CAudioPacketizer::PtsByte(t, i));
  const Bytes tail = k == 0 ? Bytes{0x1E, 0x60, 0x3A} : Bytes{0xFF, 0xFF, 0xFF};
  h.insert(h.end(), tail.begin(), tail.end());
  const Bytes rest = {0xFF, 0xFF, 0xA0, 0x06, 0x00, 0x04, 0x00, 0x01, 0x80};
  h.insert(h.end(), rest.begin(), rest.end());
  return h;
}

// What the packs of a linear PCM run must hold: header, samples in big-endian
// order, padding of 82; the last whole frames (320 bytes each), fewer than
// a pack holds, in a shorter packet with as many frame headers, padded.
Bytes ExpectedLpcm(const Bytes& samples, bool swap) {
  Bytes out;
  const size_t usable = samples.size() - samples.size() % 320;
  for (size_t k = 0; k * 1920 < usable; ++k) {
    const size_t n = std::min<size_t>(1920, usable - k * 1920);
    Bytes h = LpcmHeader(k);
    if (n < 1920) {
      ByteWriter(h).Be16(18, static_cast<uint16_t>(20 + n));
      h[34] = static_cast<uint8_t>(n / 320);
    }
    out.insert(out.end(), h.begin(), h.end());
    for (size_t i = 0; i < n; i += 2) {
      const uint8_t a = samples[k * 1920 + i];
      const uint8_t b = samples[k * 1920 + i + 1];
      out.push_back(swap ? b : a);
      out.push_back(swap ? a : b);
    }
    const size_t padding = 2048 - 40 - n - 6;
    const Bytes pad = {
        0x00, 0x00, 0x01, 0xBE, static_cast<uint8_t>(padding >> 8), static_cast<uint8_t>(padding)};
    out.insert(out.end(), pad.begin(), pad.end());
    out.insert(out.end(), padding, 0xFF);
  }
  return out;
}

TEST(AudioPacketizer, WavPacks) {
  struct Case {
    size_t dataBytes;
    size_t packs;
  };
  const Case cases[] = {
      {1920 * 3, 3},    // exactly at a pack boundary
      {1920 + 641, 2},  // two frames in a last, shorter packet; the rest is dropped
      {1920 + 319, 1},  // less than a frame after the last pack
      {0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataBytes);
    TempDir dir;
    const Bytes wav = Wav(c.dataBytes);
    WriteAll(dir / "in.wav", wav);
    Output run;
    Packetize(run, 10, dir / "in.wav");
    EXPECT_EQ(run.avli.size(), c.packs * kPack);
    EXPECT_EQ(run.avli, ExpectedLpcm(Bytes(wav.begin() + 44, wav.end()), true));
  }
}

TEST(AudioPacketizer, WavFixtureAndProgress) {
  const Bytes wav = ReadAll(DataPath("pcm-48k-stereo.wav"));
  Output run;
  Packetize(run, 10, DataPath("pcm-48k-stereo.wav"));
  // 384000 sample bytes behind a 44-byte header: 200 packs.
  ASSERT_EQ(run.avli.size(), 200 * kPack);
  ExpectPackHeaders(run.avli, 200, true);
  EXPECT_EQ(run.avli, ExpectedLpcm(Bytes(wav.begin() + 44, wav.end()), true));
  // One report after every pack, as a percentage of the file's payloads.
  ASSERT_EQ(run.rec.progress.size(), 200u);
  EXPECT_EQ(run.rec.progress.front(), std::make_pair(int{PLOVDEK_STAGE_AUDIO}, 0));
  EXPECT_EQ(run.rec.progress[99].second, 50);
  EXPECT_EQ(run.rec.progress.back().second, 100);
}

// The samples begin behind the first "data" at an even offset up to 98, and
// at 108 without one.
TEST(AudioPacketizer, WavDataChunkSearch) {
  struct Case {
    const char* name;
    size_t dataAt;  // where "data" stands; 0 for nowhere
    size_t samplesAt;
  };
  const Case cases[] = {
      {"canonical", 36, 44}, {"at 98", 98, 106}, {"at 99 is not seen", 99, 108}, {"none", 0, 108}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes wav = Wav(1920 * 2);
    ByteWriter(wav).Text(36, "junk");
    if (c.dataAt) ByteWriter(wav).Text(c.dataAt, "data");
    TempDir dir;
    WriteAll(dir / "in.wav", wav);
    Output run;
    Packetize(run, 10, dir / "in.wav");
    EXPECT_EQ(run.avli,
              ExpectedLpcm(Bytes(wav.begin() + static_cast<long>(c.samplesAt), wav.end()), true));
  }
}

TEST(AudioPacketizer, AiffPacks) {
  struct Case {
    size_t soundBytes;
    uint32_t ssndOffset;
    size_t packs;
  };
  const Case cases[] = {
      {1920 * 2 + 400, 0, 3},  // one frame in a shorter packet, 80 bytes dropped
      {1920 * 2, 0, 2},
      {1919, 0, 1},        // five frames
      {1920 + 320, 8, 2},  // the alignment bytes are packed as samples
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soundBytes);
    TempDir dir;
    const Bytes aiff = Aiff(c.soundBytes, c.ssndOffset);
    WriteAll(dir / "in.aiff", aiff);
    Output run;
    Packetize(run, 11, dir / "in.aiff");
    EXPECT_EQ(run.avli.size(), c.packs * kPack);
    EXPECT_EQ(run.avli, ExpectedLpcm(Bytes(aiff.begin() + 54, aiff.end()), false));
  }
}

TEST(AudioPacketizer, AiffFixture) {
  const Bytes aiff = ReadAll(DataPath("pcm-48k-stereo.aiff"));
  Output run;
  Packetize(run, 11, DataPath("pcm-48k-stereo.aiff"));
  // The sound data chunk's samples begin at 54.
  ASSERT_EQ(run.avli.size(), 200 * kPack);
  ExpectPackHeaders(run.avli, 200, true);
  EXPECT_EQ(run.avli, ExpectedLpcm(Bytes(aiff.begin() + 54, aiff.end()), false));
  EXPECT_TRUE(run.rec.progress.empty());  // reports after every 500 packs only
}

}  // namespace
}  // namespace plovdek

namespace plovdek {
namespace {

// A title's later audio streams: each written to its own work file, every
// pack with its stream's number in its stream id (MPEG audio) or sub-stream
// id (AC-3, linear PCM), and otherwise the bytes of the first stream.
TEST(AudioPacketizer, StreamsCarryTheirNumberAndGoToTheirOwnFile) {
  EXPECT_EQ(CAudioPacketizer::IntermediateFile(0), "avli.tmp");
  EXPECT_EQ(CAudioPacketizer::IntermediateFile(1), "avli2.tmp");
  EXPECT_EQ(CAudioPacketizer::IntermediateFile(7), "avli8.tmp");
  EXPECT_EQ(CAudioPacketizer::UnwrappedAc3File(0), "atemp.mpg");
  EXPECT_EQ(CAudioPacketizer::UnwrappedAc3File(3), "atemp4.mpg");
  struct Case {
    const char* fixture;
    uint8_t kind;
    size_t idAt;  // the byte that holds the id in every pack
    uint8_t firstId;
  };
  const Case cases[] = {
      {"mp2-48k-stereo.mp2", kAudioMpeg, 17, 0xC0},
      {"ac3-48k-stereo.ac3", kAudioAc3, 0, 0x80},  // 31 in the first pack, 28 after
      {"ac3-wrapped.ac3", kAudioAc3, 0, 0x80},
      {"pcm-48k-stereo.wav", kAudioWav, 33, 0xA0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    Output first;
    Packetize(first, c.kind, DataPath(c.fixture));
    for (uint8_t n : {uint8_t{1}, uint8_t{7}}) {
      SCOPED_TRACE(int{n});
      TempDir work;
      RecordingHost rec;
      CAudioPacketizer p;
      p.host = &rec.host();
      p.stream.kind = static_cast<AudioKind>(c.kind);
      p.workFolder = work.path();
      p.startPts = kStart;
      p.streamNumber = n;
      p.streamIndex = 2;
      p.PacketizeAudio(DataPath(c.fixture));
      EXPECT_EQ(test::ListFolder(work.path()), std::vector<std::string>{"avli3.tmp"});
      const Bytes packs = ReadAll(work / "avli3.tmp");
      ASSERT_EQ(packs.size(), first.avli.size());
      Bytes expected = first.avli;
      for (size_t k = 0; k * kPack < packs.size(); ++k) {
        const size_t at = k * kPack + (c.idAt ? c.idAt : k == 0 ? 31 : 28);
        ASSERT_EQ(expected[at], c.firstId) << "pack " << k;
        expected[at] = static_cast<uint8_t>(c.firstId + n);
      }
      EXPECT_EQ(packs, expected);
    }
  }
}

TEST(AudioPacketizer, StreamNumbersOutOfRangeAreRefused) {
  for (const auto& [index, number] : {std::pair<size_t, uint8_t>{8, 0}, {0, 8}}) {
    TempDir work;
    CAudioPacketizer p;
    p.stream.kind = kAudioMpeg;
    p.workFolder = work.path();
    p.streamIndex = index;
    p.streamNumber = number;
    EXPECT_THROW(p.PacketizeAudio(DataPath("mp2-48k-stereo.mp2")), std::invalid_argument);
    EXPECT_TRUE(test::ListFolder(work.path()).empty());
  }
}

}  // namespace
}  // namespace plovdek
