#include "audio/AudioPacketizer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "audio/AudioAnalyzer.h"
#include "audio/AudioPackFormat.h"
#include "platform/ByteWriter.h"
#include "platform/File.h"

namespace plovdek {

using namespace audio_pack;

namespace {

// Read-ahead room behind the pack: MPEG audio looks 4 bytes past a payload.
constexpr size_t kMpegLookAhead = 4;
constexpr size_t kPackBufferSize = kPackSize + 8;

// Progress denominators: payload bytes per pack.
constexpr uint64_t kCompressedProgressUnit = 2016;
constexpr uint64_t kLpcmProgressUnit = kLpcmPayload;

// AC-3 syncword and the bsid that a counted frame header carries (A/52 5.3).
constexpr uint8_t kAc3Sync0 = 0x0B;
constexpr uint8_t kAc3Sync1 = 0x77;
constexpr size_t kAc3BsidOffset = 5;
constexpr uint8_t kAc3BsidMask = 0xF8;
constexpr uint8_t kAc3Bsid8 = 0x40;
// Bytes compared when looking for the next wrapper.
constexpr size_t kWrapperSignature = 4;

// Where the linear PCM samples are taken to begin when the data chunk is not
// found in the first 100 bytes.
constexpr uint64_t kWavFallbackStart = 108;
constexpr uint64_t kAiffFallbackStart = 116;
constexpr size_t kWavDataSkip = 8;    // "data", size
constexpr size_t kAiffDataSkip = 16;  // "SSND", size, offset, blockSize

using Header4 = std::array<uint8_t, 4>;

// Offsets i in [0, positions) where bytes i to i+3 equal the header.
uint32_t CountHeaderMatches(const uint8_t* data, size_t positions, const Header4& header) {
  uint32_t n = 0;
  const uint8_t* q = data;
  const uint8_t* const end = data + positions;
  while (q < end) {
    q = static_cast<const uint8_t*>(std::memchr(q, header[0], static_cast<size_t>(end - q)));
    if (!q) break;
    if (std::memcmp(q, header.data(), header.size()) == 0) ++n;
    ++q;
  }
  return n;
}

// AC-3 frame headers in a payload: syncword with bsid 8, the bsid byte inside
// the payload. Returns the count and the offset of the first.
struct Ac3Count {
  uint8_t frames = 0;
  uint16_t firstAccessUnit = 0;  // offset of the first header plus one; 0 for none
};

Ac3Count CountAc3Headers(const uint8_t* payload, size_t size) {
  Ac3Count count;
  const size_t positions = size - kAc3BsidOffset;
  unsigned n = 0;
  for (size_t d = 0; d < positions; ++d) {
    const void* hit = std::memchr(payload + d, kAc3Sync0, positions - d);
    if (!hit) break;
    d = static_cast<size_t>(static_cast<const uint8_t*>(hit) - payload);
    if (payload[d + 1] != kAc3Sync1 || (payload[d + kAc3BsidOffset] & kAc3BsidMask) != kAc3Bsid8)
      continue;
    if (n == 0) count.firstAccessUnit = static_cast<uint16_t>(d + 1);
    ++n;
  }
  count.frames = static_cast<uint8_t>(n);
  return count;
}

// DVD linear PCM is big-endian: a WAV sample's two bytes change places.
void SwapBytePairs(uint8_t* data, size_t count) {
  for (size_t i = 0; i + 1 < count; i += 2) std::swap(data[i], data[i + 1]);
}

// Removes a work file when its stage ends, also through an exception.
class WorkFileGuard {
 public:
  explicit WorkFileGuard(std::string path) : path_(std::move(path)) {}
  ~WorkFileGuard() {
    try {
      RemoveFileIfExists(path_);
    } catch (const CFileException&) {
    }
  }
  WorkFileGuard(const WorkFileGuard&) = delete;
  WorkFileGuard& operator=(const WorkFileGuard&) = delete;
  void RemoveNow() { RemoveFile(path_); }

