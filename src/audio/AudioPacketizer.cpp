#include "audio/AudioPacketizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "audio/AudioAnalyzer.h"
#include "audio/AudioFrameWalk.h"
#include "audio/AudioPackFormat.h"
#include "audio/AudioSourceWindow.h"
#include "mpeg/AudioFrameHeader.h"
#include "platform/ByteWriter.h"
#include "platform/File.h"
#include "platform/Messages.h"
#include "platform/WorkFileGuard.h"

namespace plovdek {

using namespace audio_pack;

namespace {

// The source file's own buffer: every read of the staging buffer is larger,
// so it goes straight to the staging buffer without a copy.
constexpr size_t kSourceBuffer = kPackSize;

// MPEG audio looks 4 bytes past a payload for a header that begins in it.
constexpr size_t kMpegLookAhead = 4;
constexpr size_t kMpegRead = kMpegPayload + kMpegLookAhead;  // 2024

// Progress denominators: payload bytes per pack.
constexpr uint64_t kCompressedProgressUnit = 2016;
constexpr uint64_t kLpcmProgressUnit = kLpcmPayload;

// AC-3: a payload is read with the bytes of a frame header that give its
// length behind it.
constexpr uint8_t kAc3Sync0 = kAc3SyncWord[0];
constexpr uint8_t kAc3Sync1 = kAc3SyncWord[1];
// The block a wrapper is looked for in.
constexpr size_t kWrapperSearchBlock = kPackSize;

// Linear PCM: the data chunk is searched in the first 100 bytes; without it
// the samples are taken to begin at a fixed offset.
constexpr size_t kChunkSearchWindow = CAudioAnalyzer::kChunkSearchEnd;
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

// The AC-3 frames that begin in a payload: number_of_frame_headers and
// first_access_unit_pointer.
struct Ac3Count {
  uint8_t frames = 0;
  uint16_t firstAccessUnit = 0;  // offset of the first header plus one; 0 for none
};

// The length of the AC-3 frame whose header is at p, 0 when no usable
// header is there.
size_t Ac3FrameLength(std::span<const uint8_t> window, size_t p) {
  if (p >= window.size()) return 0;
  const AudioFrameHeader h = ReadAc3FrameHeader(window.subspan(p));
  return h.usable() ? h.length : 0;
}

// The first usable AC-3 header at or after from and before end, else end.
size_t FindAc3Header(std::span<const uint8_t> window, size_t from, size_t end) {
  for (size_t d = from; d < end; ++d) {
    const void* hit = std::memchr(window.data() + d, kAc3Sync0, end - d);
    if (!hit) break;
    d = static_cast<size_t>(static_cast<const uint8_t*>(hit) - window.data());
    if (d + 1 < window.size() && window[d + 1] == kAc3Sync1 && Ac3FrameLength(window, d) != 0)
      return d;
  }
  return end;
}

// Frames are found by stepping from header to header by the frame length
// (A/52 5.4.1.4): a syncword pattern inside a frame's data is no frame. The
// stream is searched only where no header stands at the step. nextFrame
// carries the step from one payload to the next; window holds the payload's
// size bytes and what follows of the stream.
Ac3Count CountAc3Frames(std::span<const uint8_t> window, size_t size, size_t& nextFrame) {
  Ac3Count count;
  size_t at = nextFrame;
  unsigned n = 0;
  while (at < size) {
    const size_t length = Ac3FrameLength(window, at);
    if (length == 0) {
      at = FindAc3Header(window, at + 1, size);
      continue;
    }
    if (n == 0) count.firstAccessUnit = static_cast<uint16_t>(at + 1);
    ++n;
    at += length;
  }
  nextFrame = at - size;
  count.frames = static_cast<uint8_t>(n);
  return count;
}

// DVD linear PCM is big-endian: the two bytes of each little-endian sample
// change places, eight samples at a time in one vector.
void SwapBytePairs(uint8_t* data, size_t count) {
  using Samples = uint16_t __attribute__((vector_size(16)));
  size_t i = 0;
  for (; i + sizeof(Samples) <= count; i += sizeof(Samples)) {
    Samples v;
    std::memcpy(&v, data + i, sizeof v);
    v = (v << 8) | (v >> 8);
    std::memcpy(data + i, &v, sizeof v);
  }
  for (; i + 1 < count; i += 2) std::swap(data[i], data[i + 1]);
}

// Every pack went out as it was counted: the intermediate file holds as many
// bytes as the packs written.
void CheckWritten(const CFile& out, uint64_t expected) {
  if (out.GetPosition() != expected)
    throw std::logic_error(out.GetFilePath() + " holds " + std::to_string(out.GetPosition()) +
                           " bytes where " + std::to_string(expected) + " were packed");
}

}  // namespace

CAudioPacketizer::~CAudioPacketizer() = default;

std::string CAudioPacketizer::IntermediateFile(size_t stream) {
  if (stream == 0) return kIntermediateFile;
  return "avli" + std::to_string(stream + 1) + ".tmp";
}

std::string CAudioPacketizer::UnwrappedAc3File(size_t stream) {
  if (stream == 0) return kUnwrappedAc3File;
  return "atemp" + std::to_string(stream + 1) + ".mpg";
}

std::string CAudioPacketizer::IntermediatePath() const {
  if (streamIndex >= kMaxStreams || streamNumber > kMaxStreamNumber)
    throw std::invalid_argument("audio stream " + std::to_string(streamIndex) + ", number " +
                                std::to_string(streamNumber) + ": out of range");
  return workFolder + IntermediateFile(streamIndex);
}

void CAudioPacketizer::PrepareBuffers() {
  if (pack_.size() != kPackSize) pack_.assign(kPackSize, 0);
  if (stage_.size() != AudioSourceWindow::kStageSize)
    stage_.assign(AudioSourceWindow::kStageSize, 0);
}

ByteWriter CAudioPacketizer::PackWriter() {
  return ByteWriter(std::span<uint8_t>(pack_));
}

uint8_t CAudioPacketizer::PtsByte(uint32_t t, int k) {
  std::array<uint8_t, kPtsSize> field{};
  ps::WriteTimeStamp(field, 0, ps::kPtsOnlyPrefix, t);
  return field[static_cast<size_t>(k)];
}

void CAudioPacketizer::PacketizeAudio(const std::string& path) {
  switch (stream.kind) {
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

// Bytes 0 to 27 of a full MPEG audio pack.
void CAudioPacketizer::WriteMpegPackHeader(uint32_t t) {
  ByteWriter pack = PackWriter();
  WritePackHeader(pack, kScrPlaceholder);
  WritePesHeader(pack, kMpegAudioStream0 + streamNumber, kFullPesLength, kPesCopy, kPtsOnly,
                 static_cast<uint8_t>(kPtsSize), t);
}

// The last d bytes (d at most 2020) of the stream, at byte 28 of the pack
// buffer. Up to 2014 bytes leave room for a padding packet; 2015 to 2019 bytes
// fill the pack through stuffing bytes in the PES header (2.4.3.6).
void CAudioPacketizer::WriteMpegLastPack(CFile& out, uint32_t t, size_t d) {
  ByteWriter pack = PackWriter();
  WritePackHeader(pack, kScrPlaceholder);
  constexpr size_t kRoomForPadding = kMpegPayload - kPaddingHeaderSize;  // 2014
  if (d <= kRoomForPadding) {
    WritePesHeader(pack, kMpegAudioStream0 + streamNumber, static_cast<uint16_t>(d + 8), kPesCopy,
                   kPtsOnly, static_cast<uint8_t>(kPtsSize), t);
    WritePadding(pack, kAfterPts + d);
  } else {
    const size_t stuffing = kMpegPayload - d;
    std::memmove(pack_.data() + kAfterPts + stuffing, pack_.data() + kAfterPts, d);
    WritePesHeader(pack, kMpegAudioStream0 + streamNumber, kFullPesLength, kPesCopy, kPtsOnly,
                   static_cast<uint8_t>(kPtsSize + stuffing), t);
    pack.Fill(kAfterPts, stuffing, 0xFF);
  }
  out.Write(pack_.data(), kPackSize);
}

void CAudioPacketizer::PacketizeMpegAudio(const std::string& path) {
  PrepareBuffers();
  CFile in(path, FileRole::kInput, CFile::modeRead, kSourceBuffer);
  RequireAnalysedFile(in, stream.identity);
  CFile out(IntermediatePath(), FileRole::kWork, CFile::modeCreate | CFile::modeWrite);
  const uint64_t progressTotal = in.GetLength() / kCompressedProgressUnit;
  AudioSourceWindow window(in, stage_);
  AudioFrameWalk source(window, stream.firstFrame, {path, SkipToFirstFrame(window)});
  source.ReportSearch(progressWindow, in.GetLength());
  ByteWriter pack = PackWriter();

  // Each payload of 2020 bytes is seen with the 4 bytes behind it, so that a
  // header beginning in its last three bytes counts in it. The first four
  // bytes of the stream are the header that every frame repeats.
  size_t have = source.Fill(kMpegRead);
  Header4 reference{};
  std::copy_n(source.data(), std::min(have, reference.size()), reference.begin());
  uint32_t t = startPts;
  uint64_t packs = 0;
  WriteMpegPackHeader(t);
  while (have == kMpegRead) {
    const uint32_t n = CountHeaderMatches(source.data(), kMpegPayload, reference);
    WritePts(pack, PTS, t);
    out.Write(pack_.data(), kAfterPts);
    out.Write(source.data(), kMpegPayload);
    source.Consume(kMpegPayload);
    t += n * kMpegFrameTicks;
    if (++packs % kProgressInterval == 0)
      SendProgress(progressWindow, ProgressStage::kAudioPackets, packs, progressTotal);
    have = source.Fill(kMpegRead);
  }

  // d bytes remain, d < 2024: one more full pack when they are more than
  // 2020, then the last pack.
  size_t d = have;
  const uint32_t n =
      d >= reference.size() ? CountHeaderMatches(source.data(), d - 3, reference) : 0;
  if (d > kMpegPayload) {
    WritePts(pack, PTS, t);
    out.Write(pack_.data(), kAfterPts);
    out.Write(source.data(), kMpegPayload);
    source.Consume(kMpegPayload);
    t += n * kMpegFrameTicks;
    d -= kMpegPayload;
    ++packs;
  }
  std::memcpy(pack_.data() + kAfterPts, source.data(), d);
  WriteMpegLastPack(out, t, d);
  CheckWritten(out, (packs + 1) * kPackSize);
  RequireAnalysedFile(in, stream.identity);
  out.Close();
  in.Close();
  WarnOfGaps(source);
}

// The analysed stream begins with its first whole frame: the bytes in front
// of it (an ID3v2 tag, or what the analysis warned of) are passed over. A
// stream not analysed is packed from its first byte.
uint64_t CAudioPacketizer::SkipToFirstFrame(AudioSourceWindow& source) {
  if (!stream.firstFrame.usable()) return 0;
  uint64_t left = stream.syncOffset;
  while (left > 0) {
    const size_t got = source.Fill(static_cast<size_t>(std::min<uint64_t>(left, kPackSize)));
    if (got == 0) break;
    source.Consume(got);
    left -= got;
  }
  return stream.syncOffset - left;
}

void CAudioPacketizer::WarnOfGaps(const AudioFrameWalk& walk) {
  const std::string warning = walk.GapWarning();
  if (!warning.empty()) MessageBox(kMsgLiteral, warning, {}, kStyleExclamation);
}

// AC-3 ---------------------------------------------------------------------

// A wrapper in front of every frame (FindAc3Wrapper) is taken out; without
// one the file is packed as it stands.
void CAudioPacketizer::FindAc3Wrapper(const uint8_t* b, size_t length) {
  const Ac3Wrapper wrapper = plovdek::FindAc3Wrapper({b, length});
  ac3WrapperLength = wrapper.length;
  ac3FrameLength = wrapper.frameLength;
}

// Copies the frames without their wrappers; a last frame shorter than F is
// copied as far as it goes.
void CAudioPacketizer::UnwrapAc3(AudioSourceWindow& source, const std::string& targetPath) {
  CFile target(targetPath, FileRole::kWork, CFile::modeCreate | CFile::modeWrite);
  for (uint64_t frames = 1;; ++frames) {
    const size_t wrapper = source.Fill(ac3WrapperLength);
    if (wrapper == 0) break;
    source.Consume(wrapper);
    const size_t got = source.Fill(ac3FrameLength);
    target.Write(source.data(), got);
    source.Consume(got);
    if (got < ac3FrameLength) break;
    // A progress point, so that a cancel need not wait for the whole file.
    if (frames % kProgressInterval == 0)
      SendProgress(progressWindow, ProgressStage::kAudioPackets, 0, 1);
  }
  target.Close();
}

void CAudioPacketizer::PacketizeAc3Frames(AudioSourceWindow& window, uint64_t sourceLength,
                                          CFile& out, const AudioStreamOrigin& origin) {
  AudioFrameWalk source(window, stream.firstFrame, origin);
  source.ReportSearch(progressWindow, sourceLength);
  const uint64_t progressTotal = sourceLength / kCompressedProgressUnit;
  ByteWriter pack = PackWriter();
  uint32_t t = startPts;

  // First pack: PTS and the P-STD buffer extension. A source shorter than its
  // payload gives no pack, as a short last payload does.
  size_t have = source.Fill(kAc3FirstPayload + kAc3HeaderBytes);
  if (have < kAc3FirstPayload) {
    WarnOfGaps(source);
    return CheckWritten(out, 0);
  }
  size_t nextFrame = 0;
  Ac3Count count = CountAc3Frames({source.data(), have}, kAc3FirstPayload, nextFrame);
  WritePackHeader(pack, kScrPlaceholder);
  WritePesHeader(pack, kPrivateStream1, kFullPesLength, kPesOriginal, kPtsAndExtension,
                 static_cast<uint8_t>(kPtsSize + kPstdExtension.size()), t);
  pack.Bytes(PES_EXTENSION_FLAGS, kPstdExtension);
  pack.U8(kAc3FirstSubStream, static_cast<uint8_t>(kAc3SubStream0 + streamNumber));
  pack.U8(kAc3FirstSubStream + 1, count.frames);
  pack.Be16(kAc3FirstSubStream + 2, count.firstAccessUnit);
  out.Write(pack_.data(), kPackSize - kAc3FirstPayload);
  out.Write(source.data(), kAc3FirstPayload);
  source.Consume(kAc3FirstPayload);
  t += count.frames * kAc3FrameTicks;

  // Later packs: PTS only.
  WritePesHeader(pack, kPrivateStream1, kFullPesLength, kPesOriginal, kPtsOnly,
                 static_cast<uint8_t>(kPtsSize), t);
  pack.U8(kAc3LaterSubStream, static_cast<uint8_t>(kAc3SubStream0 + streamNumber));
  uint64_t packs = 0;
  while ((have = source.Fill(kAc3LaterPayload + kAc3HeaderBytes)) >= kAc3LaterPayload) {
    count = CountAc3Frames({source.data(), have}, kAc3LaterPayload, nextFrame);
    WritePts(pack, PTS, t);
    pack.U8(kAc3LaterSubStream + 1, count.frames);
    pack.Be16(kAc3LaterSubStream + 2, count.firstAccessUnit);
    out.Write(pack_.data(), kPackSize - kAc3LaterPayload);
    out.Write(source.data(), kAc3LaterPayload);
    source.Consume(kAc3LaterPayload);
    t += count.frames * kAc3FrameTicks;
    if (++packs % kProgressInterval == 0)
      SendProgress(progressWindow, ProgressStage::kAudioPackets, packs, progressTotal);
  }
  // A last payload shorter than 2016 bytes ends the stream in a pack of its own.
  const size_t rest = source.Fill(kAc3LaterPayload);
  if (rest > 0) {
    count = CountAc3Frames({source.data(), rest}, rest, nextFrame);
    WritePts(pack, PTS, t);
    pack.U8(kAc3LaterSubStream + 1, count.frames);
    pack.Be16(kAc3LaterSubStream + 2, count.firstAccessUnit);
    WriteShortLastPack(out, source.data(), rest, kAc3LaterSubStream + kAc3PrivateHeaderSize);
    ++packs;
  }
  CheckWritten(out, (packs + 1) * kPackSize);
  WarnOfGaps(source);
}

// The last pack of a stream whose payload of `size` bytes does not fill it:
// the header in the pack buffer up to `headerEnd`, the payload, then a
// padding packet; a gap of 1 to 6 bytes becomes stuffing in the PES header
// instead (ISO/IEC 13818-1 2.4.3.6).
void CAudioPacketizer::WriteShortLastPack(CFile& out, const uint8_t* payload, size_t size,
                                          size_t headerEnd) {
  ByteWriter pack = PackWriter();
  const size_t room = kPackSize - headerEnd - size;
  if (room > kPaddingHeaderSize) {
    pack.Be16(PES_PACKET_LENGTH, static_cast<uint16_t>(headerEnd + size - PES_PACKET_LENGTH - 2));
    out.Write(pack_.data(), headerEnd);
    out.Write(payload, size);
    WritePadding(pack, headerEnd + size);
    out.Write(pack_.data() + headerEnd + size, room);
    return;
  }
  // Stuffing after the PTS: the private header and payload move back.
  pack.Be16(PES_PACKET_LENGTH, kFullPesLength);
  std::memmove(pack_.data() + kAfterPts + room, pack_.data() + kAfterPts, headerEnd - kAfterPts);
  pack.Fill(kAfterPts, room, 0xFF);
  pack.U8(PES_HEADER_DATA_LENGTH, static_cast<uint8_t>(pack_[PES_HEADER_DATA_LENGTH] + room));
  out.Write(pack_.data(), headerEnd + room);
  out.Write(payload, size);
}

void CAudioPacketizer::PacketizeAc3(const std::string& path) {
  PrepareBuffers();
  const std::string packedPath = IntermediatePath();
  const std::string unwrappedPath = workFolder + UnwrappedAc3File(streamIndex);
  WorkFileGuard unwrappedGuard(unwrappedPath);
  CFile in(path, FileRole::kInput, CFile::modeRead, kSourceBuffer);
  RequireAnalysedFile(in, stream.identity);
  AudioSourceWindow input(in, stage_);
  const size_t first = input.Fill(kWrapperSearchBlock);
  FindAc3Wrapper(input.data(), first);
  CFile out;
  if (ac3WrapperLength) {
    UnwrapAc3(input, unwrappedPath);
    RequireAnalysedFile(in, stream.identity);
    in.Close();
    CFile unwrapped(unwrappedPath, FileRole::kWork, CFile::modeRead, kSourceBuffer);
    AudioSourceWindow frames(unwrapped, stage_);
    out.Open(packedPath, FileRole::kWork, CFile::modeCreate | CFile::modeWrite);
    PacketizeAc3Frames(frames, unwrapped.GetLength(), out,
                       {path, 0, ac3WrapperLength, ac3FrameLength});
    unwrapped.Close();
  } else {
    // Without a wrapper the file is packed from the window already filled.
    CFile(unwrappedPath, FileRole::kWork, CFile::modeCreate | CFile::modeWrite).Close();
    out.Open(packedPath, FileRole::kWork, CFile::modeCreate | CFile::modeWrite);
    const uint64_t start = SkipToFirstFrame(input);
    PacketizeAc3Frames(input, in.GetLength(), out, {path, start});
    RequireAnalysedFile(in, stream.identity);
    in.Close();
  }
  out.Close();
  unwrappedGuard.RemoveNow();
}

// Linear PCM ---------------------------------------------------------------

// Bytes 0 to 39 of a linear PCM pack: pack header, PES header with the first
// pack's P-STD extension or stuffing, and the fixed linear PCM header; and the
// padding packet behind the samples.
void CAudioPacketizer::WriteLpcmHeader(uint32_t packNumber, uint32_t t) {
  ByteWriter pack = PackWriter();
  if (packNumber > 1) return WritePts(pack, PTS, t);
  WritePackHeader(pack, kScrZero);
  WritePesHeader(pack, kPrivateStream1, kLpcmPesLength, kPesOriginal, kPtsOnly,
                 kLpcmHeaderDataLength, t);
  if (packNumber == 0)
    pack.Bytes(PES_EXTENSION_FLAGS, kPstdExtension);
  else
    pack.Fill(PES_EXTENSION_FLAGS, kPstdExtension.size(), 0xFF);
  pack.Fill(LPCM_STUFFING, 2, 0xFF);
  pack.U8(LPCM_SUB_STREAM_ID, static_cast<uint8_t>(kLpcmSubStream0 + streamNumber));
  pack.U8(NUMBER_OF_FRAME_HEADERS, kLpcmFrameHeaders);
  pack.Be16(FIRST_ACCESS_UNIT_POINTER, kLpcmFirstAccessUnit);
  pack.U8(AUDIO_FRAME_NUMBER, kLpcmFrameNumber);
  pack.U8(LPCM_FORMAT, kLpcm16Bit48kStereo);
  pack.U8(DYNAMIC_RANGE_CONTROL, kLpcmDynamicRange);
  WritePadding(pack, kLpcmPaddingStart);
}

// The last frames, fewer than a pack holds: the packet ends with them, a
// padding packet fills the pack, and the frame count counts them.
void CAudioPacketizer::WriteLpcmLastPack(CFile& out, const uint8_t* samples, size_t size) {
  ByteWriter pack = PackWriter();
  pack.Be16(PES_PACKET_LENGTH,
            static_cast<uint16_t>(kLpcmHeaderEnd + size - PES_PACKET_LENGTH - 2));
  pack.U8(NUMBER_OF_FRAME_HEADERS, static_cast<uint8_t>(size / kLpcmFrameBytes));
  const size_t end = kLpcmHeaderEnd + size;
  WritePadding(pack, end);
  out.Write(pack_.data(), kLpcmHeaderEnd);
  out.Write(samples, size);
  out.Write(pack_.data() + end, kPackSize - end);
}

// Moves source to the first sample and returns how many bytes of samples
// follow (all the rest when the analysis found no length).
uint64_t CAudioPacketizer::SkipToLpcmSamples(AudioSourceWindow& source, std::string_view dataChunk,
                                             size_t skip, uint64_t fallback) {
  // Identifiers at even offsets up to 98, the last one reaching 2 bytes
  // beyond the window.
  const size_t window = source.Fill(kChunkSearchWindow + 2);
  uint64_t start = fallback;
  for (size_t i = 0; i < kChunkSearchWindow && i + dataChunk.size() <= window; i += 2) {
    if (std::memcmp(source.data() + i, dataChunk.data(), dataChunk.size()) == 0) {
      start = i + skip;
      break;
    }
  }
  uint64_t remaining = UINT64_MAX;
  if (stream.pcmDataLength > 0) {
    start = stream.pcmDataStart;
    remaining = stream.pcmDataLength;
  }
  // The start may lie beyond the first window: skipped a window at a time.
  while (start > 0) {
    const size_t skipped =
        source.Fill(static_cast<size_t>(std::min<uint64_t>(start, kLpcmPayload)));
    if (skipped == 0) break;
    source.Consume(skipped);
    start -= skipped;
  }
  return remaining;
}

// Both containers: the samples begin behind the first data chunk identifier
// at an even offset among the first 100 bytes, else at a fixed offset, and
// run to the end of the file. WAV writes each pack's header before its
// samples are known; the last samples of either go into a shorter packet.
// Little-endian samples (WAV, AIFF-C 'sowt') change their bytes' places.
void CAudioPacketizer::PacketizeLpcm(const std::string& path, std::string_view dataChunk,
                                     size_t skip, uint64_t fallback, bool fromWav,
                                     bool littleEndian) {
  PrepareBuffers();
  CFile in(path, FileRole::kInput, CFile::modeRead, kSourceBuffer);
  RequireAnalysedFile(in, stream.identity);
  CFile out(IntermediatePath(), FileRole::kWork, CFile::modeCreate | CFile::modeWrite);
  const uint64_t progressTotal = in.GetLength() / kLpcmProgressUnit;
  AudioSourceWindow source(in, stage_);
  uint64_t remaining = SkipToLpcmSamples(source, dataChunk, skip, fallback);

  uint32_t t = startPts;
  uint64_t expected = 0;
  for (uint32_t k = 0;; ++k) {
    const size_t got =
        static_cast<size_t>(std::min<uint64_t>(source.Fill(kLpcmPayload), remaining));
    // The last pack holds whole frames: what is left after them, less than
    // 1/600 s, is dropped.
    const size_t whole = got - got % kLpcmFrameBytes;
    if (whole == 0) break;
    WriteLpcmHeader(k, t);
    t += kLpcmPackTicks;
    // Big-endian: AIFF samples go out from where they were read; the two
    // bytes of each little-endian sample change places there first.
    if (littleEndian) SwapBytePairs(source.data(), whole);
    if (whole < kLpcmPayload) {
      WriteLpcmLastPack(out, source.data(), whole);
      expected += kPackSize;
      break;
    }
    out.Write(pack_.data(), kLpcmHeaderEnd);
    out.Write(source.data(), whole);
    out.Write(pack_.data() + kLpcmPaddingStart, kPackSize - kLpcmPaddingStart);
    expected += kPackSize;
    source.Consume(kLpcmPayload);
    remaining -= kLpcmPayload;
    const uint32_t packs = k + 1;
    if (fromWav || packs % kProgressInterval == 0)
      SendProgress(progressWindow, ProgressStage::kAudioPackets, packs, progressTotal);
  }
  CheckWritten(out, expected);
  RequireAnalysedFile(in, stream.identity);
  out.Close();
  in.Close();
}

void CAudioPacketizer::PacketizeWav(const std::string& path) {
  PacketizeLpcm(path, "data", kWavDataSkip, kWavFallbackStart, true, true);
}

void CAudioPacketizer::PacketizeAiff(const std::string& path) {
  PacketizeLpcm(path, "SSND", kAiffDataSkip, kAiffFallbackStart, false,
                stream.sourceFormat.compressionType == kAifcLittleEndian);
}

}  // namespace plovdek
