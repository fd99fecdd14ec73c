// Writes the information files of each title set and of the video manager
// with their backups, and splits each title set's VOB into parts.
//
// Each information file is laid out first (the sectors of each of its
// tables, from the counts of titles, cells and VOBUs), then its tables are
// written in that order, each checked against the size the layout gave it.
//
// The builder's sources: TitleSetIfo.cpp (a title set's VTS_nn_0.IFO),
// ManagerIfo.cpp (VIDEO_TS.IFO), VobSplit.cpp (the parts of the title VOB),
// IfoBuilder.cpp (the one-title file set, the scan, the names).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "disc/Disc.h"
#include "fileset/IfoAttributes.h"
#include "fileset/IfoTables.h"
#include "fileset/TitleVobScan.h"
#include "platform/Wnd.h"
#include "video/CellPlan.h"
#include "video/VideoAnalyzer.h"

namespace plovdek {

class CIfoBuilder : public CWnd {
 public:
  ~CIfoBuilder() override;

  // Inputs.
  ProgressWindow progressWindow = nullptr;
  // The VIDEO_TS folder's parent, ending with '/'; set by the Build calls.
  std::string outputPath;
  // The menus' streams as the management tables describe them (no menu is
  // written).
  AudioStreamInput managerMenuAudio{kAudioProgramStreamPcm, 1, 16, {'e', 'n'}};
  std::array<char, 2> managerMenuSubpictureLanguage{'e', 'n'};
  uint8_t titleMenuAudioCount = 0;
  AudioStreamInput titleMenuAudio{kAudioProgramStreamPcm, 1, 16, {'e', 'n'}};
  uint8_t titleMenuSubpictureCount = 0;
  std::array<char, 2> titleMenuSubpictureLanguage{'e', 'n'};

  // Writes VTS_TMAPT, a time map per title (needs the titles' cells).
  bool writeTimeMap = false;
  // With it, each title's cells are title.cells over its VOBUs, from
  // title.firstVobu of the scan on. Without it (one title only) the title is
  // one cell whose playing time runs from the scan's first GOP header to its
  // last.
  bool describeCells = true;

  // VIDEO_TS/VTS_nn_0.IFO and .BUP of the title set, from its titles in disc
  // and scan, the scan of its VTS_nn_1.VOB; then splits that VOB into parts.
  // folder is the VIDEO_TS folder's parent, ending with '/'.
  void BuildTitleSet(const std::string& folder, const disc::Disc& disc, const disc::TitleSet& set,
                     const TitleVobScan& scan);
  // VIDEO_TS.IFO and .BUP, once every title set's information file exists.
  void BuildManager(const std::string& folder, const disc::Disc& disc);

  // The one-title file set of the fields below: scan (unless scanned),
  // title set 1, manager, split.
  VideoStreamInfo video;
  uint8_t titleAudioCount = 0;
  std::array<AudioStreamInput, 8> titleAudio{};
  // The cells of the title as the muxer numbered them; when empty, the title
  // is one cell (describeCells false).
  CellPlan cellPlan;
  // With titleVobScanned set, the scan made while the title was written, and
  // the file is not read.
  TitleVobScan titleVobScan;
  bool titleVobScanned = false;
  void BuildFileSet(const std::string& folder);
  // Reads VIDEO_TS/VTS_01_1.VOB once and fills titleVobScan.
  void ScanTitleVob();
  // The disc of one title that BuildFileSet builds.
  disc::Disc OneTitleDisc() const;

  // Deletes every table file that an earlier build may have left.
  void RemoveTemporaryFiles();

  // Cuts a title VOB of more than kPartSectors sectors into VTS_nn_1.VOB to
  // at most VTS_nn_9.VOB, each part after the first starting with a
  // navigation pack; removes parts 2 to 9 that the title set does not use.
  void SplitTitleVob(unsigned set = 1);

  // Every name that building a file set in folder (the VIDEO_TS folder's
  // parent, ending with '/') writes or removes: the information files and
  // VOB parts of every title set a disc may have, the table files of
  // earlier builds and the split's work file.
  static std::vector<std::string> FilesTouched(const std::string& folder);
  // The same names for a disc of title sets 1 to titleSets: what its build
  // writes or removes, the files of other title sets left as they are.
  static std::vector<std::string> FilesTouched(const std::string& folder, unsigned titleSets);

  static constexpr uint32_t kPartSectors = 500000;
  static constexpr uint32_t kBoundarySearchSectors = 255;
  static constexpr unsigned kMaxParts = 9;

 private:
  std::string VideoPath(const std::string& name) const;
};

namespace ifo {

// The streams of a title set as VTSI_MAT and its program chains give them:
// the video and audio of the title (every title of the set has the same),
// and the menus' streams of the builder.
TitleStreams StreamsOf(const CIfoBuilder& builder, const disc::Title& title);
// An audio stream as its attribute describes it: as written, 48 kHz, its
// channels and sample size, its language.
AudioStreamInput StreamInputOf(const disc::AudioTrack& track);

// The cells of a title: with describeCells, from title.cells over the
// title's VOBUs of the scan; else the scan's one cell.
std::vector<CellExtent> TitleCells(const disc::Title& title, const TitleVobScan& scan,
                                   bool describeCells);
// The time map of a title: one entry per time unit, the unit the smallest
// number of seconds that keeps the entries within the 2048 a map holds.
TimeMap TitleTimeMap(const disc::Title& title, const TitleVobScan& scan);

}  // namespace ifo

}  // namespace plovdek
