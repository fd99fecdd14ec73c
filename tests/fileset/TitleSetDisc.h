// Discs of several titles in several title sets over synthetic title VOBs,
// for the tests of the information files and of their verifier.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "SyntheticVob.h"
#include "disc/Disc.h"
#include "fileset/FileSetNames.h"
#include "fileset/IfoBuilder.h"
#include "platform/File.h"

namespace plovdek::test {

inline constexpr uint32_t kVobuSectors = 10;
inline constexpr uint8_t kNtsc = 4;  // frame_rate_code 29.97

inline disc::AudioTrack Track(AudioKind kind, uint8_t channels, const char* language) {
  disc::AudioTrack track;
  track.info.kind = kind;
  track.info.channels = channels;
  track.language = {language[0], language[1]};
  return track;
}

// A title of `vobus` one-second VOBUs with chapters at the given seconds.
inline disc::Title TitleOf(uint32_t vobus, std::vector<double> chapters,
                           std::vector<disc::AudioTrack> audio) {
  disc::Title title;
  title.video.horizontalSize = 720;
  title.video.verticalSize = 480;
  title.video.frameRateCode = kNtsc;
  title.video.aspectRatioCode = 2;
  title.audio = std::move(audio);
  std::vector<uint64_t> starts;
  for (uint32_t i = 0; i < vobus; ++i) starts.push_back(30 * i);
  title.cells = CellPlan(starts, 30ull * vobus, kNtsc);
  std::vector<std::string> warnings;
  title.cells.PlaceChapters({std::move(chapters), 0}, warnings);
  return title;
}

inline TitleVobScan ScanFile(const std::string& path) {
  CFile file(path, FileRole::kOutput, CFile::modeRead);
  TitleVobScanner scanner(kNtsc);
  Sector block{};
  while (file.Read(block.data(), block.size()) == block.size()) scanner.Add(block);
  return scanner.Finish();
}

// Writes each title set's VOB (its titles one after the other), places the
// titles in it, then builds the information files.
inline void BuildDisc(const std::string& folder, disc::Disc& disc, bool timeMap) {
  if (!CreateFolder(folder + "VIDEO_TS")) throw std::runtime_error("no VIDEO_TS folder");
  disc::GroupTitleSets(disc);
  CIfoBuilder b;
  b.writeTimeMap = timeMap;
  for (const disc::TitleSet& set : disc.titleSets) {
    uint32_t vobus = 0;
    for (size_t t : set.titles) {
      disc.titles[t].firstVobu = vobus;
      vobus += static_cast<uint32_t>(disc.titles[t].cells.vobuCount());
    }
    const std::string vob = folder + "VIDEO_TS/" + names::TitleVobPart(set.number, 1);
    WriteTitle(vob, vobus, kVobuSectors);
    b.BuildTitleSet(folder, disc, set, ScanFile(vob));
  }
  b.BuildManager(folder, disc);
}

// Titles 1 and 3 with one AC-3 stream in English share title set 1; title 2
// has three streams (AC-3 in English and German, MPEG audio in French) and
// so a set of its own.
inline disc::Disc ThreeTitles(disc::EndAction end = disc::EndAction::kLoop) {
  disc::Disc disc;
  disc.end = end;
  disc.titles.push_back(TitleOf(4, {2}, {Track(kAudioAc3, 6, "en")}));
  disc.titles.push_back(TitleOf(
      5, {}, {Track(kAudioAc3, 6, "en"), Track(kAudioAc3, 2, "de"), Track(kAudioMpeg, 2, "fr")}));
  disc.titles.push_back(TitleOf(3, {1, 2}, {Track(kAudioAc3, 6, "en")}));
  return disc;
}

}  // namespace plovdek::test
