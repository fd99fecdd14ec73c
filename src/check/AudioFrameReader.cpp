#include "check/AudioFrameReader.h"

#include <algorithm>

namespace plovdek {

namespace {

// AC-3 frame sizes in 16-bit words per frmsizecod / 2, for 48, 44.1, 32 kHz
// (A/52 table 5.18).
constexpr uint16_t kAc3Words[19][3] = {
    {64, 69, 96},     {80, 87, 120},      {96, 104, 144},     {112, 121, 168},   {128, 139, 192},
    {160, 174, 240},  {192, 208, 288},    {224, 243, 336},    {256, 278, 384},   {320, 348, 480},
    {384, 417, 576},  {448, 487, 672},    {512, 557, 768},    {640, 696, 960},   {768, 835, 1152},
    {896, 975, 1344}, {1024, 1114, 1536}, {1152, 1253, 1728}, {1280, 1393, 1920}};
constexpr uint32_t kAc3Rates[3] = {48000, 44100, 32000};

constexpr uint16_t kMpegBitrates[2][3][16] = {
    // MPEG-1: layer I, II, III
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    // MPEG-2 lower sampling frequencies
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
constexpr uint32_t kMpegRates[3] = {44100, 48000, 32000};

uint32_t Ticks(uint32_t samples, uint32_t rate) {
  return rate ? static_cast<uint32_t>(uint64_t{samples} * 90000 / rate) : 0;
}

}  // namespace

void CAudioFrameReader::SetLpcmFormat(uint8_t formatByte) {
  static constexpr uint32_t kBits[4] = {16, 20, 24, 0};
  const uint32_t bits = kBits[formatByte >> 6];
  lpcmRate_ = ((formatByte >> 4) & 3) == 1 ? 96000 : 48000;
  const uint32_t channels = (formatByte & 7) + 1;
  const uint32_t samples = lpcmRate_ / 600;
  if (bits) lpcmFrameBytes_ = samples * channels * bits / 8;
}

bool CAudioFrameReader::ParseAc3() {
  if (header_[0] != 0x0B || header_[1] != 0x77) return false;
  const uint8_t fscod = header_[4] >> 6;
  const uint8_t frmsizecod = header_[4] & 0x3F;
  if (fscod > 2 || frmsizecod > 37) return false;
  uint32_t words = kAc3Words[frmsizecod / 2][fscod];
  if (fscod == 1 && (frmsizecod & 1)) ++words;
  frame_.size = words * 2;
  frame_.samples = 1536;
  frame_.sampleRate = kAc3Rates[fscod];
  return true;
}

bool CAudioFrameReader::ParseMpeg() {
  if (header_[0] != 0xFF || (header_[1] & 0xE0) != 0xE0) return false;
  const unsigned version = (header_[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: 2.5
  const unsigned layer = (header_[1] >> 1) & 3;    // 3: I, 2: II, 1: III
  const unsigned bitrateIndex = header_[2] >> 4;
  const unsigned rateIndex = (header_[2] >> 2) & 3;
  const unsigned padding = (header_[2] >> 1) & 1;
  if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
    return false;
  const bool lsf = version != 3;
  const uint32_t rate = kMpegRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  const uint32_t kbps = kMpegBitrates[lsf ? 1 : 0][3 - layer][bitrateIndex];
  if (layer == 3) {
    frame_.size = (12 * kbps * 1000 / rate + padding) * 4;
    frame_.samples = 384;
  } else {
    const uint32_t perFrame = (layer == 1 && lsf) ? 72 : 144;
    frame_.size = perFrame * kbps * 1000 / rate + padding;
    frame_.samples = (layer == 1 && lsf) ? 576 : 1152;
  }
  frame_.sampleRate = rate;
  return frame_.size >= 4;
}

bool CAudioFrameReader::ParseDts() {
  if (header_[0] != 0x7F || header_[1] != 0xFE || header_[2] != 0x80 || header_[3] != 0x01)
    return false;
  const uint32_t blocks = (((header_[4] & 1) << 6) | (header_[5] >> 2)) + 1;
  const uint32_t size = (((header_[5] & 3) << 12) | (header_[6] << 4) | (header_[7] >> 4)) + 1;
  static constexpr uint32_t kRates[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                          44100, 0,    0,     12000, 24000, 48000, 0,     0};
  const uint32_t rate = kRates[(header_[8] >> 2) & 15];
  if (size < 96 || rate == 0) return false;
  frame_.size = size;
  frame_.samples = blocks * 32;
  frame_.sampleRate = rate;
  return true;
}

bool CAudioFrameReader::ParseHeader() {
  switch (format_) {
    case AudioFormat::kAc3:
      return ParseAc3();
    case AudioFormat::kMpeg:
      return ParseMpeg();
    case AudioFormat::kDts:
      return ParseDts();
    case AudioFormat::kLpcm:
      frame_.size = lpcmFrameBytes_;
      frame_.samples = lpcmRate_ / 600;
      frame_.sampleRate = lpcmRate_;
      return true;
  }
  return false;
}

size_t CAudioFrameReader::Feed(std::span<const uint8_t> bytes, std::vector<AudioFrame>& frames,
                               std::vector<uint64_t>& starts) {
  size_t losses = 0;
  size_t i = 0;
  const size_t need = format_ == AudioFormat::kLpcm ? 1 : kHeaderBytes;
  while (i < bytes.size()) {
    if (inFrame_) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, bytes.size() - i));
      i += take;
      position_ += take;
      remaining_ -= take;
      if (remaining_ == 0) {
        frames.push_back(frame_);
        inFrame_ = false;
      }
      continue;
    }
    header_.push_back(bytes[i++]);
    ++position_;
    if (header_.size() < need) continue;
    if (!ParseHeader()) {
      if (!lost_) ++losses;
      lost_ = true;
      header_.erase(header_.begin());
      continue;
    }
    lost_ = false;
    frame_.startByte = position_ - header_.size();
    frame_.duration = Ticks(frame_.samples, frame_.sampleRate);
    starts.push_back(frame_.startByte);
    remaining_ = frame_.size - std::min<uint64_t>(frame_.size, header_.size());
    header_.clear();
    inFrame_ = true;
    if (remaining_ == 0) {
      frames.push_back(frame_);
      inFrame_ = false;
    }
  }
  return losses;
}

}  // namespace plovdek