 private:
  std::string path_;
};

}  // namespace

CAudioPacketizer::~CAudioPacketizer() = default;

std::vector<uint8_t>& CAudioPacketizer::PackBuffer() {
  if (pack_.size() != kPackBufferSize) pack_.assign(kPackBufferSize, 0);
  return pack_;
}

ByteWriter CAudioPacketizer::PackWriter() {
  return ByteWriter(std::span<uint8_t>(PackBuffer()).first(kPackSize));
}

uint8_t CAudioPacketizer::PtsByte(uint32_t t, int k) {
  std::array<uint8_t, kPtsSize> field{};
  WritePts(field, 0, t);
  return field.at(static_cast<size_t>(k));
}

void CAudioPacketizer::PacketizeAudio(const std::string& path) {
  switch (kind) {
    case kAudioMpeg:
      return PacketizeMpegAudio(path);
    case kAudioAc3:
      return PacketizeAc3(path);
    case kAudioWav:
      return PacketizeWav(path);
    case kAudioAiff:
      return PacketizeAiff(path);
    default:
      return;  // no packetizer: no intermediate audio file
  }
}

// MPEG audio ---------------------------------------------------------------

void CAudioPacketizer::WriteMpegFullPack(CFile& out, uint32_t t) {
  ByteWriter pack = PackWriter();
  WritePackHeader(pack, kScrPlaceholder);
  WritePesHeader(pack, kMpegAudioStream0, kFullPesLength, kPesCopy, kPtsOnly,
                 static_cast<uint8_t>(kPtsSize), t);
  out.Write(pack.bytes().data(), kPackSize);
}

// The last d bytes (d at most 2020) of the stream, at byte 28 of the pack
// buffer. Up to 2014 bytes leave room for a padding packet; 2015 to 2019 bytes
// fill the pack through stuffing bytes in the PES header (2.4.3.6).
void CAudioPacketizer::WriteMpegLastPack(CFile& out, uint32_t t, size_t d) {
  std::vector<uint8_t>& buffer = PackBuffer();
  ByteWriter pack = PackWriter();
  WritePackHeader(pack, kScrPlaceholder);
  constexpr size_t kRoomForPadding = kMpegPayload - kPaddingHeaderSize;  // 2014
  if (d <= kRoomForPadding) {
    WritePesHeader(pack, kMpegAudioStream0, static_cast<uint16_t>(d + 8), kPesCopy, kPtsOnly,
                   static_cast<uint8_t>(kPtsSize), t);
    WritePadding(pack, kAfterPts + d, static_cast<uint16_t>(kRoomForPadding - d));
  } else {
    const size_t stuffing = kMpegPayload - d;
    std::memmove(buffer.data() + kAfterPts + stuffing, buffer.data() + kAfterPts, d);
    WritePesHeader(pack, kMpegAudioStream0, kFullPesLength, kPesCopy, kPtsOnly,
                   static_cast<uint8_t>(kPtsSize + stuffing), t);
    pack.Fill(kAfterPts, stuffing, 0xFF);
  }
  out.Write(buffer.data(), kPackSize);
}

void CAudioPacketizer::PacketizeMpegAudio(const std::string& path) {
  CFile in(path, CFile::modeRead);
  CFile out(IntermediatePath(), CFile::modeCreate | CFile::modeWrite);
  const uint64_t progressTotal = in.GetLength() / kCompressedProgressUnit;
  uint8_t* const data = PackBuffer().data() + kAfterPts;
  constexpr size_t kRead = kMpegPayload + kMpegLookAhead;  // 2024

  // The first four bytes of the file are the header that every frame of the
  // stream repeats. Each payload is read once; its last 4 bytes of
  // look-ahead open the next.
  size_t have = in.Read(data, kRead);
  Header4 reference{};
  std::copy_n(data, std::min(have, reference.size()), reference.begin());
  uint32_t t = startPts;
  uint64_t packs = 0;
  while (have == kRead) {
    const uint32_t n = CountHeaderMatches(data, kMpegPayload, reference);
    WriteMpegFullPack(out, t);
    t += n * kMpegFrameTicks;
    if (++packs % kProgressInterval == 0)
      SendProgress(progressWindow, ProgressStage::kAudioPackets, packs, progressTotal);
    std::memmove(data, data + kMpegPayload, kMpegLookAhead);
    have = kMpegLookAhead + in.Read(data + kMpegLookAhead, kMpegPayload);
  }

  const size_t d = have;
  const uint32_t n = d >= reference.size() ? CountHeaderMatches(data, d - 3, reference) : 0;
  if (d > kMpegPayload) {
    WriteMpegFullPack(out, t);
    t += n * kMpegFrameTicks;
    std::memmove(data, data + kMpegPayload, d - kMpegPayload);
    WriteMpegLastPack(out, t, d - kMpegPayload);
  } else {
    WriteMpegLastPack(out, t, d);
  }
  out.Close();
  in.Close();
}

// AC-3 ---------------------------------------------------------------------

// A wrapper is a fixed header in front of every frame: the first syncword
// within the first 48 bytes gives its length w, the next repetition of the
// file's first four bytes the frame length F. Without that repetition the
// file is packed as it stands.
void CAudioPacketizer::FindAc3Wrapper(CFile& source) {
  ac3WrapperLength = 0;
  ac3FrameLength = 0;
  uint8_t* const b = PackBuffer().data();
  const size_t length = source.Read(b, kPackSize);
  source.Seek(0, CFile::begin);
  size_t w = 0;
  while (w <= kMaxAc3Wrapper && w + 1 < length && !(b[w] == kAc3Sync0 && b[w + 1] == kAc3Sync1))
    ++w;
  if (w == 0 || w > kMaxAc3Wrapper || w + 1 >= length) return;
  // The next wrapper begins behind this one.
  for (size_t j = std::max<size_t>(kWrapperSignature, w + 1);
       j + kWrapperSignature <= length && j + kWrapperSignature <= kPackSize - 1; ++j) {
    if (std::memcmp(b + j, b, kWrapperSignature) == 0) {
      ac3WrapperLength = w;
      ac3FrameLength = j - w;
      return;
    }
  }
}

// Copies the frames without their wrappers; a last frame shorter than F is
// copied as far as it goes.
void CAudioPacketizer::UnwrapAc3(CFile& source, const std::string& targetPath) {
  CFile target(targetPath, CFile::modeCreate | CFile::modeWrite);
  uint8_t* const b = PackBuffer().data();
  for (;;) {
    if (source.Read(b, ac3WrapperLength) == 0) break;
    const size_t got = source.Read(b, ac3FrameLength);
    target.Write(b, got);
    if (got < ac3FrameLength) break;
  }
  target.Close();
}

void CAudioPacketizer::PacketizeAc3Frames(CFile& source, CFile& out) {
  const uint64_t progressTotal = source.GetLength() / kCompressedProgressUnit;
  std::vector<uint8_t>& buffer = PackBuffer();
  ByteWriter pack = PackWriter();
  uint32_t t = startPts;

  // First pack: PTS and the P-STD buffer extension. A source shorter than its
  // payload gives no pack, as a short last payload does.
  uint8_t* payload = buffer.data() + kAc3FirstSubStream + kAc3PrivateHeaderSize;
  if (source.Read(payload, kAc3FirstPayload) < kAc3FirstPayload) return;
  Ac3Count count = CountAc3Headers(payload, kAc3FirstPayload);
  WritePackHeader(pack, kScrPlaceholder);
  WritePesHeader(pack, kPrivateStream1, kFullPesLength, kPesOriginal, kPtsAndExtension,
                 static_cast<uint8_t>(kPtsSize + kPstdExtension.size()), t);
  pack.Bytes(PES_EXTENSION_FLAGS, kPstdExtension);
  pack.U8(kAc3FirstSubStream, kAc3SubStream0);
  pack.U8(kAc3FirstSubStream + 1, count.frames);
  pack.Be16(kAc3FirstSubStream + 2, count.firstAccessUnit);
  out.Write(buffer.data(), kPackSize);
  t += count.frames * kAc3FrameTicks;

  payload = buffer.data() + kAc3LaterSubStream + kAc3PrivateHeaderSize;
  uint64_t packs = 0;
  while (source.Read(payload, kAc3LaterPayload) == kAc3LaterPayload) {
    count = CountAc3Headers(payload, kAc3LaterPayload);
    WritePackHeader(pack, kScrPlaceholder);
    WritePesHeader(pack, kPrivateStream1, kFullPesLength, kPesOriginal, kPtsOnly,
                   static_cast<uint8_t>(kPtsSize), t);
    pack.U8(kAc3LaterSubStream, kAc3SubStream0);
    pack.U8(kAc3LaterSubStream + 1, count.frames);
    pack.Be16(kAc3LaterSubStream + 2, count.firstAccessUnit);
    out.Write(buffer.data(), kPackSize);
    t += count.frames * kAc3FrameTicks;
    if (++packs % kProgressInterval == 0)
      SendProgress(progressWindow, ProgressStage::kAudioPackets, packs, progressTotal);
  }
  // The bytes of a last payload shorter than 2016 are not packed.
}

void CAudioPacketizer::PacketizeAc3(const std::string& path) {
  const std::string unwrappedPath = workFolder + kUnwrappedAc3File;
  WorkFileGuard unwrapped(unwrappedPath);
  {
    CFile in(path, CFile::modeRead);
    FindAc3Wrapper(in);
    if (ac3WrapperLength) {
      UnwrapAc3(in, unwrappedPath);
    } else {
      CFile(unwrappedPath, CFile::modeCreate | CFile::modeWrite).Close();
    }
    in.Close();
  }
  {
    CFile source(ac3WrapperLength ? unwrappedPath : path, CFile::modeRead);
    CFile out(IntermediatePath(), CFile::modeCreate | CFile::modeWrite);
    PacketizeAc3Frames(source, out);
    out.Close();
    source.Close();
  }
  unwrapped.RemoveNow();
}

// Linear PCM ---------------------------------------------------------------

// Bytes 0 to 39 of a linear PCM pack: pack header, PES header with the first
// pack's P-STD extension or stuffing, and the fixed linear PCM header.
void CAudioPacketizer::WriteLpcmHeader(uint32_t packNumber, uint32_t t) {
  ByteWriter pack = PackWriter();
  WritePackHeader(pack, kScrZero);
  WritePesHeader(pack, kPrivateStream1, kLpcmPesLength, kPesOriginal, kPtsOnly,
                 kLpcmHeaderDataLength, t);
  if (packNumber == 0)
    pack.Bytes(PES_EXTENSION_FLAGS, kPstdExtension);
  else
    pack.Fill(PES_EXTENSION_FLAGS, kPstdExtension.size(), 0xFF);
  pack.Fill(LPCM_STUFFING, 2, 0xFF);
  pack.U8(LPCM_SUB_STREAM_ID, kLpcmSubStream0);
  pack.U8(NUMBER_OF_FRAME_HEADERS, kLpcmFrameHeaders);
  pack.Be16(FIRST_ACCESS_UNIT_POINTER, kLpcmFirstAccessUnit);
  pack.U8(AUDIO_FRAME_NUMBER, kLpcmFrameNumber);
  pack.U8(LPCM_FORMAT, kLpcm16Bit48kStereo);
  pack.U8(DYNAMIC_RANGE_CONTROL, kLpcmDynamicRange);
}

// Opens the source at its first sample: behind the first data chunk
// identifier at an even offset among the first 100 bytes, else at fallback.
// Returns the length of the file.
uint64_t CAudioPacketizer::OpenLpcmSource(CFile& source, const std::string& path,
                                          std::string_view dataChunk, size_t skip,
                                          uint64_t fallback) {
  source.Open(path, CFile::modeRead);
  std::array<uint8_t, CAudioAnalyzer::kChunkSearchEnd> window{};
  const size_t got = source.Read(window.data(), window.size());
  uint64_t start = fallback;
  for (size_t i = 0; i + dataChunk.size() <= got; i += 2) {
    if (std::memcmp(window.data() + i, dataChunk.data(), dataChunk.size()) == 0) {
      start = i + skip;
      break;
    }
  }
  source.Seek(static_cast<int64_t>(start), CFile::begin);
  return source.GetLength();
}

void CAudioPacketizer::PacketizeWav(const std::string& path) {
  CFile in;
  const uint64_t progressTotal =
      OpenLpcmSource(in, path, "data", kWavDataSkip, kWavFallbackStart) / kLpcmProgressUnit;
  CFile out(IntermediatePath(), CFile::modeCreate | CFile::modeWrite);
  std::vector<uint8_t>& buffer = PackBuffer();
  ByteWriter pack = PackWriter();
  uint8_t* const samples = buffer.data() + kLpcmHeaderEnd;
  uint32_t t = startPts;
  for (uint32_t k = 0;; ++k) {
    WriteLpcmHeader(k, t);
    t += kLpcmPackTicks;
    const size_t got = in.Read(samples, kLpcmPayload);
    // A sample's bytes stay together: an odd last byte is dropped.
    const size_t whole = got & ~size_t{1};
    SwapBytePairs(samples, whole);
    if (got < kLpcmPayload) {
      // The incomplete last pack ends the file; the muxer reads whole packs only.
      out.Write(buffer.data(), kLpcmHeaderEnd + whole);
      break;
    }
    WritePadding(pack, kLpcmPaddingStart, kLpcmPaddingLength);
    out.Write(buffer.data(), kPackSize);
    SendProgress(progressWindow, ProgressStage::kAudioPackets, k + 1, progressTotal);
  }
  out.Close();
  in.Close();
}

void CAudioPacketizer::PacketizeAiff(const std::string& path) {
  CFile in;
  const uint64_t progressTotal =
      OpenLpcmSource(in, path, "SSND", kAiffDataSkip, kAiffFallbackStart) / kLpcmProgressUnit;
  CFile out(IntermediatePath(), CFile::modeCreate | CFile::modeWrite);
  std::vector<uint8_t>& buffer = PackBuffer();
  ByteWriter pack = PackWriter();
  uint8_t* const samples = buffer.data() + kLpcmHeaderEnd;
  uint32_t t = startPts;
  for (uint32_t k = 0;; ++k) {
    // Only a whole payload is packed.
    if (in.Read(samples, kLpcmPayload) < kLpcmPayload) break;
    WriteLpcmHeader(k, t);
    t += kLpcmPackTicks;
    WritePadding(pack, kLpcmPaddingStart, kLpcmPaddingLength);
    out.Write(buffer.data(), kPackSize);
    if ((k + 1) % kProgressInterval == 0)
      SendProgress(progressWindow, ProgressStage::kAudioPackets, k + 1, progressTotal);
  }
  out.Close();
  in.Close();
}

}  // namespace plovdek
