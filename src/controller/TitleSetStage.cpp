// The title sets of the disc: each title's audio streams packed into their
// work files, the title multiplexed into its set's VOB after the titles
// before it, its cells planned; then the set's information file, and once
// every set is written the video manager's.
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioPacketizer.h"
#include "controller/BuildController.h"
#include "controller/InputWarnings.h"
#include "controller/StageWorkers.h"
#include "fileset/FileSetNames.h"
#include "fileset/IfoBuilder.h"
#include "mpeg/DvdStreamLimits.h"
#include "mpeg/FrameRate.h"
#include "mpeg/ProgramStream.h"
#include "platform/BuildRefusal.h"
#include "platform/File.h"
#include "video/SubpicturePacketizer.h"
#include "video/VideoMuxer.h"

namespace plovdek {

namespace {

constexpr uint32_t kStartPts = 8003;
constexpr uint32_t kStartDts = 5000;

}  // namespace

bool CBuildController::DescribesCells() const {
  if (writeTimeMap || disc.titles.size() > 1) return true;
  const disc::ChapterRequest& chapters = disc.titles.front().chapters;
  return !chapters.times.empty() || chapters.interval > 0;
}

std::unique_ptr<CIfoBuilder> CBuildController::MakeIfoBuilder() const {
  auto ifo = MakeWorker<CIfoBuilder>(host);
  ifo->progressWindow = host;
  ifo->describeCells = DescribesCells();
  ifo->writeTimeMap = writeTimeMap;
  return ifo;
}

bool CBuildController::BuildTitleSets() {
  for (const disc::TitleSet& set : disc.titleSets)
    if (!BuildTitleSet(set)) return false;
  MakeIfoBuilder()->BuildManager(workFolder, disc);
  return true;
}

// The titles of the set go into its VOB one after the other; the scan of
// the VOB, made as its packs are written, serves its information file.
bool CBuildController::BuildTitleSet(const disc::TitleSet& set) {
  const std::string vobPath =
      workFolder + names::kVideoFolder + "/" + names::TitleVobPart(set.number, 1);
  TitleVobScanner scanner(disc.titles[set.titles.front()].video.frameRateCode);
  uint64_t sectors = 0;
  size_t vobus = 0;
  for (size_t t : set.titles) {
    disc::Title& title = disc.titles[t];
    PacketizeAudio(title);
    PacketizeSubtitles(title);
    uint64_t packs = 0;
    if (!MultiplexTitle(title, vobPath, sectors, scanner, packs)) return false;
    title.firstVobu = vobus;
    vobus += title.cells.vobuCount();
    sectors += packs;
  }
  // The VOB was scanned as it was written: that stage is done.
  EndStage(host, ProgressStage::kTitleScan);
  MakeIfoBuilder()->BuildTitleSet(workFolder, disc, set, scanner.Finish());
  return true;
}

void CBuildController::PacketizeAudio(const disc::Title& title) {
  if (title.audio.empty()) {
    // The muxer finds an empty intermediate audio file.
    CFile empty(workFolder + CAudioPacketizer::IntermediateFile(0), FileRole::kWork,
                CFile::modeCreate | CFile::modeWrite);
    empty.Close();
    return;
  }
  BeginStage(host, ProgressStage::kAudioPackets);
  for (size_t k = 0; k < title.audio.size(); ++k) {
    const disc::AudioTrack& track = title.audio[k];
    auto packetizer = MakeWorker<CAudioPacketizer>(host);
    packetizer->progressWindow = host;
    packetizer->workFolder = workFolder;
    packetizer->startPts = kStartPts;
    packetizer->stream = track.info;
    packetizer->streamIndex = k;
    packetizer->streamNumber = disc::AudioStreamNumber(title, k);
    packetizer->PacketizeAudio(track.path);
    // The title set declares the stream: the title must carry it.
    const std::string packed = workFolder + CAudioPacketizer::IntermediateFile(k);
    if (GetFileSize(packed, FileRole::kWork) < ps::kPackSize)
      throw CBuildRefusal("The audio file " + track.path +
                              " yields no complete audio pack: it is too short to be built (" +
                              std::to_string(GetFileSize(track.path, FileRole::kInput)) +
                              " bytes).",
                          PLOVDEK_STATUS_INPUT_ERROR);
  }
  EndStage(host, ProgressStage::kAudioPackets);
}

// Each subtitle track's units go to its work file, rendered for the title's
// picture; the multiplexer leaves out what shows after the title's end.
void CBuildController::PacketizeSubtitles(const disc::Title& title) {
  for (size_t k = 0; k < title.subtitles.size(); ++k) {
    const disc::SubtitleTrack& track = title.subtitles[k];
    if (track.content.vobSub)
      throw CBuildRefusal("The subtitle file " + track.path +
                              " is a VobSub: its pictures cannot be carried onto a disc yet. "
                              "Give the subtitles as text (SubRip or ASS).",
                          PLOVDEK_STATUS_REFUSED);
    CSubpicturePacketizer packetizer;
    packetizer.workFolder = workFolder;
    packetizer.streamIndex = k;
    packetizer.frameRateCode = title.video.frameRateCode;
    packetizer.picture.height = dvd::Is625Lines(title.video.frameRateCode) ? 576 : 480;
    packetizer.picture.aspect =
        title.video.aspectRatioCode == 3 ? DisplayAspect::k16x9 : DisplayAspect::k4x3;
    packetizer.PacketizeTrack(track.content.text);
  }
}

bool CBuildController::MultiplexTitle(disc::Title& title, const std::string& vobPath,
                                      uint64_t firstSector, TitleVobScanner& scanner,
                                      uint64_t& packCount) {
  auto muxer = MakeWorker<CVideoMuxer>(host);
  // The multiplexer refuses by raising: what it shows are warnings.
  const CWarningsHost warnings(host);
  muxer->host = warnings.host();
  muxer->progressWindow = host;
  muxer->workFolder = workFolder;
  muxer->frameRateCode = title.video.frameRateCode;
  muxer->videoIdentity = title.video.identity;
  muxer->leadInBytes = title.video.sequenceHeaderOffset;
  muxer->ptsOffset = kStartPts;
  muxer->dtsOffset = kStartDts;
  muxer->audioStreamCount = std::max<size_t>(1, title.audio.size());
  muxer->subpictureStreamCount = title.subtitles.size();
  muxer->firstSector = firstSector;
  muxer->vobId = title.vobId;
  // What a split moves to parts 2 to 9 need not reach the disk in part 1.
  muxer->keptBytes = uint64_t{CIfoBuilder::kPartSectors} * kSectorSize;
  // The information files' scan of the title reads the packs as they are
  // written, so the title VOB is not read back for it.
  muxer->packObserver = [&scanner](std::span<const uint8_t, kSectorSize> pack) {
    scanner.Add(pack);
  };
  check.WatchTitle(*muxer, title.video, title.titleSet);
  BeginStage(host, ProgressStage::kMultiplex);
  muxer->MultiplexTitle(title.videoPath, vobPath);
  muxer->ReleaseAudio();
  EndStage(host, ProgressStage::kMultiplex);
  if (!PlanCells(title, muxer->vobuStartFrames, muxer->titleFrames)) {
    RemoveFileIfExists(vobPath, FileRole::kOutput);
    return false;
  }
  muxer->cellPlan = title.cells;
  BeginStage(host, ProgressStage::kNavigation);
  muxer->FinishNavigation(vobPath);
  EndStage(host, ProgressStage::kNavigation);
  packCount = muxer->packCount;
  WarnOfShortAudio(title, muxer->titleFrames);
  return true;
}

void CBuildController::WarnOfShortAudio(const disc::Title& title, uint64_t titleFrames) const {
  const double videoSeconds = static_cast<double>(titleFrames) *
                              PicturePeriod(title.video.frameRateCode) / ps::kTicksPerSecond;
  for (const disc::AudioTrack& track : title.audio) {
    const double seconds =
        AudioStreamSeconds(track.info, GetFileSize(track.path, FileRole::kInput));
    const std::string text = ShortAudioWarning(track.path, seconds, videoSeconds);
    if (!text.empty()) ShowWarning(*this, text);
  }
}

// The chapters can be placed only once the VOBU times are known; a time past
// the end of the title refuses the build.
bool CBuildController::PlanCells(disc::Title& title, const std::vector<uint64_t>& vobuStartFrames,
                                 uint64_t titleFrames) {
  title.cells = CellPlan(vobuStartFrames, titleFrames, title.video.frameRateCode);
  std::vector<std::string> warnings;
  try {
    title.cells.PlaceChapters({title.chapters.times, title.chapters.interval}, warnings);
  } catch (const CChapterError& e) {
    MessageBox(kMsgChapterTimes, e.what(), {}, kStyleStop);
    return Refuse(PLOVDEK_STATUS_REFUSED);
  }
  for (const std::string& warning : warnings)
    MessageBox(kMsgChaptersMerged, warning, {}, kStyleExclamation);
  return true;
}

}  // namespace plovdek
