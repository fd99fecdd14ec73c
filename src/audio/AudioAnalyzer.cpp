#include "audio/AudioAnalyzer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "controller/Messages.h"
#include "platform/ByteWriter.h"
#include "platform/File.h"

namespace plovdek {

namespace {

constexpr size_t kBlock = CAudioAnalyzer::kBlockSize;
// Zero bytes behind the block, so that the fields of a header found near its
// end read as 0 rather than outside it.
constexpr size_t kBlockTail = 8;
using PaddedBlock = std::array<uint8_t, kBlock + kBlockTail>;

// Pack and PES header positions of a program-stream pack without stuffing.
constexpr size_t kPesStart = 14;
constexpr size_t kStreamId = 17;
constexpr size_t kPesHeaderDataLength = 22;
constexpr size_t kPesHeaderData = 23;
constexpr uint32_t kPackStartCode = 0x000001BA;

// The linear PCM packet as the packetizer writes it: stuffing FF FF ending
// its header of data length 10, sub-stream 0xA0, and the format byte.
constexpr size_t kLpcmStuffingEnd = 31;
constexpr std::array<uint8_t, 3> kLpcmSignature = {0xFF, 0xFF, 0xA0};
constexpr size_t kLpcmFormatByte = 38;

// Sync search range: p from 0 to 2045.
constexpr size_t kSyncSearchEnd = kBlock - 2;

// ISO/IEC 11172-3 2.4.2.3 sampling_frequency; A/52 5.4.1.3 fscod.
constexpr std::array<uint32_t, 4> kMpegRates = {44100, 48000, 32000, 0};
constexpr std::array<uint32_t, 4> kAc3Rates = {48000, 44100, 32000, 0};
// A/52 table 5.8: full-bandwidth channels for each acmod (1+1 counts two).
constexpr std::array<uint8_t, 8> kAc3Channels = {2, 1, 2, 3, 3, 4, 4, 5};
constexpr unsigned kMpegModeSingleChannel = 3;

constexpr uint16_t kWavFormatPcm = 0x0001;
constexpr uint16_t kWavFormatFloat = 0x0003;
constexpr uint16_t kWavFormatExtensible = 0xFFFE;

// Format chunk fields, from the chunk identifier (RIFF WAVE "fmt ").
constexpr size_t kFmtFormatTag = 8;
constexpr size_t kFmtChannels = 10;
constexpr size_t kFmtSamplesPerSec = 12;
constexpr size_t kFmtBitsPerSample = 22;
constexpr size_t kFmtSubFormat = 32;  // first two bytes of the extensible sub-format GUID
// Common chunk fields, from the chunk identifier (AIFF "COMM").
constexpr size_t kCommChannels = 8;
constexpr size_t kCommSampleSize = 14;
constexpr size_t kCommSampleRate = 16;  // 80-bit extended
// The exponent that leaves the upper mantissa word as the integer value.
constexpr int kExtendedExponentBias = 16414;

bool SameBytes(std::span<const uint8_t> b, size_t offset, std::string_view id) {
  return std::memcmp(b.data() + offset, id.data(), id.size()) == 0;
}

// Chunk identifiers at even offsets below 100, in increasing order.
template <typename Action>
void ForEachEvenOffset(Action action) {
  for (size_t i = 0; i + 1 < CAudioAnalyzer::kChunkSearchEnd; i += 2) action(i);
}

// Whether a program-stream pack carries an audio packet right behind its
// 14-byte pack header.
bool CarriesAudioPacket(std::span<const uint8_t> b) {
  ByteReader r(b);
  if (r.Be24(kPesStart) != 0x000001) return false;
  const uint8_t id = r.U8(kStreamId);
  if (id >= 0xC0 && id <= 0xC7) return true;
  if (id != 0xBD) return false;
  const uint8_t length = r.U8(kPesHeaderDataLength);
  const uint8_t subStream = r.U8(kPesHeaderData + length);
  if (subStream >= 0xA0 && subStream <= 0xA7) return length == 5 || length == 8 || length == 10;
  if (subStream >= 0x80 && subStream <= 0x87) return length == 5 || length == 8;
  return false;
}

std::string Hex16(uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

// The format code that decides how the samples are coded.
uint16_t WavSampleFormat(const PcmSourceFormat& f) {
  return f.formatTag == kWavFormatExtensible ? f.subFormat : f.formatTag;
}

std::string DescribeWavFormat(const PcmSourceFormat& f) {
  const uint16_t code = WavSampleFormat(f);
  const std::string where = f.formatTag == kWavFormatExtensible
                                ? std::string("extensible")
                                : "format tag " + Hex16(f.formatTag);
  switch (code) {
    case kWavFormatPcm:
      return "linear PCM";
    case kWavFormatFloat:
      return "floating-point samples (" + where + ")";
    default:
      return "a compressed format (" + where + ")";
  }
}

}  // namespace

void CAudioAnalyzer::AnalyzeAudio(std::string path) {
  *static_cast<AudioStreamInfo*>(this) = AudioStreamInfo{};
  refused = false;
  programStream = false;
  sourceFormat = PcmSourceFormat{};
  FileStatus status;
  if (!GetFileStatus(path, &status) || status.isDirectory) {
    ShowError(*this, "The audio file " + path +
                         (status.isDirectory ? " is a folder, not a file." : " is not found."));
    refused = true;
    return;
  }
  std::array<uint8_t, kBlock> block{};
  {
    CFile file(path, CFile::modeRead, kBlock);
    file.Read(block.data(), block.size());
    file.Close();
  }
  if (ByteReader(block).Be32(0) == kPackStartCode) {
    programStream = true;
    ScanProgramStream(path);
  } else {
    DecodeAudioHeader(block);
  }
  CheckBuildable(path);
}

void CAudioAnalyzer::ScanProgramStream(const std::string& path) {
  CFile file(path, CFile::modeRead, 64 * kBlock);
  std::array<uint8_t, kBlock> pack{};
  for (int n = 0; n < kMaxScanBlocks; ++n) {
    const size_t got = file.Read(pack.data(), pack.size());
    if (got == 0) break;
    std::fill(pack.begin() + static_cast<long>(got), pack.end(), 0);
    if (CarriesAudioPacket(pack)) {
      DecodeAudioHeader(pack);
      break;
    }
    if (got < kBlock) break;
  }
  file.Close();
}

void CAudioAnalyzer::DecodeAudioHeader(std::span<const uint8_t> block) {
  PaddedBlock padded{};
  std::copy_n(block.begin(), std::min(block.size(), kBlock), padded.begin());
  const std::span<const uint8_t> b(padded);
  if (SameBytes(b, 0, "RIFF")) return DecodeWavChunks(b);
  if (SameBytes(b, 0, "FORM")) return DecodeAiffChunks(b);
  if (std::equal(kLpcmSignature.begin(), kLpcmSignature.end(), b.begin() + kLpcmStuffingEnd))
    return DecodeLpcmPacket(b);
  for (size_t p = 0; p < kSyncSearchEnd; ++p) {
    if (DecodeMpegAudioHeader(b, p) || DecodeAc3Header(b, p)) return;
  }
}

void CAudioAnalyzer::DecodeWavChunks(std::span<const uint8_t> b) {
  ByteReader r(b);
  ForEachEvenOffset([&](size_t i) {
    if (SameBytes(b, i, "WAVE")) kind = kAudioWav;
    if (SameBytes(b, i, "fmt ")) {
      sampleRate = r.Le32(i + kFmtSamplesPerSec);
      sourceFormat.found = true;
      sourceFormat.formatTag = r.Le16(i + kFmtFormatTag);
      sourceFormat.channels = r.Le16(i + kFmtChannels);
      sourceFormat.bitsPerSample = r.Le16(i + kFmtBitsPerSample);
      if (sourceFormat.formatTag == kWavFormatExtensible)
        sourceFormat.subFormat = r.Le16(i + kFmtSubFormat);
    }
  });
}

void CAudioAnalyzer::DecodeAiffChunks(std::span<const uint8_t> b) {
  ByteReader r(b);
  ForEachEvenOffset([&](size_t i) {
    if (SameBytes(b, i, "AIFF")) kind = kAudioAiff;
    if (SameBytes(b, i, "COMM")) {
      // The rate as an integer: the upper 32 bits of the mantissa shifted by
      // the distance of the exponent from 31 (IEEE 754 extended, biased 16383).
      const unsigned exponent = r.Be16(i + kCommSampleRate);
      const uint32_t mantissa = r.Be32(i + kCommSampleRate + 2);
      sampleRate = mantissa >> ((kExtendedExponentBias - exponent) & 31u);
      sourceFormat.found = true;
      sourceFormat.channels = r.Be16(i + kCommChannels);
      sourceFormat.bitsPerSample = r.Be16(i + kCommSampleSize);
    }
  });
}

void CAudioAnalyzer::DecodeLpcmPacket(std::span<const uint8_t> b) {
  kind = kAudioProgramStreamPcm;
  // quantization_word_length (2 bits), audio_sampling_frequency (2), reserved,
  // number_of_audio_channels minus one (3).
  BitReader bits(b, kLpcmFormatByte);
  const auto quantization = static_cast<unsigned>(bits.Get(2));
  const auto frequency = static_cast<unsigned>(bits.Get(2));
  bits.Skip(1);
  channels = static_cast<uint8_t>(bits.Get(3) + 1);
  if (frequency == 0) sampleRate = 48000;
  if (frequency == 1) sampleRate = 96000;
  if (quantization < 3) bitsPerSample = static_cast<uint8_t>(16 + 4 * quantization);
}

bool CAudioAnalyzer::DecodeMpegAudioHeader(std::span<const uint8_t> b, size_t p) {
  // syncword (12 bits), then ID, layer, protection_bit; bitrate_index,
  // sampling_frequency, padding, private; mode (ISO/IEC 11172-3 2.4.1.3).
  if (b[p] != 0xFF || (b[p + 1] & 0xF0) != 0xF0) return false;
  kind = kAudioMpeg;
  BitReader bits(b, p + 2);
  bits.Skip(4);
  sampleRate = kMpegRates[bits.Get(2)];
  bits.Skip(2);
  channels = bits.Get(2) == kMpegModeSingleChannel ? 1 : 2;
  return true;
}

bool CAudioAnalyzer::DecodeAc3Header(std::span<const uint8_t> b, size_t p) {
  // syncinfo: syncword, crc1, fscod, frmsizecod; bsi: bsid, bsmod, acmod,
  // then the mixing levels that acmod calls for, then lfeon (A/52 5.3).
  if (b[p] != 0x0B || b[p + 1] != 0x77) return false;
  kind = kAudioAc3;
  BitReader bits(b, p + 4);
  sampleRate = kAc3Rates[bits.Get(2)];
  bits.Skip(6 + 5 + 3);
  const auto acmod = static_cast<unsigned>(bits.Get(3));
  if ((acmod & 1) && acmod != 1) bits.Skip(2);  // cmixlev
  if (acmod & 4) bits.Skip(2);                  // surmixlev
  if (acmod == 2) bits.Skip(2);                 // dsurmod
  const auto lfeon = static_cast<unsigned>(bits.Get(1));
  channels = static_cast<uint8_t>(kAc3Channels[acmod] + lfeon);
  return true;
}

void CAudioAnalyzer::CheckBuildable(const std::string& path) {
  auto refuse = [&](const std::string& why) {
    ShowError(*this, "The audio file " + path + " cannot be built: " + why);
    refused = true;
  };
  if (programStream) {
    refuse(
        "it is a program stream. Give the audio as an elementary stream (MPEG audio or AC-3) or "
        "as a WAV or AIFF file.");
    return;
  }
  if (kind == kAudioUnknown || kind == kAudioProgramStreamPcm) {
    refuse("it is not a supported audio stream (MPEG audio, AC-3, WAV or AIFF).");
    return;
  }
  if (kind != kAudioWav && kind != kAudioAiff) return;
  const PcmSourceFormat& f = sourceFormat;
  const char* container = kind == kAudioWav ? "WAV" : "AIFF";
  if (!f.found) {
    refuse(std::string("its ") + (kind == kAudioWav ? "format" : "common") +
           " chunk is not found near the start of the " + container + " file.");
    return;
  }
  const bool linear = kind == kAudioAiff || WavSampleFormat(f) == kWavFormatPcm;
  if (!linear || f.channels != 2 || f.bitsPerSample != 16) {
    const std::string format = kind == kAudioWav ? DescribeWavFormat(f) : "linear PCM";
    refuse("it holds " + format + ", " + std::to_string(f.channels) + " channel(s), " +
           std::to_string(f.bitsPerSample) + " bits per sample; only 16-bit 2-channel linear PCM " +
           container + " can be built.");
    return;
  }
  channels = 2;
  bitsPerSample = 16;
}

}  // namespace plovdek
