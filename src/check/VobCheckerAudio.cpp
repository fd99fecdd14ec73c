// The audio streams of CVobChecker: each stream's packets to its frame
// reader and its decoder buffer, the frames' time stamps, rates and sampling
// frequency, the audio packet headers and the navigation packs' A_SYNCA.
#include <algorithm>
#include <cmath>

#include "check/VobChecker.h"
#include "mpeg/DvdStreamLimits.h"
#include "mpeg/ProgramStream.h"
#include "platform/ByteWriter.h"
#include "video/PackFormats.h"

namespace plovdek {

namespace {

constexpr CheckPlace kSector = CheckPlace::kSector;

// Audio decoder buffer sizes (BSn of ISO/IEC 13818-1 2.5.2). A stream that
// gives its P-STD_buffer_size in a PES header (2.4.3.7) is held to that
// value; otherwise to the sizes DVD-Video program streams declare in their
// system header (2.5.3.6): 32 × 128 = 4096 bytes for MPEG audio, 58 × 1024
// bytes for private stream 1 (AC-3, DTS, linear PCM). 4096 bytes is also the
// audio limit of a constrained system parameter stream (2.7.9).
constexpr uint64_t kMpegAudioBufferSize = 32 * 128;
constexpr uint64_t kPrivateStreamBufferSize = 58 * 1024;

std::string Num(uint64_t v) {
  return std::to_string(v);
}

}  // namespace

CVobChecker::AudioStream* CVobChecker::StreamFor(const TitlePack& pack, const PesPacket& p,
                                                 size_t& dataAt, uint64_t pstd) {
  int key = p.streamId;
  AudioFormat format = AudioFormat::kMpeg;
  int number = p.streamId & 7;
  dataAt = p.payload;
  std::string name;
  if (p.streamId == vob::kPrivateStream1Code) {
    if (p.payload >= p.end) return nullptr;
    const uint8_t sub = pack.bytes[p.payload];
    number = sub & 7;
    if ((sub & 0xF8) == 0x80) {
      format = AudioFormat::kAc3;
      name = "AC-3";
      dataAt = p.payload + 4;
    } else if ((sub & 0xF8) == 0x88) {
      format = AudioFormat::kDts;
      name = "DTS";
      dataAt = p.payload + 4;
    } else if ((sub & 0xF8) == 0xA0) {
      format = AudioFormat::kLpcm;
      name = "linear PCM";
      dataAt = p.payload + 7;
    } else {
      return nullptr;  // sub-pictures and others: not modelled
    }
    key = sub;
  } else {
    name = "MPEG audio";
  }
  if (dataAt > p.end) return nullptr;
  auto it = audio_.find(key);
  if (it == audio_.end()) {
    AudioStream s;
    s.name = name + " " + Num(number);
    s.number = number;
    // A stream's number is its place among the title's streams, whatever
    // its coding: its A_SYNCA entry.
    s.syncEntry = static_cast<size_t>(number);
    s.reader = std::make_unique<CAudioFrameReader>(format);
    s.firstPack = PlaceOf(pack);
    const uint64_t size =
        pstd ? pstd
             : (format == AudioFormat::kMpeg ? kMpegAudioBufferSize : kPrivateStreamBufferSize);
    it = audio_.emplace(key, std::move(s)).first;
    AudioStream* self = &it->second;
    self->buffer = std::make_unique<CBufferModel>(
        self->name, size, [this, self](const BufferEvent& e) { OnBufferEvent(*self->buffer, e); });
  }
  if (pstd) it->second.buffer->SetSize(pstd);
  return &it->second;
}

void CVobChecker::OnAudio(const TitlePack& pack, const PesPacket& p, int64_t scr27) {
  size_t dataAt = 0;
  AudioStream* s = StreamFor(pack, p, dataAt, p.pstdBufferSize);
  if (!s) return;
  if (s->reader->format() == AudioFormat::kLpcm && p.payload + 6 < p.end)
    s->reader->SetLpcmFormat(pack.bytes[p.payload + 5]);
  Deliver(*s->buffer, pack, dataAt, p.end, scr27);
  if (const size_t second = SecondOf(scr27, pack.sector); second != kNoSecond)
    streamBytes_[second] += p.end - dataAt;
  const uint64_t dataStart = s->buffer->delivered() - (p.end - dataAt);
  if (p.hasPts)
    s->stamps.push_back(
        {dataStart, s->buffer->delivered(), p.pts, partStarts_.back().second, pack.sectorInPart});
  s->chunks.emplace_back(s->buffer->delivered(), pack.sector);
  std::vector<AudioFrame>& frames = frames_;
  std::vector<uint64_t>& starts = starts_;
  frames.clear();
  starts.clear();
  const size_t losses = s->reader->Feed(pack.bytes.subspan(dataAt, p.end - dataAt), frames, starts);
  if (losses)
    report_.Error(partStarts_.back().second, kSector, pack.sectorInPart, "audio frame",
                  s->name + ": no frame where the frame before ends",
                  "whole frames, each starting with its sync word",
                  s->name +
                      ": a frame is cut short (the next frame's sync word is not where the "
                      "frame size says)");
  CheckAudioHeader(pack, p, *s, dataAt, dataStart, starts);
  for (const AudioFrame& f : frames) {
    CheckBitRate(*s, f);
    NoteNominalRate(*s, f);
    OnAudioFrame(*s, f);
  }
}

// AC-3 and MPEG audio above the rates DVD-Video carries; the first frame
// over the limit is named, once for the stream.
void CVobChecker::CheckBitRate(AudioStream& s, const AudioFrame& f) {
  const AudioFormat format = s.reader->format();
  const bool ac3 = format == AudioFormat::kAc3;
  if (s.bitRateReported || (!ac3 && format != AudioFormat::kMpeg)) return;
  const uint16_t limit = ac3 ? dvd::kMaxAc3BitRate : dvd::kMaxMpegAudioBitRate;
  if (f.bitRate <= limit) return;
  s.bitRateReported = true;
  auto chunk = std::find_if(s.chunks.begin(), s.chunks.end(),
                            [&](const auto& c) { return c.first > f.startByte; });
  uint64_t inPart = 0;
  const std::string& part =
      PartOfSector(chunk != s.chunks.end() ? chunk->second : s.chunks.back().second, inPart);
  report_.Error(
      part, kSector, inPart, ac3 ? "frmsizecod" : "bitrate_index",
      s.name + ": " + Num(f.bitRate) + " kbit/s",
      "at most " + Num(limit) + " kbit/s (" + (ac3 ? "AC-3" : "MPEG audio") + " on DVD-Video)");
}

// The rate the stream is coded at: its header's for AC-3 and MPEG audio,
// else what its frames hold in the time they last.
void CVobChecker::NoteNominalRate(AudioStream& s, const AudioFrame& f) {
  const uint64_t bits = f.bitRate
                            ? uint64_t{f.bitRate} * 1000
                            : (f.samples ? f.size * 8 * uint64_t{f.sampleRate} / f.samples : 0);
  s.nominalBitsPerSecond = std::max(s.nominalBitsPerSecond, bits);
}

void CVobChecker::CheckAudioHeader(const TitlePack& pack, const PesPacket& p, AudioStream& s,
                                   size_t dataAt, uint64_t dataStart,
                                   const std::vector<uint64_t>& starts) {
  // The frame count and first access unit pointer of AC-3 and DTS packets;
  // the pointer counts from its own last byte. Linear PCM frames carry no
  // sync word to hold them against, so its header goes unchecked.
  if (p.streamId != vob::kPrivateStream1Code || s.reader->format() == AudioFormat::kLpcm) return;
  ByteReader r(pack.bytes);
  const uint8_t frames = r.U8(p.payload + 1);
  const uint16_t pointer = r.Be16(p.payload + 2);
  const std::string& part = partStarts_.back().second;
  if (frames != starts.size())
    report_.Error(part, kSector, pack.sectorInPart, "number_of_frame_headers", Num(frames),
                  Num(starts.size()) + " (" + s.name + " frames that begin in the packet)");
  const uint16_t expected =
      starts.empty() ? 0
                     : static_cast<uint16_t>(starts.front() - dataStart + (dataAt - p.payload - 3));
  if (pointer != expected)
    report_.Report(frames == 0 && starts.empty() ? CheckSeverity::kWarning : CheckSeverity::kError,
                   part, kSector, pack.sectorInPart, "first_access_unit_pointer", Num(pointer),
                   Num(expected) + " (the first " + s.name + " frame that begins in the packet)");
}

void CVobChecker::OnAudioFrame(AudioStream& s, const AudioFrame& f) {
  while (!s.stamps.empty() && s.stamps.front().end <= f.startByte) s.stamps.pop_front();
  const double duration = f.sampleRate ? double{ps::kTicksPerSecond} * f.samples / f.sampleRate : 0;
  uint64_t pts = static_cast<uint64_t>(std::llround(s.nextPts));
  if (!s.stamps.empty() && s.stamps.front().start <= f.startByte) {
    const auto& st = s.stamps.front();
    if (s.havePts && std::fabs(static_cast<double>(st.pts) - s.nextPts) > 2.0) {
      const bool back = static_cast<double>(st.pts) < s.nextPts;
      report_.Report(
          back ? CheckSeverity::kError : CheckSeverity::kWarning, st.part, kSector, st.sectorInPart,
          "PTS", s.name + " " + Num(st.pts),
          Num(static_cast<uint64_t>(std::llround(s.nextPts))) +
              (back ? " (frames overlap the one before)" : " (a gap after the frame before)"));
    }
    pts = st.pts;
    s.havePts = true;
    s.stamps.pop_front();
  }
  if (!s.havePts) return;  // no time yet: the first frame carries no PTS
  s.nextPts = static_cast<double>(pts) + duration;
  s.buffer->Remove(f.startByte + f.size, static_cast<int64_t>(pts) * 300);
  uint64_t sector = 0;
  while (s.chunks.size() > 1 && s.chunks.front().first <= f.startByte) s.chunks.pop_front();
  sector = s.chunks.front().second;
  const auto end = static_cast<uint64_t>(std::llround(s.nextPts));
  CheckSampleRate(s, f, sector);
  if (!s.any) s.first = pts;
  s.any = true;
  s.end = end;
  s.recent.push_back({pts, end, sector, f.startByte});
  // The frame shown at a later VOBU_S_PTM is still in the buffer when the
  // navigation pack arrives, or the frame decoded just before: a buffer's
  // worth of frames is kept (LPCM frames last 1/600 s; audio runs ahead).
  while (s.recent.size() > 2 && f.startByte - s.recent[1].startByte > s.buffer->size())
    s.recent.pop_front();
  ResolveSync(s, false);
}

// DVD-Video audio is sampled at 48 kHz (linear PCM at 96 kHz too): the
// first frame of another rate is an error, once a stream.
void CVobChecker::CheckSampleRate(AudioStream& s, const AudioFrame& f, uint64_t sector) {
  if (s.rateReported || f.sampleRate == 0 || f.sampleRate == dvd::kAudioSampleRate) return;
  if (f.sampleRate == dvd::kLpcmHighSampleRate && s.reader->format() == AudioFormat::kLpcm) return;
  s.rateReported = true;
  report_.Error(partStarts_.back().second, kSector, sector, "sampling frequency",
                s.name + " " + Num(f.sampleRate) + " Hz",
                Num(dvd::kAudioSampleRate) + " Hz (the rate of DVD-Video audio)");
}

void CVobChecker::ResolveSync(AudioStream& s, bool atEnd) {
  // A_SYNCA: the pack, counted from the navigation pack (bit 15 set when it
  // lies before), that holds the audio frame presented at VOBU_S_PTM. Read
  // either as the frame that covers VOBU_S_PTM or as the first that starts
  // at or after it: both readings are in use, and players accept both.
  while (!s.pendingSync.empty()) {
    const auto& p = s.pendingSync.front();
    auto covering = std::find_if(s.recent.begin(), s.recent.end(),
                                 [&](const AudioStream::Recent& a) { return a.end > p.sptm; });
    if (covering == s.recent.end() || (std::next(covering) == s.recent.end() && !atEnd)) {
      if (!atEnd) return;
      s.pendingSync.pop_front();
      continue;
    }
    const VobuRecord& v = vobus_[p.vobu];
    auto encode = [&](uint64_t sector) -> uint16_t {
      return sector >= v.lbn ? static_cast<uint16_t>((sector - v.lbn) & 0x7FFF)
                             : static_cast<uint16_t>(0x8000 | ((v.lbn - sector) & 0x7FFF));
    };
    const uint16_t a = encode(covering->sector);
    const auto next = std::next(covering);
    const uint16_t b = next != s.recent.end() ? encode(next->sector) : a;
    const uint16_t c = covering->pts >= p.sptm ? a : b;
    if (p.value != a && p.value != b && p.value != c)
      report_.Error(v.part, kSector, v.sectorInPart, "A_SYNCA", s.name + ": " + Hex(p.value, 4),
                    Hex(a, 4) + (a != b ? " or " + Hex(b, 4) : std::string()) +
                        " (the pack of the audio frame presented at VOBU_S_PTM)");
    s.pendingSync.pop_front();
  }
}

// The stream of a VOB ends with the VOB's last pack (last_).
void CVobChecker::FinishAudio(AudioStream& s) {
  if (s.reader->OpenFrameBytes() > 0) {
    uint64_t inPart = 0;
    const std::string part = any_ ? PartOfSector(last_.sector, inPart) : std::string();
    report_.Error(part, kSector, inPart, "audio frame",
                  s.name + ": " + Num(s.reader->OpenFrameBytes()) + " bytes at the end",
                  s.reader->OpenFrameSize()
                      ? Num(s.reader->OpenFrameSize()) + " bytes (a whole frame)"
                      : "a whole frame",
                  s.name + ": the stream ends inside a frame (" + Num(s.reader->OpenFrameBytes()) +
                      " bytes of " + Num(s.reader->OpenFrameSize()) + ")");
  }
  ResolveSync(s, true);
  s.buffer->Finish();
}

}  // namespace plovdek
