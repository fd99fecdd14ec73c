#include "check/VobChecker.h"

#include <algorithm>

#include "mpeg/ProgramStream.h"
#include "platform/ByteWriter.h"
#include "video/PackFormats.h"

namespace plovdek {

namespace {

constexpr CheckPlace kSector = CheckPlace::kSector;
constexpr size_t kPackSize = vob::kPackSize;

// The video decoder's buffer size (BSn of ISO/IEC 13818-1 2.5.2): the
// P-STD_buffer_size a video packet gives (2.4.3.7), else the size DVD-Video
// program streams declare in their system header (2.5.3.6), 232 × 1024 bytes.
// The audio streams' are in VobCheckerAudio.cpp.
constexpr uint64_t kVideoBufferSize = 232 * 1024;

// The mux rate of 10.08 Mbit/s in bytes a second (25200 × 50 bytes/s).
constexpr int64_t kMuxBytesPerSecond = int64_t{vob::kProgramMuxRate} * 50;
// The SCR of consecutive packs differs by at least 2048 bytes at the mux
// rate: 1024/7 ticks of 90 kHz = 43885.71 units of 27 MHz. A writer that
// rounds each SCR down to the 27 MHz unit leaves steps of 43885, which pass.
constexpr int64_t kMinPackStep27 =
    ps::kSystemClockFrequency * int64_t{kPackSize} / kMuxBytesPerSecond;

std::string Num(uint64_t v) {
  return std::to_string(v);
}

// A navigation pack as DVD-Video lays it out: a system header of 24 bytes,
// then the PCI packet (private stream 2, sub-stream 0) at byte 38 and the DSI
// packet (sub-stream 1) at byte 1024. The system header's own fields differ
// from writer to writer and are not held to one form.
bool IsNavigationLayout(std::span<const uint8_t> b) {
  ByteReader r(b);
  return r.Be32(vob::kSystemHeaderOffset) == ps::StartCode(ps::kSystemHeaderCode) &&
         vob::kSystemHeaderOffset + 6 + r.Be16(vob::kSystemHeaderOffset + 4) ==
             vob::kPciPacketOffset &&
         vob::HasNavigationPacketHeads(b);
}

int64_t ByteTime(size_t offsetInPack) {
  return static_cast<int64_t>(offsetInPack) * ps::kSystemClockFrequency / kMuxBytesPerSecond;
}

// A navigation pack's VOBU_VOB_IDN, or -1 when the pack is none.
int NavigationVobId(std::span<const uint8_t> b, size_t at) {
  if (ByteReader(b).Be32(at) != ps::StartCode(ps::kSystemHeaderCode) || !IsNavigationLayout(b))
    return -1;
  return ByteReader(b).Be16(vob::kDsiOffset + vob::VOBU_VOB_IDN);
}

// A second past this many from a VOB's first pack is a clock jump, which
// the SCR finding names; it is not counted.
constexpr size_t kMaxSeconds = 100000;

}  // namespace

CVobChecker::CVobChecker(CCheckReporter& reporter, const TitleSetModel& model, Progress progress,
                         bool keepSeries)
    : report_(reporter), model_(model), progress_(std::move(progress)), keepSeries_(keepSeries) {
  BeginVob(nullptr);
}

CVobChecker::~CVobChecker() = default;

StreamPlace CVobChecker::PlaceOf(const TitlePack& pack) const {
  return {pack.sector, partStarts_.empty() ? std::string() : partStarts_.back().second,
          pack.sectorInPart};
}

void CVobChecker::BeginVob(const TitlePack* first) {
  video_.reset();
  videoBuffer_ = std::make_unique<CBufferModel>(
      "video", kVideoBufferSize, [this](const BufferEvent& e) { OnBufferEvent(*videoBuffer_, e); });
  video_ = std::make_unique<CVideoStreamChecker>(report_, model_, vobus_, *videoBuffer_);
  audio_.clear();
  haveScr_ = false;
  lastScr27_ = firstScr27_ = 0;
  muxBytes_.clear();
  videoBytes_.clear();
  streamBytes_.clear();
  secondSectors_.clear();
  vobFirst_ = first ? PlaceOf(*first) : StreamPlace{};
}

void CVobChecker::OnVobId(const TitlePack& pack, uint16_t vobId) {
  if (!haveVobId_ || vobId == vobId_) {
    haveVobId_ = true;
    vobId_ = vobId;
    return;
  }
  // VOBs follow each other in the order of their numbers (VTS_C_ADT lists
  // them so).
  if (vobId < vobId_)
    report_.Error(partStarts_.back().second, kSector, pack.sectorInPart, "VOBU_VOB_IDN", Num(vobId),
                  "above " + Num(vobId_) + " (the VOB before)");
  EndVob();
  BeginVob(&pack);
  vobId_ = vobId;
}

void CVobChecker::EndVob() {
  if (!video_) return;  // ended already
  video_->Finish();
  videoBuffer_->Finish();
  for (auto& [key, s] : audio_) FinishAudio(s);
  VobFacts v;
  v.vobId = vobId_;
  v.first = vobFirst_;
  v.lastSector = any_ ? last_.sector : 0;
  v.videoFrom = video_->firstPresentation();
  v.videoTo = video_->lastPresentationEnd();
  v.pictures = video_->pictures();
  v.timeline.muxBytesPerSecond = std::move(muxBytes_);
  v.timeline.videoBytesPerSecond = std::move(videoBytes_);
  v.timeline.firstScr27 = firstScr27_;
  v.timeline.lastScr27 = lastScr27_;
  for (size_t s = 0; s < streamBytes_.size(); ++s)
    if (streamBytes_[s] > v.peakStreamBytes) {
      v.peakStreamBytes = streamBytes_[s];
      uint64_t inPart = 0;
      const std::string& part = PartOfSector(secondSectors_[s], inPart);
      v.peakStreamPlace = {secondSectors_[s], part, inPart};
    }
  v.buffers.push_back(FactsOf(*videoBuffer_));
  for (const auto& [key, s] : audio_) {
    v.buffers.push_back(FactsOf(*s.buffer));
    v.audio.push_back({key, s.name, s.firstPack, s.nominalBitsPerSecond, s.first, s.end, s.any});
  }
  if (keepSeries_) {
    v.models.push_back(std::move(videoBuffer_));
    for (auto& [key, s] : audio_) v.models.push_back(std::move(s.buffer));
    for (const auto& m : v.models) v.timeline.buffers.push_back(m.get());
  }
  vobs_.push_back(std::move(v));
  // What is kept of the VOB is in vobs_: its streams' state goes, so that
  // what a title set keeps does not grow with its titles.
  video_.reset();
  videoBuffer_.reset();
  audio_.clear();
}

const std::string& CVobChecker::PartOfSector(uint64_t sector, uint64_t& inPart) const {
  static const std::string kNone;
  for (size_t i = partStarts_.size(); i-- > 0;)
    if (partStarts_[i].first <= sector) {
      inPart = sector - partStarts_[i].first;
      return partStarts_[i].second;
    }
  inPart = sector;
  return kNone;
}

void CVobChecker::OnBufferEvent(const CBufferModel& buffer, const BufferEvent& e) {
  uint64_t inPart = 0;
  const std::string& part = PartOfSector(e.sector, inPart);
  if (e.overflow)
    report_.Error(part, kSector, inPart, "P-STD overflow",
                  buffer.name() + " buffer holds " + Num(buffer.size() + e.amount) + " bytes",
                  "at most " + Num(buffer.size()) + " bytes");
  else
    report_.Error(part, kSector, inPart, "P-STD underflow",
                  buffer.name() + " access unit complete " +
                      Millis(static_cast<double>(e.amount) / 27000.0) + " after its decode time",
                  "in the buffer by its decode time");
}

void CVobChecker::Run(CTitleStreamReader& reader) {
  TitlePack pack;
  while (reader.Next(pack)) {
    Add(pack);
    if (progress_ && (packs_ & 0xFFF) == 0) progress_(reader.bytesRead(), reader.totalBytes());
  }
  End();
}

void CVobChecker::Add(const TitlePack& pack) {
  if (pack.part != part_) {
    part_ = pack.part;
    partStarts_.emplace_back(pack.sector, part_->name.substr(part_->name.rfind('/') + 1));
  }
  OnPack(pack);
  last_ = pack;
  any_ = true;
}

void CVobChecker::End() {
  Finish(any_ ? &last_ : nullptr);
}

void CVobChecker::OnPack(const TitlePack& pack) {
  if (++packs_ == 1) vobFirst_ = PlaceOf(pack);
  const std::string& part = partStarts_.back().second;
  if (pack.bytes.size() != kPackSize) {
    report_.Error(part, kSector, pack.sectorInPart, "pack size", Num(pack.bytes.size()) + " bytes",
                  "2048 bytes",
                  "the file ends in a short pack of " + Num(pack.bytes.size()) + " bytes");
    return;
  }
  int64_t scr27 = 0;
  size_t at = 0;
  if (!CheckPackHeader(pack, scr27, at)) return;
  if (const int vobId = NavigationVobId(pack.bytes, at); vobId >= 0)
    OnVobId(pack, static_cast<uint16_t>(vobId));
  CheckClock(pack, scr27);
  if (const size_t s = SecondOf(scr27, pack.sector); s != kNoSecond) muxBytes_[s] += kPackSize;
  ReadPackets(pack, at, scr27);
}

bool CVobChecker::CheckPackHeader(const TitlePack& pack, int64_t& scr27, size_t& at) {
  const std::string& part = partStarts_.back().second;
  const auto b = pack.bytes;
  ByteReader r(b);
  if (r.Be32(vob::kPackStartCode) != vob::kPackStartCodeValue) {
    ++badPacks_;
    report_.Error(part, kSector, pack.sectorInPart, "pack_start_code", Hex(r.Be32(0)),
                  "0x000001BA");
    return false;
  }
  const uint8_t s0 = b[4];
  const bool markers = (s0 >> 6) == 1 && (s0 & 0x04) && (b[6] & 0x04) && (b[8] & 0x04) &&
                       (b[9] & 0x01) && (b[12] & 0x03) == 0x03;
  if (!markers)
    report_.Error(part, kSector, pack.sectorInPart, "pack_header marker bits", Hex(r.Be32(4), 8),
                  "the MPEG-2 pack header form ('01' and marker bits set)");
  const vob::ClockReference clock = vob::ReadClockReference(b);
  scr27 = static_cast<int64_t>(clock.base * 300 + clock.extension);
  if (clock.extension >= 300)
    report_.Error(part, kSector, pack.sectorInPart, "system_clock_reference_extension",
                  Num(clock.extension), "0 to 299");
  const uint32_t muxRate = r.Be24(vob::kProgramMuxRateField) >> 2;
  if (muxRate != vob::kProgramMuxRate)
    report_.Error(part, kSector, pack.sectorInPart, "program_mux_rate", Num(muxRate),
                  Num(vob::kProgramMuxRate) + " (10.08 Mbit/s)");
  at = vob::kPackHeaderSize + (b[vob::kPackStuffingLength] & 7);
  return true;
}

void CVobChecker::CheckClock(const TitlePack& pack, int64_t scr27) {
  const std::string& part = partStarts_.back().second;
  if (!haveScr_) {
    haveScr_ = true;
    firstScr27_ = scr27;
  } else if (scr27 <= lastScr27_) {
    report_.Error(part, kSector, pack.sectorInPart, "SCR", Ticks((scr27) / 300),
                  "above " + Ticks(lastScr27_ / 300) + " (the pack before)");
  } else if (scr27 - lastScr27_ < kMinPackStep27) {
    report_.Error(part, kSector, pack.sectorInPart, "SCR",
                  "step " + Num(static_cast<uint64_t>(scr27 - lastScr27_)) + " (27 MHz)",
                  "at least " + Num(kMinPackStep27) + " (2048 bytes at 10.08 Mbit/s)");
  }
  lastScr27_ = std::max(lastScr27_, scr27);
}

size_t CVobChecker::SecondOf(int64_t scr27, uint64_t sector) {
  const int64_t t = scr27 - firstScr27_;
  if (t < 0) return kNoSecond;
  const auto s = static_cast<size_t>(t / ps::kSystemClockFrequency);
  if (s > kMaxSeconds) return kNoSecond;
  if (s >= muxBytes_.size()) {
    muxBytes_.resize(s + 1, 0);
    videoBytes_.resize(s + 1, 0);
    streamBytes_.resize(s + 1, 0);
    secondSectors_.resize(s + 1, sector);
  }
  return s;
}

void CVobChecker::ReadPackets(const TitlePack& pack, size_t at, int64_t scr27) {
  const std::string& part = partStarts_.back().second;
  PesPacket p;
  bool first = true;
  while (at < kPackSize) {
    const PesParse result = ReadPesPacket(pack.bytes, at, p);
    if (result != PesParse::kPacket) {
      report_.Error(part, kSector, pack.sectorInPart,
                    result == PesParse::kPastEnd ? "PES_packet_length" : "packet_start_code_prefix",
                    result == PesParse::kPastEnd ? "a packet at byte " + Num(at) + " runs past 2048"
                                                 : "no start code at byte " + Num(at),
                    "packets that fill the pack exactly");
      return;
    }
    if (!p.headerValid)
      report_.Error(part, kSector, pack.sectorInPart, "PES header", "invalid at byte " + Num(at),
                    "'10', PTS_DTS_flags and marker bits of ISO/IEC 13818-1 2.4.3.6");
    if (first && p.streamId == vob::kSystemHeaderCode) {
      if (IsNavigationLayout(pack.bytes)) {
        OnNavigationPack(pack, scr27);
        return;
      }
      report_.Error(part, kSector, pack.sectorInPart, "navigation pack", "a system header",
                    "PCI and DSI packets at bytes 38 and 1024");
    } else if (p.streamId == vob::kVideoStreamCode) {
      OnVideo(pack, p, scr27);
    } else if ((p.streamId & 0xF8) == vob::kMpegAudioStreamCode ||
               p.streamId == vob::kPrivateStream1Code) {
      OnAudio(pack, p, scr27);
    }
    first = false;
    at = p.end;
  }
}

void CVobChecker::Deliver(CBufferModel& buffer, const TitlePack& pack, size_t from, size_t to,
                          int64_t scr27) {
  buffer.Deliver(to - from, scr27 + ByteTime(from), scr27 + ByteTime(to), pack.sector);
}

void CVobChecker::OnVideo(const TitlePack& pack, const PesPacket& p, int64_t scr27) {
  if (p.pstdBufferSize) videoBuffer_->SetSize(p.pstdBufferSize);
  Deliver(*videoBuffer_, pack, p.payload, p.end, scr27);
  if (const size_t s = SecondOf(scr27, pack.sector); s != kNoSecond) {
    videoBytes_[s] += p.end - p.payload;
    streamBytes_[s] += p.end - p.payload;
  }
  CVideoStreamChecker::Stamps stamps{p.hasPts, p.hasDts, p.pts, p.dts};
  const size_t vobu = vobus_.empty() ? 0 : vobus_.size() - 1;
  if (vobus_.empty() && packs_ == 1)
    report_.Error(partStarts_.back().second, kSector, pack.sectorInPart, "navigation pack",
                  "a video pack", "a navigation pack first");
  // A payload that ends the pack ends as the pack does.
  const int tail = p.end == pack.bytes.size() ? pack.tailZeros : -1;
  const CVideoStreamChecker::Chunk payload{pack.bytes.subspan(p.payload, p.end - p.payload),
                                           pack.prefixes, p.payload, tail};
  video_->Feed(payload, stamps, vobu, partStarts_.back().second, pack.sectorInPart, pack.sector);
}

void CVobChecker::OnNavigationPack(const TitlePack& pack, int64_t scr27) {
  if (!vobus_.empty()) vobus_.back().lastSector = pack.sector - 1;
  VobuRecord v;
  v.lbn = pack.sector;
  v.part = partStarts_.back().second;
  v.sectorInPart = pack.sectorInPart;
  v.nav = vob::ReadNavigationFields(pack.bytes);
  ByteReader r(pack.bytes);
  v.pciLbn = r.Be32(vob::kPciOffset + vob::NV_PCK_LBN_PCI);
  v.pciCellElapsed = r.Be32(vob::kPciOffset + vob::C_ELTM_PCI);
  const size_t k = vobus_.size();
  if (!model_.hasAngleCells) {
    auto agli = pack.bytes.subspan(vob::kDsiOffset + vob::SML_AGLI, vob::VOBU_SRI - vob::SML_AGLI);
    if (std::any_of(agli.begin(), agli.end(), [](uint8_t x) { return x != 0; }))
      report_.Error(v.part, kSector, v.sectorInPart, "SML_AGLI", "not all zero",
                    "all zero (no angle block in " + model_.ifoName + ")");
  }
  const uint64_t scrBase = static_cast<uint64_t>(scr27 / 300);
  if (v.nav.scr != static_cast<uint32_t>(scrBase))
    report_.Error(v.part, kSector, v.sectorInPart, "NV_PCK_SCR", Num(v.nav.scr),
                  Num(static_cast<uint32_t>(scrBase)) + " (the pack's SCR)");
  for (AudioStream* s : [&] {
         std::vector<AudioStream*> all;
         for (auto& [key, st] : audio_) all.push_back(&st);
         return all;
       }()) {
    if (s->syncEntry >= vob::kAudioSyncEntries) continue;
    const uint16_t value = r.Be16(vob::kDsiOffset + vob::A_SYNCA + 2 * s->syncEntry);
    s->pendingSync.push_back({k, v.nav.vobuStartPtm, value});
  }
  vobus_.push_back(std::move(v));
}

void CVobChecker::Finish(const TitlePack* last) {
  if (!vobus_.empty() && last) vobus_.back().lastSector = last->sector;
  EndVob();
  if (progress_) progress_(1, 1);
}

}  // namespace plovdek
