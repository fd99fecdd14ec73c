// A title set's information file VTS_nn_0.IFO and its backup: VTSI_MAT,
// then VTS_PTT_SRPT, VTS_PGCIT (a program chain per title), VTS_TMAPT
// (when asked for), VTS_C_ADT and VTS_VOBU_ADMAP, each from a sector
// boundary; the title set's VOBs follow the file, the backup follows them.
#include <algorithm>
#include <stdexcept>

#include "fileset/DiscNavigation.h"
#include "fileset/FileSetNames.h"
#include "fileset/IfoBuilder.h"
#include "fileset/InformationFile.h"
#include "platform/BuildRefusal.h"
#include "platform/File.h"

namespace plovdek {

namespace ifo {

namespace {
constexpr uint8_t kMpegAspect16x9 = 3;  // aspect_ratio_information (ISO/IEC 13818-2 6.3.3)
}  // namespace

AudioStreamInput StreamInputOf(const disc::AudioTrack& track) {
  AudioStreamInput in;
  in.kind = static_cast<uint8_t>(track.info.kind);
  // Sample-frequency code 0 (48 kHz), channels - 1.
  in.channelByte =
      static_cast<uint8_t>(track.info.channels > 0 ? (track.info.channels - 1) & 7 : 1);
  in.bitsPerSample = track.info.bitsPerSample ? track.info.bitsPerSample : 16;
  in.language = track.language;
  return in;
}

TitleStreams StreamsOf(const CIfoBuilder& b, const disc::Title& title) {
  TitleStreams s;
  s.video = EncodeVideoAttribute(title.video.horizontalSize, title.video.verticalSize,
                                 title.video.frameRateCode, title.video.aspectRatioCode);
  s.menuAudioCount = b.titleMenuAudioCount;
  s.menuAudio = EncodeAudioAttribute(b.titleMenuAudio);
  s.menuSubpictureCount = b.titleMenuSubpictureCount;
  s.menuSubpicture = EncodeSubpictureAttribute(b.titleMenuSubpictureLanguage);
  s.audioCount = static_cast<uint8_t>(std::min(title.audio.size(), s.audio.size()));
  for (size_t i = 0; i < s.audioCount; ++i) {
    s.audio[i] = EncodeAudioAttribute(StreamInputOf(title.audio[i]));
    s.audioStreamNumber[i] = disc::AudioStreamNumber(title, i);
  }
  if (title.subtitles.size() > s.subpicture.size())
    throw std::length_error("more subtitle streams than a title set holds");
  s.subpictureCount = static_cast<uint8_t>(title.subtitles.size());
  for (size_t i = 0; i < s.subpictureCount; ++i)
    s.subpicture[i] =
        EncodeSubpictureStreamAttribute(SubpictureStreamInput{title.subtitles[i].language});
  s.wide = title.video.aspectRatioCode == kMpegAspect16x9;
  return s;
}

std::vector<CellExtent> TitleCells(const disc::Title& title, const TitleVobScan& scan,
                                   bool describeCells) {
  const uint8_t rate = title.video.frameRateCode;
  if (!describeCells)
    return {{scan.firstSector, scan.lastVobuStartSector, scan.lastSector,
             EncodePlaybackTime(scan.durationFrames, rate)}};
  const CellPlan& plan = title.cells;
  const size_t base = title.firstVobu;
  if (base + plan.vobuCount() > scan.vobuCount)
    throw std::logic_error("a title's VOBUs run past its title set's VOB");
  std::vector<CellExtent> cells(plan.cellCount());
  for (size_t c = 0; c < cells.size(); ++c) {
    const size_t end = base + plan.EndVobu(c);
    CellExtent& cell = cells[c];
    cell.firstSector = scan.vobuStartSector[base + plan.FirstVobu(c)];
    cell.lastVobuStartSector = scan.vobuStartSector[end - 1];
    cell.lastSector = end < scan.vobuCount ? scan.vobuStartSector[end] - 1 : scan.lastSector;
    const uint64_t pictures = plan.CellFrames(c);
    if (pictures > UINT32_MAX) throw std::length_error("a cell of more than 2^32 pictures");
    cell.time = EncodePlaybackTime(static_cast<uint32_t>(pictures), rate);
  }
  return cells;
}

TimeMap TitleTimeMap(const disc::Title& title, const TitleVobScan& scan) {
  const CellPlan& plan = title.cells;
  if (plan.empty()) throw std::logic_error("a time map needs the title's VOBU times");
  const uint64_t rate = FramesPerSecond(title.video.frameRateCode);
  const uint64_t seconds = plan.titleFrames() / rate;
  const uint64_t unit =
      std::max<uint64_t>(1, (seconds + tmapt::kMaxEntries - 1) / tmapt::kMaxEntries);
  if (unit > UINT8_MAX) throw std::length_error("a title too long for a time map");
  TimeMap map;
  map.timeUnit = static_cast<uint8_t>(unit);
  map.entries.resize(seconds / unit);
  for (size_t i = 0; i < map.entries.size(); ++i) {
    const uint64_t picture = std::min((i + 1) * unit * rate, plan.titleFrames() - 1);
    // A title is written in one piece: each VOBU follows the one before it,
    // so no entry is discontinuous.
    map.entries[i].sector = scan.vobuStartSector.at(title.firstVobu + plan.VobuAtFrame(picture));
  }
  return map;
}

}  // namespace ifo

namespace {

namespace vtsi = ifo::vtsi;

PlaybackTime TitleTime(const disc::Title& title, const TitleVobScan& scan, bool describeCells) {
  if (!describeCells) return EncodePlaybackTime(scan.durationFrames, title.video.frameRateCode);
  if (title.cells.titleFrames() > UINT32_MAX)
    throw std::length_error("a title of more than 2^32 pictures");
  return EncodePlaybackTime(static_cast<uint32_t>(title.cells.titleFrames()),
                            title.video.frameRateCode);
}

// The titles of the set follow each other in its VOB: each title's VOBUs
// begin where the one before it ends, and the last ends with the scan.
void CheckVobus(const disc::Disc& disc, const disc::TitleSet& set, const TitleVobScan& scan) {
  size_t next = 0;
  for (size_t t : set.titles) {
    const disc::Title& title = disc.titles.at(t);
    if (title.firstVobu != next)
      throw std::logic_error("a title's VOBUs do not follow those of the title before it");
    next += title.cells.vobuCount();
  }
  if (next != scan.vobuCount)
    throw CBuildRefusal("The title VOB holds " + std::to_string(scan.vobuCount) +
                            " VOBUs, not the " + std::to_string(next) + " that were multiplexed.",
                        PLOVDEK_STATUS_OUTPUT_ERROR);
}

// The tables of the information file, in the order they follow VTSI_MAT.
struct TitleSetTables {
  std::vector<size_t> chapters;                        // VTS_PTT_SRPT
  std::vector<ifo::Bytes> pgcs;                        // VTS_PGCIT
  std::vector<ifo::TimeMap> maps;                      // VTS_TMAPT
  std::vector<std::vector<ifo::CellExtent>> vobCells;  // VTS_C_ADT
};

TitleSetTables GatherTables(const CIfoBuilder& b, const disc::Disc& disc, const disc::TitleSet& set,
                            const TitleVobScan& scan, const ifo::TitleStreams& streams) {
  TitleSetTables t;
  t.vobCells.resize(set.titles.size());
  for (size_t index : set.titles) {
    const disc::Title& title = disc.titles.at(index);
    ifo::TitlePgcContent pgc;
    pgc.time = TitleTime(title, scan, b.describeCells);
    pgc.vobId = title.vobId;
    pgc.cells = ifo::TitleCells(title, scan, b.describeCells);
    pgc.postCommands = ifo::TitleEndCommands(disc, index);
    t.chapters.push_back(pgc.cells.size());
    t.pgcs.push_back(ifo::TitlePgc(streams, pgc));
    if (title.vobId == 0 || title.vobId > t.vobCells.size())
      throw std::logic_error("a title's VOB id is not one of its title set's");
    t.vobCells[title.vobId - 1] = std::move(pgc.cells);
    if (b.writeTimeMap) t.maps.push_back(ifo::TitleTimeMap(title, scan));
  }
  return t;
}

// One table of the file: where its sector goes, its bytes as the layout
// counts them, and how it is filled to its sectors.
struct PlannedTable {
  size_t pointerField = 0;
  size_t bytes = 0;
  bool wholeSectorFill = true;  // AppendSectorFill; else PadToSector
  size_t sectors() const {
    return wholeSectorFill ? ifo::FilledSectors(bytes) : (bytes + kSectorSize - 1) / kSectorSize;
  }
};

size_t TotalChapters(const TitleSetTables& t) {
  size_t n = 0;
  for (size_t c : t.chapters) n += c;
  return n;
}

size_t TotalCells(const TitleSetTables& t) {
  size_t n = 0;
  for (const auto& cells : t.vobCells) n += cells.size();
  return n;
}

// The size pass: each table's size from the counts of titles, chapters,
// cells, map entries and VOBUs.
std::vector<PlannedTable> PlanTables(const TitleSetTables& t, const TitleVobScan& scan,
                                     bool timeMap) {
  size_t pgcBytes = ifo::pgcit::HeadSizeFor(t.pgcs.size());
  for (size_t i = 0; i < t.pgcs.size(); ++i) pgcBytes += t.pgcs[i].size();
  std::vector<PlannedTable> plan;
  plan.push_back(
      {vtsi::VTS_PTT_SRPT, ifo::ptt::SizeFor(t.chapters.size(), TotalChapters(t)), false});
  plan.push_back({vtsi::VTS_PGCIT, pgcBytes});
  if (timeMap) plan.push_back({vtsi::VTS_TMAPT, ifo::TimeMapTableSize(t.maps)});
  plan.push_back({vtsi::VTS_C_ADT, ifo::cadt::SizeFor(TotalCells(t))});
  plan.push_back(
      {vtsi::VTS_VOBU_ADMAP, ifo::admap::VOBU_START_SECTORS + 4 * scan.vobuStartSector.size()});
  return plan;
}

ifo::Bytes BuildTable(size_t pointerField, const TitleSetTables& t, const TitleVobScan& scan) {
  switch (pointerField) {
    case vtsi::VTS_PTT_SRPT:
      return ifo::PartOfTitleTable(t.chapters);
    case vtsi::VTS_PGCIT:
      return ifo::PgcInfoTable(t.pgcs);
    case vtsi::VTS_TMAPT:
      return ifo::TimeMapTable(t.maps);
    case vtsi::VTS_C_ADT:
      return ifo::CellAddressTable(t.vobCells);
    default:
      return ifo::VobuAddressMap(scan);
  }
}

uint32_t SectorsOf(const std::string& path) {
  return FileExists(path)
             ? static_cast<uint32_t>(GetFileSize(path, FileRole::kOutput) / kSectorSize)
             : 0;
}

}  // namespace

void CIfoBuilder::BuildTitleSet(const std::string& folder, const disc::Disc& disc,
                                const disc::TitleSet& set, const TitleVobScan& scan) {
  outputPath = folder;
  if (set.titles.empty()) throw std::logic_error("a title set without titles");
  if (!describeCells && set.titles.size() != 1)
    throw std::logic_error("a title set of several titles describes its cells");
  if (describeCells) CheckVobus(disc, set, scan);
  const ifo::TitleStreams streams = ifo::StreamsOf(*this, disc.titles.at(set.titles.front()));
  const TitleSetTables tables = GatherTables(*this, disc, set, scan, streams);
  const std::vector<PlannedTable> plan = PlanTables(tables, scan, writeTimeMap);

  uint32_t m = 1;  // sectors of the information file: VTSI_MAT and the tables
  for (const PlannedTable& p : plan) m += static_cast<uint32_t>(p.sectors());
  const uint32_t v = SectorsOf(VideoPath(names::TitleVobPart(set.number, 1)));
  InformationFile file(ifo::TitleSetManagementTable(streams));
  // The title VOB follows the information file, and the backup follows the
  // title VOB.
  file.SetBe32(vtsi::VTS_LAST_SECTOR, m + v + m - 1);
  file.SetBe32(vtsi::VTSI_LAST_SECTOR, m - 1);
  file.SetBe32(vtsi::VTSM_VOBS, 0);
  file.SetBe32(vtsi::VTSTT_VOBS, m);
  for (const PlannedTable& p : plan) {
    ifo::Bytes table = BuildTable(p.pointerField, tables, scan);
    if (table.size() != p.bytes) throw std::logic_error("a table differs from its planned size");
    if (p.wholeSectorFill)
      ifo::AppendSectorFill(table);
    else
      ifo::PadToSector(table);
    file.AppendTable(p.pointerField, table);
  }
  if (file.sectors() != m) throw std::logic_error("the information file differs from its layout");
  file.Save(VideoPath(names::TitleSetIfo(set.number)), VideoPath(names::TitleSetBup(set.number)));
  SplitTitleVob(set.number);
}

}  // namespace plovdek
