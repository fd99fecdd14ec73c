#include "video/VideoMuxer.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "platform/BuildRefusal.h"
#include "platform/Host.h"
#include "platform/WorkFileGuard.h"

namespace plovdek {

namespace {

using mux::kPackTime;
using mux::kSub;
using vob::kPackSize;

// The opening is read back for the pack observer in pieces of this size.
constexpr size_t kReplayBytes = 64 * kPackSize;

// A title time of the 90 kHz clock as h:mm:ss.mmm.
std::string TitleTime(uint64_t ticks) {
  const uint64_t ms = ticks / 90;
  char at[32];
  std::snprintf(at, sizeof at, "%u:%02u:%02u.%03u", static_cast<unsigned>(ms / 3600000),
                static_cast<unsigned>(ms / 60000 % 60), static_cast<unsigned>(ms / 1000 % 60),
                static_cast<unsigned>(ms % 1000));
  return at;
}

// What a failed title wrote after the titles before it is cut off again;
// a failure to cut is left to the failure in hand.
void CutBack(const std::string& titleVobPath, uint64_t length) noexcept {
  try {
    if (!FileExists(titleVobPath) || GetFileSize(titleVobPath, FileRole::kOutput) <= length) return;
    CFile title(titleVobPath, FileRole::kOutput, CFile::modeReadWrite);
    title.SetLength(length);
    title.Close();
  } catch (...) {
  }
}

}  // namespace

CVideoMuxer::~CVideoMuxer() = default;

// --- The title ------------------------------------------------------------------------

void CVideoMuxer::MultiplexTitle(const std::string& videoPath, const std::string& titleVobPath) {
  CheckInputs();
  videoPath_ = videoPath;
  CFile title;
  // What was written is of no use when the title fails; the failure itself
  // is what the caller sees.
  WorkFileGuard written;
  if (firstSector == 0) written.Claim(titleVobPath);
  for (size_t k = 0; k < audioStreamCount; ++k) written.Claim(AudioPath(k));
  for (size_t k = 0; k < subpictureStreamCount; ++k) written.Claim(SubpicturePath(k));
  try {
    OpenTitleVob(title, titleVobPath);
    startSearch_.Begin(kMaxStartDelay);
    openingAttempts = 0;
    while (!MultiplexAttempt(title)) {
    }
    title.Close();
    WarnOfLateDelivery();
  } catch (const mux::SequenceRefusal& refusal) {
    AbortTitle(title, titleVobPath);
    throw CBuildRefusal(videoPath_ + ": the video sequence at byte offset " +
                        std::to_string(refusal.offset()) + " " + refusal.what() +
                        "; no title VOB is written.");
  } catch (...) {
    AbortTitle(title, titleVobPath);
    throw;
  }
  written.Release();
}

void CVideoMuxer::CheckInputs() const {
  if (audioStreamCount > CAudioPacketizer::kMaxStreams)
    throw std::invalid_argument(std::to_string(audioStreamCount) + " audio streams in a title");
  if (subpictureStreamCount > kMaxSubpictureStreams)
    throw std::invalid_argument(std::to_string(subpictureStreamCount) +
                                " subpicture streams in a title");
  // NV_PCK_LBN holds 32 bits.
  if (firstSector > UINT32_MAX) throw std::invalid_argument("a title beyond sector 2^32");
  if (vobId == 0) throw std::invalid_argument("VOB number 0");
}

void CVideoMuxer::OpenTitleVob(CFile& title, const std::string& titleVobPath) const {
  constexpr unsigned kWriting =
      CFile::modeReadWrite | CFile::modeWriteBehind | CFile::modeWriteback;
  if (firstSector == 0) {
    title.Open(titleVobPath, FileRole::kOutput, CFile::modeCreate | kWriting, kWriteBufferBytes);
  } else {
    // Appended to the titles before it: their sectors stay as they are.
    title.Open(titleVobPath, FileRole::kOutput, kWriting, kWriteBufferBytes);
    const uint64_t start = firstSector * kPackSize;
    if (title.GetLength() < start)
      throw CBuildRefusal(titleVobPath + " holds fewer than the " + std::to_string(firstSector) +
                              " sectors of the titles before this one.",
                          PLOVDEK_STATUS_OUTPUT_ERROR);
    title.SetLength(start);
    title.Seek(static_cast<int64_t>(start), CFile::begin);
  }
  title.LimitWriteback(keptBytes);
}

std::string CVideoMuxer::AudioPath(size_t stream) const {
  return workFolder + CAudioPacketizer::IntermediateFile(stream);
}

std::string CVideoMuxer::SubpicturePath(size_t stream) const {
  return workFolder + CSubpicturePacketizer::IntermediateFile(stream);
}

void CVideoMuxer::ReleaseAudio() {
  for (size_t k = 0; k < Audio().size(); ++k) {
    audio_[k].Close();
    RemoveFileIfExists(AudioPath(k), FileRole::kWork);
  }
  for (size_t k = 0; k < Subpictures().size(); ++k) {
    subpictures_[k].Close();
    RemoveFileIfExists(SubpicturePath(k), FileRole::kWork);
  }
}

void CVideoMuxer::FinishNavigation(const std::string& titleVobPath) {
  mux::NavigationWriter::Finish(*this, titleVobPath, frameRateCode, keptBytes, progressWindow,
                                completedPackObserver, static_cast<uint32_t>(firstSector));
}

bool CVideoMuxer::MultiplexAttempt(CFile& title) {
  BeginTitle();
  reader_.Open(videoPath_, videoIdentity, leadInBytes, checkSyntax);
  vobuTable.reserve(static_cast<size_t>(reader_.totalBlocks() / 64 + 16));
  if (!MultiplexSequences(title)) {
    reader_.Abort();
    return false;
  }
  reader_.Close();
  return true;
}

void CVideoMuxer::BeginTitle() {
  clock_.Reset(frameRateCode, ptsOffset, dtsOffset);
  framePeriod = static_cast<uint16_t>(clock_.FieldTicks(2));
  // An opening made again reads what the first attempt reported already.
  reader_.Begin(startSearch_.attempts() == 0 ? progressWindow : nullptr, frameRateCode);
  packetizer_.Begin(mux::SequenceReader::kMaxSequenceBytes);
  packedPictures_.reserve(mux::kMaxSequencePictures + 1);
  planLayout_.Reserve(mux::SequenceReader::kMaxSequenceBytes);
  navigation_.Begin(frameRateCode, static_cast<uint32_t>(firstSector), vobId);
  video_.Begin();
  streams_.assign(1, &video_);
  for (mux::AudioPackSource& audio : Audio()) streams_.push_back(&audio);
  for (mux::SubpicturePackSource& subpicture : Subpictures()) streams_.push_back(&subpicture);
  scheduler_.Begin(streams_);
  pictureCount = 0;
  latePacks = firstLateTicks = 0;
  latePacksByStream.assign(streams_.size(), 0);
  startDelay = 0;
  nextPackTime_ = vobuStart_ = nextVobuStart_ = 0;
  holding_ = true;
  for (size_t k = 0; k < audio_.size(); ++k)
    if (k < audioStreamCount)
      audio_[k].Open(AudioPath(k));
    else
      audio_[k].Close();
  OpenSubpictures();
}

// Unit times count from the title's first picture, presented at ptsOffset.
void CVideoMuxer::OpenSubpictures() {
  for (size_t k = 0; k < subpictures_.size(); ++k)
    if (k < subpictureStreamCount)
      subpictures_[k].Open(SubpicturePath(k), static_cast<uint8_t>(k), ptsOffset);
    else
      subpictures_[k].Close();
}

void CVideoMuxer::AbortTitle(CFile& title, const std::string& titleVobPath) {
  reader_.Abort();
  title.Abort();
  for (mux::AudioPackSource& audio : Audio()) audio.Abort();
  for (mux::SubpicturePackSource& subpicture : Subpictures()) subpicture.Abort();
  if (firstSector > 0) CutBack(titleVobPath, firstSector * kPackSize);
}

// Each sequence is read before the VOBU of the one ahead of it is
// assembled: that VOBU's audio runs up to where the next one starts.
bool CVideoMuxer::MultiplexSequences(CFile& title) {
  bool isLast = false;
  size_t length = reader_.Gather(isLast);
  DelayStartFor(length, isLast);
  uint64_t frameBase = 0;
  for (size_t index = 0;; ++index) {
    const bool last = isLast;
    PacketizeSequence(length, index, last);
    if (!last) {
      reader_.MoveOn(length);
      length = reader_.Gather(isLast);
      nextVobuStart_ = PlanVobuStart(length, index + 1, isLast, nullptr);
      StampBeforeNextSequence();
    }
    const VobuResult vobu = AssembleVobu(frameBase, last);
    WriteTitle(title, vobu.packs);
    packCount += static_cast<uint32_t>(vobu.packs);
    frameBase += vobu.pictures;
    const bool opened = last || nextPackTime_ >= kSub * kOpeningTicks;
    if (holding_ && opened && !SettleOpening(title)) return false;
    if (last) return true;
    vobuStart_ = nextVobuStart_;
  }
}

// The opening is written as it is made, but shown to the pack observer only
// once it is kept: an opening made again takes the place of the one before.
bool CVideoMuxer::SettleOpening(CFile& title) {
  const uint64_t start = firstSector * kPackSize;
  const mux::PackScheduler::Lateness& late = scheduler_.late();
  if (!startSearch_.Keep(startDelay, late.packs, late.latestTicks)) {
    title.SetLength(start);
    title.Seek(static_cast<int64_t>(start), CFile::begin);
    return false;
  }
  holding_ = false;
  openingAttempts = startSearch_.attempts();
  reader_.ReportTo(progressWindow);
  if (!packObserver) return true;
  std::vector<uint8_t> piece(kReplayBytes);
  for (uint64_t at = start; at < title.GetPosition(); at += piece.size()) {
    const size_t count = title.ReadWritten(
        piece.data(),
        static_cast<size_t>(std::min<uint64_t>(piece.size(), title.GetPosition() - at)), at);
    for (size_t p = 0; p + kPackSize <= count; p += kPackSize)
      packObserver(std::span<const uint8_t, kPackSize>(piece.data() + p, kPackSize));
  }
  return true;
}

void CVideoMuxer::WriteTitle(CFile& title, size_t packs) {
  for (size_t i = 0; i < packs; ++i) {
    const std::span<const uint8_t> pack(scheduler_.Slots()[i], kPackSize);
    if (holding_)
      title.Write(pack.data(), pack.size());
    else
      WritePacks(title, pack);
  }
}

void CVideoMuxer::WritePacks(CFile& title, std::span<const uint8_t> packs) const {
  title.Write(packs.data(), packs.size());
  if (!packObserver) return;
  for (size_t at = 0; at < packs.size(); at += kPackSize)
    packObserver(std::span<const uint8_t, kPackSize>(packs.data() + at, kPackSize));
}

// A warning (a literal message in the warning style): the title is built.
void CVideoMuxer::WarnOfLateDelivery() const {
  if (latePacks == 0) return;
  const std::string what =
      audioStreamCount > 1
          ? " of the title, in " + LateStreams() + ": the video and its " +
                std::to_string(audioStreamCount) +
                " audio streams there need more than 10.08 "
                "Mbit/s. A player may pause or drop pictures there."
          : " of the title: the video and audio there need more than 10.08 Mbit/s. A "
            "player may pause or drop pictures there.";
  MessageBox(0,
             videoPath_ + ": " + std::to_string(latePacks) +
                 " packs of the title arrive after their decoding time, the first at " +
                 TitleTime(firstLateTicks) + what,
             {}, kStyleExclamation);
}

// "the video and audio streams 1 and 3", "audio stream 2".
std::string CVideoMuxer::LateStreams() const {
  std::vector<std::string> audio;
  const size_t audioEnd = std::min(latePacksByStream.size(), audioStreamCount + 1);
  for (size_t k = 1; k < audioEnd; ++k)
    if (latePacksByStream[k] > 0) audio.push_back(std::to_string(k));
  std::string named;
  for (size_t i = 0; i < audio.size(); ++i)
    named += (i == 0 ? "" : i + 1 == audio.size() ? " and " : ", ") + audio[i];
  if (!audio.empty()) named = (audio.size() > 1 ? "audio streams " : "audio stream ") + named;
  const bool video = !latePacksByStream.empty() && latePacksByStream[0] > 0;
  if (!video) return named;
  return audio.empty() ? "the video" : "the video and " + named;
}

// --- One sequence ---------------------------------------------------------------------

void CVideoMuxer::RefuseSequence(const std::string& problem) const {
  throw mux::SequenceRefusal(reader_.offset(), problem);
}

void CVideoMuxer::CheckSequence(size_t length) const {
  if (length > mux::SequenceReader::kMaxSequenceBytes)
    RefuseSequence("is larger than " + std::to_string(mux::SequenceReader::kMaxSequenceBytes) +
                   " bytes");
  if (clock_.TimeBound(reader_.Pictures()) >= kTimeLimit)
    RefuseSequence("ends after 2^32 ticks of the 90 kHz clock (the longest title is 13 h 15 min)");
}

void CVideoMuxer::PacketizeSequence(size_t length, size_t sequenceIndex, bool isLast) {
  if (length == 0) throw std::logic_error("an empty video sequence");
  CheckSequence(length);
  vobuOffset_ = reader_.offset();
  mux::TimedSequence sequence;
  sequence.bytes = reader_.Bytes(length);
  sequence.pictures = reader_.Pictures();
  sequence.index = sequenceIndex;
  sequence.isLast = isLast;
  sequence.offset = vobuOffset_;
  sequence.decodeStart = clock_.NextDecodeTime();
  codedEndPts_ = CodedSequenceEnd();
  const mux::PictureClock::Span times = clock_.TimeSequence(reader_.Pictures());
  sequenceStartPts_ = sequence.firstPts = times.first;
  sequenceEndPts_ = sequence.endPts = times.end;
  videoPacks_ = &packetizer_.Packetize(sequence);
  pictureCount += reader_.Pictures().size();
  packedPictures_.assign(sequence.pictures.begin(), sequence.pictures.end());
  packed_ = sequence;
  packed_.pictures = packedPictures_;
}

// The packetizer takes the next sequence's first PTS to stand to its start
// as this sequence's first does to this one's; where the next GOP holds
// more pictures shown before its first (an open GOP after a closed one), its
// PTS comes later than that, and coded PTS could lie more than 0.7 s apart
// (ISO/IEC 13818-1 2.7.4).
void CVideoMuxer::StampBeforeNextSequence() {
  const std::span<const mux::CodedPicture> next = reader_.Pictures();
  if (next.empty() || packedPictures_.empty()) return;
  if (next[0].pts <= packetizer_.LastStampPts() + mux::VideoPackLayout::kMaxPtsInterval) return;
  packed_.nextFirstPts = next[0].pts;
  videoPacks_ = &packetizer_.Repacketize(packed_);
}

// VOBU_SE_E_PTM of a VOBU whose sequence_end_code is its stream's own (two
// streams joined): the end of the pictures shown before the code, timed
// before the clock moves on past the sequence.
uint64_t CVideoMuxer::CodedSequenceEnd() {
  const size_t before = reader_.PicturesBeforeSequenceEnd();
  if (before == mux::SequenceReader::kNoSequenceEnd) return 0;
  return clock_.PreviewSequence(reader_.Pictures().first(before)).end;
}

// --- Planning a VOBU's start ------------------------------------------------------------

uint64_t CVideoMuxer::PlanVobuStart(size_t length, size_t sequenceIndex, bool isLast,
                                    uint64_t* shortfall) {
  const std::span<mux::CodedPicture> pictures = reader_.Pictures();
  const mux::PictureClock::Span times = clock_.PreviewSequence(pictures);
  for (mux::AudioPackSource& audio : Audio()) {
    if (isLast)
      audio.EndAt(times.end);
    else
      audio.EndNoEarlierThan(times.end);
  }
  if (isLast)
    for (mux::SubpicturePackSource& subpicture : Subpictures()) subpicture.EndAt(times.end);
  if (pictures.empty()) return nextPackTime_;
  planLayout_.LayOut(pictures, length, sequenceIndex, pictures[0].pts + (times.end - times.first));
  return LatestVobuStart(pictures, length, shortfall);
}

// The navigation pack goes first; every picture is in by its decoding time,
// with room for the packs the other streams send meanwhile.
uint64_t CVideoMuxer::LatestVobuStart(std::span<const mux::CodedPicture> pictures, size_t length,
                                      uint64_t* shortfall) const {
  const uint64_t offsets = clock_.DecodeBase();
  uint64_t start = kSub * (pictures[0].dts - std::min(offsets, pictures[0].dts));
  uint64_t missing = 0;
  for (size_t n = 0; n < pictures.size(); ++n) {
    const size_t end = n + 1 < pictures.size() ? pictures[n + 1].position : length;
    const uint64_t due = kSub * pictures[n].dts;
    uint64_t others = 0;
    for (const mux::StreamSource* stream : streams_) others += stream->PacksWithin(start, due);
    const uint64_t need = kPackTime * (planLayout_.PackOfByte(end - 1) + 2 + others) +
                          mux::VideoPacketizer::kVideoGuard;
    start = std::min(start, due > need ? due - need : 0);
    missing = std::max(missing, need > due ? need - due : 0);
  }
  if (shortfall) *shortfall = missing;
  return start;
}

// A first sequence too large to arrive by the decoding times that the
// offsets give moves the whole title later, audio and video alike, by what
// it lacks (at most kMaxStartDelay); an opening made again, by the delay
// the search tries.
void CVideoMuxer::DelayStartFor(size_t length, bool isLast) {
  uint64_t shortfall = 0;
  vobuStart_ = PlanVobuStart(length, 0, isLast, &shortfall);
  const std::optional<uint64_t> tried = startSearch_.NextDelay();
  startDelay = tried ? *tried : std::min<uint64_t>((shortfall + kSub - 1) / kSub, kMaxStartDelay);
  if (startDelay == 0) return;
  clock_.Delay(startDelay);
  for (mux::AudioPackSource& audio : Audio()) audio.Delay(startDelay);
  for (mux::SubpicturePackSource& subpicture : Subpictures()) subpicture.Delay(startDelay);
  vobuStart_ = PlanVobuStart(length, 0, isLast, nullptr);
}

// --- One VOBU ---------------------------------------------------------------------------

// The navigation pack, then the packs of every stream, earliest deadline
// first; after the video, the other streams' packs that go before the next
// VOBU starts (at the end of the title, every one due before the video ends).
CVideoMuxer::VobuResult CVideoMuxer::AssembleVobu(uint64_t frameBase, bool isLast) {
  video_.Load(*videoPacks_);
  const uint64_t t = std::max(nextPackTime_, vobuStart_);
  const std::optional<uint64_t> end = scheduler_.ScheduleVobu(
      t, isLast ? mux::kNever : nextVobuStart_, packCount, navigation_.pack());
  if (!end)
    throw mux::SequenceRefusal(vobuOffset_, "with its audio makes a VOBU of more than " +
                                                std::to_string(mux::kMaxVobuPacks) + " packs");
  nextPackTime_ = *end;
  latePacks = scheduler_.late().packs;
  firstLateTicks = scheduler_.late().firstTicks;
  latePacksByStream = scheduler_.late().byStream;
  const mux::VideoStreamSource::VobuPictures pictures = video_.Finish();
  WriteNavigationPack(vob::ClockAtSevenths(t), pictures, frameBase, isLast);
  return {scheduler_.Slots().size(), pictures.pictures};
}

void CVideoMuxer::WriteNavigationPack(vob::ClockReference start,
                                      const mux::VideoStreamSource::VobuPictures& pictures,
                                      uint64_t frameBase, bool isLast) {
  mux::NavigationWriter::VobuFacts facts;
  facts.lbn = packCount;
  facts.firstVideoPts = sequenceStartPts_;
  facts.endPts = sequenceEndPts_;
  facts.pictures = pictures.pictures;
  facts.frameBase = frameBase;
  facts.timeBase = start.base;
  facts.packs = scheduler_.Slots().size();
  facts.referenceEnds = pictures.referenceEnds;
  for (size_t k = 0; k < Audio().size(); ++k)
    facts.audioSync[k] =
        static_cast<uint16_t>(audio_[k].SyncAddress(facts.firstVideoPts, facts.lbn));
  for (size_t k = 0; k < Subpictures().size(); ++k)
    facts.subpictureSync[k] = subpictures_[k].SyncAddress(facts.firstVideoPts, facts.lbn);
  facts.sequenceEndPtm = static_cast<uint32_t>(isLast ? facts.endPts : codedEndPts_);
  navigation_.WriteVobu(facts, start);
}

}  // namespace plovdek
