// The one-title file set, the scan of its title VOB, and the names every
// build of a file set writes or removes.
#include "fileset/IfoBuilder.h"

#include <array>

#include "fileset/FileSetNames.h"
#include "fileset/VobSplit.h"
#include "platform/File.h"

namespace plovdek {

namespace {

// Table files that builds of earlier versions wrote beside VIDEO_TS, menu
// tables of other file sets included; all are removed when present.
constexpr std::array<const char*, 20> kTemporaryFiles = {
    "fpgc.vmg",
    "tt_srpt.vmg",
    "vmgm_pgci_ut.vmg",
    "pgci_srp.vmg",
    "vmgm.pgc",
    "vts_atrt.vmg",
    "vmgm_c_adt.vmg",
    "vmgm_vobu_admap.vmg",
    "pttsrpt.vts",
    "pgcit.vts",
    "pgciut.vts",
    "vtst.pgc",
    "pgc.bit",
    "pgci_srp.vts",
    "vtsm1.pgc",
    "vtsm_c_adt.vts",
    "vtsm_vobu_admap.vts",
    "vts_tmapt.vts",
    "vts_c_adt.vts",
    "vts_vobu_admap.vts",
};

// Progress is reported every this many sectors scanned.
constexpr uint32_t kProgressSectors = 1000;

}  // namespace

CIfoBuilder::~CIfoBuilder() = default;

std::string CIfoBuilder::VideoPath(const std::string& name) const {
  return outputPath + names::kVideoFolder + "/" + name;
}

disc::Disc CIfoBuilder::OneTitleDisc() const {
  disc::Disc disc;
  disc::Title title;
  title.video = video;
  for (size_t i = 0; i < titleAudioCount && i < titleAudio.size(); ++i) {
    disc::AudioTrack track;
    track.info.kind = static_cast<AudioKind>(titleAudio[i].kind);
    track.info.channels = static_cast<uint8_t>((titleAudio[i].channelByte & 7) + 1);
    track.info.bitsPerSample = titleAudio[i].bitsPerSample;
    track.language = titleAudio[i].language;
    title.audio.push_back(track);
  }
  title.cells = cellPlan;
  disc.titles.push_back(std::move(title));
  disc::GroupTitleSets(disc);
  return disc;
}

void CIfoBuilder::BuildFileSet(const std::string& folder) {
  outputPath = folder;
  ScanTitleVob();
  describeCells = !cellPlan.empty();
  const disc::Disc disc = OneTitleDisc();
  BuildTitleSet(folder, disc, disc.titleSets.front(), titleVobScan);
  BuildManager(folder, disc);
}

void CIfoBuilder::ScanTitleVob() {
  if (titleVobScanned) {
    EndStage(progressWindow, ProgressStage::kTitleScan);
    return;
  }
  titleVobScan = TitleVobScan{};
  CFile file(VideoPath(names::kTitleVob), FileRole::kOutput, CFile::modeRead);
  const uint64_t total = file.GetLength() / kSectorSize;
  TitleVobScanner scanner(video.frameRateCode);
  std::array<uint8_t, kSectorSize> block;
  // The host sees the stage start at 0 % and end at 100 %, however short.
  SendProgress(progressWindow, ProgressStage::kTitleScan, 0, 1);
  while (ReadSector(file, block) > 0) {
    scanner.Add(block);
    if (scanner.sectorsRead() % kProgressSectors == 0)
      SendProgress(progressWindow, ProgressStage::kTitleScan, scanner.sectorsRead(), total);
  }
  file.Close();
  if (scanner.sectorsRead() == 0 || scanner.sectorsRead() % kProgressSectors != 0)
    SendProgress(progressWindow, ProgressStage::kTitleScan, 1, 1);
  titleVobScan = scanner.Finish();
}

std::vector<std::string> CIfoBuilder::FilesTouched(const std::string& folder) {
  return FilesTouched(folder, disc::kMaxTitleSets);
}

std::vector<std::string> CIfoBuilder::FilesTouched(const std::string& folder, unsigned titleSets) {
  CIfoBuilder builder;
  builder.outputPath = folder;
  std::vector<std::string> files;
  for (const char* name : {names::kManagerIfo, names::kManagerBup})
    files.push_back(builder.VideoPath(name));
  for (unsigned set = 1; set <= titleSets; ++set) {
    files.push_back(builder.VideoPath(names::TitleSetIfo(set)));
    files.push_back(builder.VideoPath(names::TitleSetBup(set)));
    for (unsigned k = 1; k <= kMaxParts; ++k)
      files.push_back(builder.VideoPath(names::TitleVobPart(set, k)));
  }
  files.push_back(builder.VideoPath(kSplitRemnant));
  for (const char* name : kTemporaryFiles) files.push_back(folder + name);
  return files;
}

void CIfoBuilder::RemoveTemporaryFiles() {
  for (const char* name : kTemporaryFiles) RemoveFileIfExists(outputPath + name, FileRole::kWork);
}

}  // namespace plovdek
