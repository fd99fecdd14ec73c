#include "check/IfoChecker.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "fileset/IfoTables.h"
#include "platform/ByteWriter.h"
#include "video/PackFormats.h"

namespace plovdek {

namespace {

constexpr size_t kSector = ps::kPackSize;
constexpr CheckPlace kByte = CheckPlace::kByte;

uint64_t SectorsOf(uint64_t bytes) {
  return (bytes + kSector - 1) / kSector;
}

std::string Num(uint64_t v) {
  return std::to_string(v);
}

// Cell category, byte 0: bits 7-6 block mode, bits 5-4 block type (01: angle).
constexpr uint8_t kBlockTypeAngle = 1;
// PTT entries, PGC search pointers, C_ADT entries, TT_SRPT entries: sizes.
constexpr size_t kPttEntrySize = ifo::ptt::SIZE - ifo::ptt::PGCN;
constexpr size_t kPgciSrpSize = ifo::pgcit::SIZE - ifo::pgcit::PGC_CATEGORY;
constexpr size_t kCadtEntrySize = ifo::cadt::SIZE - ifo::cadt::VOB_ID;
constexpr size_t kTitleEntrySize = ifo::ttsrpt::SIZE - ifo::ttsrpt::PB_TY;
constexpr size_t kAudioAttributeSize = 8;
static_assert(kPttEntrySize == 4 && kPgciSrpSize == 8 && kCadtEntrySize == 12 &&
              kTitleEntrySize == 12);

}  // namespace

void CIfoChecker::CompareBackup(const std::string& name, std::span<const uint8_t> ifo,
                                std::span<const uint8_t> bup) {
  const std::string bupName = name.substr(0, name.size() - 3) + "BUP";
  const size_t n = std::min(ifo.size(), bup.size());
  const auto diff =
      std::mismatch(ifo.begin(), ifo.begin() + static_cast<ptrdiff_t>(n), bup.begin());
  if (diff.first != ifo.begin() + static_cast<ptrdiff_t>(n)) {
    const auto at = static_cast<uint64_t>(diff.first - ifo.begin());
    report_.Error(bupName, kByte, at, "backup copy", Hex(*diff.second, 2),
                  Hex(*diff.first, 2) + " as in " + name,
                  "differs from " + name + " first at this byte: " + Hex(*diff.second, 2) +
                      " where the information file has " + Hex(*diff.first, 2));
  } else if (ifo.size() != bup.size()) {
    report_.Error(bupName, CheckPlace::kNone, 0, "file size", Num(bup.size()) + " bytes",
                  Num(ifo.size()) + " bytes as " + name);
  }
}

bool CIfoChecker::CheckIdentifier(std::span<const uint8_t> ifo, const char* identifier) {
  const size_t n = std::strlen(identifier);
  if (ifo.size() < kSector) {
    report_.Error(file_, CheckPlace::kNone, 0, "file size", Num(ifo.size()) + " bytes",
                  "at least one sector of 2048 bytes");
    return false;
  }
  if (std::memcmp(ifo.data(), identifier, n) != 0) {
    report_.Error(file_, kByte, 0, "identifier", std::string(ifo.begin(), ifo.begin() + 12),
                  identifier);
    return false;
  }
  if (ifo.size() % kSector != 0)
    report_.Error(file_, CheckPlace::kNone, 0, "file size", Num(ifo.size()) + " bytes",
                  "a multiple of 2048 bytes");
  return true;
}

void CIfoChecker::CheckLastSectors(std::span<const uint8_t> ifo, size_t lastSectorField,
                                   size_t infoLastSectorField, const IfoSetSizes& s) {
  ByteReader r(ifo);
  const uint64_t ifoSectors = SectorsOf(s.ifoBytes);
  const uint32_t infoLast = r.Be32(infoLastSectorField);
  if (infoLast + uint64_t{1} != ifoSectors)
    report_.Error(
        file_, kByte, infoLastSectorField,
        lastSectorField == ifo::vmgi::VMG_LAST_SECTOR ? "VMGI_LAST_SECTOR" : "VTSI_LAST_SECTOR",
        Num(infoLast), Num(ifoSectors - 1));
  const uint64_t total = s.discSectors ? s.discSectors
                                       : ifoSectors + SectorsOf(s.menuVobBytes) +
                                             SectorsOf(s.titleVobBytes) + SectorsOf(s.bupBytes);
  const uint32_t last = r.Be32(lastSectorField);
  const bool manager = lastSectorField == ifo::vmgi::VMG_LAST_SECTOR;
  const bool mayPad = manager && !s.fixedLayout && last + uint64_t{1} > total;
  if (last + uint64_t{1} != total && !mayPad)
    report_.Error(
        file_, kByte, lastSectorField,
        lastSectorField == ifo::vmgi::VMG_LAST_SECTOR ? "VMG_LAST_SECTOR" : "VTS_LAST_SECTOR",
        Num(last), Num(total - 1));
}

bool CIfoChecker::FindTable(std::span<const uint8_t> ifo, size_t pointerField, const char* name,
                            bool required, size_t lastByteAt, Table& table) {
  const uint32_t sector = ByteReader(ifo).Be32(pointerField);
  if (sector == 0) {
    if (required) report_.Error(file_, kByte, pointerField, name, "0", "the table's sector");
    return false;
  }
  const uint64_t start = uint64_t{sector} * kSector;
  if (start + lastByteAt + 4 > ifo.size()) {
    report_.Error(file_, kByte, pointerField, name, "sector " + Num(sector),
                  "a sector inside the file (" + Num(ifo.size() / kSector) + " sectors)");
    return false;
  }
  const uint32_t lastByte = ByteReader(ifo).Be32(start + lastByteAt);
  table.start = start;
  table.end = start + uint64_t{lastByte} + 1;
  if (table.end > ifo.size()) {
    report_.Error(file_, kByte, start + lastByteAt, std::string(name) + " end address",
                  Num(lastByte), "at most " + Num(ifo.size() - start - 1) + " (end of the file)");
    table.end = ifo.size();
  }
  return true;
}

void CIfoChecker::CheckPointers(std::span<const uint8_t> ifo, std::span<const size_t> fields,
                                std::span<const char* const> names) {
  const uint64_t sectors = ifo.size() / kSector;
  ByteReader r(ifo);
  for (size_t i = 0; i < fields.size(); ++i) {
    const uint32_t sector = r.Be32(fields[i]);
    if (sector != 0 && sector >= sectors)
      report_.Error(file_, kByte, fields[i], names[i], "sector " + Num(sector),
                    "a sector inside the file (below " + Num(sectors) + ")");
  }
}

// --- The manager ---------------------------------------------------------------

ManagerModel CIfoChecker::CheckManager(std::span<const uint8_t> ifo, const IfoSetSizes& sizes) {
  using namespace ifo::vmgi;
  file_ = "VIDEO_TS.IFO";
  ManagerModel m;
  if (!CheckIdentifier(ifo, "DVDVIDEO-VMG")) return m;
  m.readable = true;
  ByteReader r(ifo);
  CheckLastSectors(ifo, VMG_LAST_SECTOR, VMGI_LAST_SECTOR, sizes);
  const uint32_t lastByte = r.Be32(VMGI_LAST_BYTE);
  if (lastByte >= ifo.size())
    report_.Error(file_, kByte, VMGI_LAST_BYTE, "VMGI_LAST_BYTE", Num(lastByte),
                  "below " + Num(ifo.size()));
  const uint32_t firstPlay = r.Be32(FIRST_PLAY_PGC);
  if (firstPlay != 0 &&
      firstPlay + ifo::pgc::COMMAND_TBL > std::min<uint64_t>(uint64_t{lastByte} + 1, ifo.size()))
    report_.Error(file_, kByte, FIRST_PLAY_PGC, "FP_PGC", Num(firstPlay),
                  "a byte offset inside VMGI_MAT (below " + Num(lastByte + 1) + ")");
  static constexpr size_t kFields[] = {TT_SRPT,   VMGM_PGCI_UT, PTL_MAIT,       VTS_ATRT,
                                       TXTDT_MGI, VMGM_C_ADT,   VMGM_VOBU_ADMAP};
  static constexpr const char* kNames[] = {"TT_SRPT",        "VMGM_PGCI_UT", "PTL_MAIT",
                                           "VTS_ATRT",       "TXTDT_MGI",    "VMGM_C_ADT",
                                           "VMGM_VOBU_ADMAP"};
  CheckPointers(ifo, kFields, kNames);
  const uint32_t menuVobs = r.Be32(VMGM_VOBS);
  if ((menuVobs != 0) != (sizes.menuVobBytes != 0) ||
      (menuVobs != 0 && menuVobs != SectorsOf(sizes.ifoBytes)))
    report_.Error(file_, kByte, VMGM_VOBS, "VMGM_VOBS", Num(menuVobs),
                  sizes.menuVobBytes ? Num(SectorsOf(sizes.ifoBytes)) + " (VIDEO_TS.VOB follows)"
                                     : "0 (no VIDEO_TS.VOB)");
  m.titleSets = r.Be16(NR_OF_TITLE_SETS);
  try {
    ReadTitleSearch(ifo, m);
    ReadTitleSetAttributes(ifo, m);
    const uint64_t fpEnd = std::min<uint64_t>(uint64_t{lastByte} + 1, ifo.size());
    if (firstPlay != 0 && firstPlay + ifo::pgc::COMMAND_TBL <= fpEnd) {
      m.firstPlay = true;
      ReadCommands(ifo, firstPlay, fpEnd, 0, 0, m.firstPlayCommands);
      CheckFirstPlayCommands(m);
    }
  } catch (const std::out_of_range&) {
    report_.Error(file_, CheckPlace::kNone, 0, "table", "cut off", "inside the file",
                  "a table runs past the end of the file");
  }
  return m;
}

void CIfoChecker::ReadTitleSearch(std::span<const uint8_t> ifo, ManagerModel& m) {
  using namespace ifo::ttsrpt;
  Table t;
  if (!FindTable(ifo, ifo::vmgi::TT_SRPT, "TT_SRPT", true, LAST_BYTE, t)) return;
  ByteReader r(ifo);
  const uint16_t count = r.Be16(t.start + NR_OF_SRPTS);
  if (count == 0 || PB_TY + count * kTitleEntrySize > t.end - t.start) {
    report_.Error(
        file_, kByte, t.start + NR_OF_SRPTS, "TT_SRPT NR_OF_SRPTS", Num(count),
        "1 to " + Num((t.end - t.start - PB_TY) / kTitleEntrySize) + " (the table's size)");
    if (count == 0) return;
  }
  const size_t fit = std::min<size_t>(count, (t.end - t.start - PB_TY) / kTitleEntrySize);
  for (size_t i = 0; i < fit; ++i) {
    const size_t e = t.start + i * kTitleEntrySize;
    CheckTitle title;
    title.chapters = r.Be16(e + NR_OF_PTTS);
    title.titleSet = r.U8(e + TITLE_SET_NR);
    title.titleInSet = r.U8(e + VTS_TTN);
    title.titleSetSector = r.Be32(e + TITLE_SET_SECTOR);
    title.ifoOffset = e;
    if (title.titleSet == 0 || title.titleSet > m.titleSets)
      report_.Error(file_, kByte, e + TITLE_SET_NR, "TT_SRPT TITLE_SET_NR", Num(title.titleSet),
                    "1 to " + Num(m.titleSets) + " (NR_OF_TITLE_SETS)");
    if (r.U8(e + NR_OF_ANGLES) == 0 || r.U8(e + NR_OF_ANGLES) > 9)
      report_.Error(file_, kByte, e + NR_OF_ANGLES, "TT_SRPT NR_OF_ANGLES",
                    Num(r.U8(e + NR_OF_ANGLES)), "1 to 9");
    m.titles.push_back(title);
  }
}

void CIfoChecker::ReadTitleSetAttributes(std::span<const uint8_t> ifo, ManagerModel& m) {
  using namespace ifo::atrt;
  Table t;
  if (!FindTable(ifo, ifo::vmgi::VTS_ATRT, "VTS_ATRT", true, LAST_BYTE, t)) return;
  ByteReader r(ifo);
  const uint16_t count = r.Be16(t.start + NR_OF_VTSS);
  if (count != m.titleSets)
    report_.Error(file_, kByte, t.start + NR_OF_VTSS, "VTS_ATRT NR_OF_VTSS", Num(count),
                  Num(m.titleSets) + " (NR_OF_TITLE_SETS)");
  constexpr size_t kRecordAttributes = VTS_ATTRIBUTES - VTS_LAST_BYTE;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t at = r.Be32(t.start + VTS_ATRT_OFFSET + 4 * i);
    const size_t record = t.start + at + kRecordAttributes;
    if (record + ifo::vtsi::ATTRIBUTES_SIZE > t.end) {
      report_.Error(file_, kByte, t.start + VTS_ATRT_OFFSET + 4 * i, "VTS_ATRT offset", Num(at),
                    "an attribute record inside the table");
      m.titleSetAttributes.emplace_back();
      continue;
    }
    auto bytes = r.Bytes(record, ifo::vtsi::ATTRIBUTES_SIZE);
    m.titleSetAttributes.emplace_back(bytes.begin(), bytes.end());
  }
}

void CIfoChecker::CheckManagerAgainstTitleSet(const ManagerModel& manager, const TitleSetModel& set,
                                              std::span<const uint8_t> setIfo,
                                              const IfoSetSizes& sizes) {
  file_ = "VIDEO_TS.IFO";
  size_t titleInSet = 0;
  for (const CheckTitle& t : manager.titles) {
    if (t.titleSet != set.number) continue;
    ++titleInSet;
    if (t.titleSetSector != sizes.discSector)
      report_.Error(file_, kByte, t.ifoOffset + ifo::ttsrpt::TITLE_SET_SECTOR,
                    "TT_SRPT TITLE_SET_SECTOR", Num(t.titleSetSector),
                    Num(sizes.discSector) + " (" + set.ifoName + ")");
    if (t.titleInSet == 0 || t.titleInSet > set.pttCounts.size()) {
      report_.Error(file_, kByte, t.ifoOffset + ifo::ttsrpt::VTS_TTN, "TT_SRPT VTS_TTN",
                    Num(t.titleInSet), "1 to " + Num(set.pttCounts.size()) + " (VTS_PTT_SRPT)");
    } else if (t.chapters != set.pttCounts[t.titleInSet - 1]) {
      report_.Error(file_, kByte, t.ifoOffset + ifo::ttsrpt::NR_OF_PTTS, "TT_SRPT NR_OF_PTTS",
                    Num(t.chapters), Num(set.pttCounts[t.titleInSet - 1]) + " (VTS_PTT_SRPT)");
    }
  }
  if (titleInSet == 0)
    report_.Warning(
        file_, CheckPlace::kNone, 0, "TT_SRPT", "no title in " + set.ifoName, "at least one title",
        "no title of the disc's title table (TT_SRPT) plays title set " + Num(set.number));
  const size_t k = static_cast<size_t>(set.number - 1);
  if (k < manager.titleSetAttributes.size() && !manager.titleSetAttributes[k].empty() &&
      setIfo.size() >= ifo::vtsi::ATTRIBUTES + ifo::vtsi::ATTRIBUTES_SIZE) {
    auto own = setIfo.subspan(ifo::vtsi::ATTRIBUTES, ifo::vtsi::ATTRIBUTES_SIZE);
    const auto& copy = manager.titleSetAttributes[k];
    const auto diff = std::mismatch(own.begin(), own.end(), copy.begin());
    if (diff.first != own.end())
      report_.Error(
          file_, CheckPlace::kNone, 0, "VTS_ATRT VTS_ATTRIBUTES",
          "differs at attribute byte " +
              Hex(static_cast<uint64_t>(diff.first - own.begin()) + ifo::vtsi::ATTRIBUTES, 3),
          "a copy of " + set.ifoName + " bytes 0x100 to 0x3FF");
  }
  CheckCommandsAgainstManager(manager, set);
}

// --- A title set --------------------------------------------------------------

TitleSetModel CIfoChecker::CheckTitleSet(int number, std::span<const uint8_t> ifo,
                                         const IfoSetSizes& sizes) {
  using namespace ifo::vtsi;
  TitleSetModel m;
  m.number = number;
  char name[16];
  std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", number);
  m.ifoName = file_ = name;
  if (!CheckIdentifier(ifo, "DVDVIDEO-VTS")) return m;
  m.readable = true;
  ByteReader r(ifo);
  CheckLastSectors(ifo, VTS_LAST_SECTOR, VTSI_LAST_SECTOR, sizes);
  static constexpr size_t kFields[] = {VTS_PTT_SRPT, VTS_PGCIT,       VTSM_PGCI_UT, VTS_TMAPT,
                                       VTSM_C_ADT,   VTSM_VOBU_ADMAP, VTS_C_ADT,    VTS_VOBU_ADMAP};
  static constexpr const char* kNames[] = {"VTS_PTT_SRPT", "VTS_PGCIT",     "VTSM_PGCI_UT",
                                           "VTS_TMAPT",    "VTSM_C_ADT",    "VTSM_VOBU_ADMAP",
                                           "VTS_C_ADT",    "VTS_VOBU_ADMAP"};
  CheckPointers(ifo, kFields, kNames);
  const uint64_t ifoSectors = SectorsOf(sizes.ifoBytes);
  const uint32_t menuVobs = r.Be32(VTSM_VOBS);
  if ((menuVobs != 0) != (sizes.menuVobBytes != 0) || (menuVobs != 0 && menuVobs != ifoSectors))
    report_.Error(file_, kByte, VTSM_VOBS, "VTSM_VOBS", Num(menuVobs),
                  sizes.menuVobBytes ? Num(ifoSectors) : "0 (no menu VOB)");
  const uint64_t titleVobs = ifoSectors + SectorsOf(sizes.menuVobBytes);
  if (r.Be32(VTSTT_VOBS) != titleVobs)
    report_.Error(file_, kByte, VTSTT_VOBS, "VTSTT_VOBS", Num(r.Be32(VTSTT_VOBS)), Num(titleVobs));
  ReadAttributes(ifo, VTS_VIDEO_ATTR, m);
  try {
    const auto programs = ReadProgramChains(ifo, m);
    ReadPartOfTitle(ifo, m, programs);
    CheckTitleSetCommands(m);
    ReadCellAddresses(ifo, ifo::vtsi::VTS_C_ADT, m, SectorsOf(sizes.titleVobBytes));
    ReadVobuMap(ifo, ifo::vtsi::VTS_VOBU_ADMAP, m, SectorsOf(sizes.titleVobBytes));
    CheckCellsAgainstAddresses(m);
  } catch (const std::out_of_range&) {
    report_.Error(file_, CheckPlace::kNone, 0, "table", "cut off", "inside the file",
                  "a table runs past the end of the file");
  }
  return m;
}

void CIfoChecker::ReadAttributes(std::span<const uint8_t> ifo, size_t videoAt, TitleSetModel& m) {
  // The count and attributes of the audio streams follow the video attribute
  // in the same way for titles and menus.
  constexpr size_t kCountAfterVideo =
      ifo::vtsi::NR_OF_VTS_AUDIO_STREAMS - ifo::vtsi::VTS_VIDEO_ATTR;
  constexpr size_t kAudioAfterVideo = ifo::vtsi::VTS_AUDIO_ATTR - ifo::vtsi::VTS_VIDEO_ATTR;
  static_assert(ifo::vtsi::VTSM_AUDIO_ATTR - ifo::vtsi::VTSM_VIDEO_ATTR == kAudioAfterVideo &&
                ifo::vmgi::VMGM_AUDIO_ATTR - ifo::vmgi::VMGM_VIDEO_ATTR == kAudioAfterVideo);
  const size_t audioCountAt = videoAt + kCountAfterVideo;
  const size_t audioAt = videoAt + kAudioAfterVideo;
  ByteReader r(ifo);
  const auto coding = ReadVideoAttribute(ifo, videoAt, m);
  if (coding != 1)
    report_.Error(file_, kByte, videoAt, "VTS_V_ATR coding mode", Num(coding), "1 (MPEG-2)");
  if (m.videoSystem > 1)
    report_.Error(file_, kByte, videoAt, "VTS_V_ATR TV system", Num(m.videoSystem),
                  "0 (525/60) or 1 (625/50)");
  if (m.aspect != 0 && m.aspect != 3)
    report_.Error(file_, kByte, videoAt, "VTS_V_ATR aspect ratio", Num(m.aspect),
                  "0 (4:3) or 3 (16:9)");
  if (m.pictureSize > 3)
    report_.Error(file_, kByte, videoAt + 1, "VTS_V_ATR picture size", Num(m.pictureSize),
                  "0 to 3");
  const uint16_t audioCount = r.Be16(audioCountAt);
  if (audioCount > 8)
    report_.Error(file_, kByte, audioCountAt, "VTS_AST_Ns", Num(audioCount), "0 to 8");
  for (size_t i = 0; i < std::min<size_t>(audioCount, 8); ++i)
    m.audio.push_back(static_cast<AudioCoding>(r.U8(audioAt + i * kAudioAttributeSize) >> 5));
}

std::vector<uint8_t> CIfoChecker::ReadProgramChains(std::span<const uint8_t> ifo,
                                                    TitleSetModel& m) {
  using namespace ifo::pgcit;
  std::vector<uint8_t> programs;
  Table t;
  if (!FindTable(ifo, ifo::vtsi::VTS_PGCIT, "VTS_PGCIT", true, LAST_BYTE, t)) return programs;
  ByteReader r(ifo);
  const uint16_t count = r.Be16(t.start + NR_OF_PGCI_SRP);
  if (count == 0 || PGC_CATEGORY + count * kPgciSrpSize > t.end - t.start) {
    report_.Error(file_, kByte, t.start + NR_OF_PGCI_SRP, "VTS_PGCIT NR_OF_PGCI_SRP", Num(count),
                  "1 or more, search pointers inside the table");
    return programs;
  }
  for (uint16_t i = 0; i < count; ++i) {
    const size_t srp = t.start + PGC_CATEGORY + i * kPgciSrpSize;
    const uint32_t at = r.Be32(srp + (PGC_START_BYTE - PGC_CATEGORY));
    uint8_t n = 0;
    if (at < PGC_CATEGORY + count * kPgciSrpSize || t.start + at + ifo::pgc::COMMAND_TBL > t.end)
      report_.Error(file_, kByte, srp + (PGC_START_BYTE - PGC_CATEGORY), "VTS_PGCI_SRP PGC start",
                    Num(at), "a program chain inside VTS_PGCIT after its search pointers");
    else
      ReadProgramChain(ifo, t.start + at, t.end, static_cast<uint16_t>(i + 1), m, n);
    programs.push_back(n);
  }
  return programs;
}

void CIfoChecker::ReadProgramChain(std::span<const uint8_t> ifo, size_t at, size_t tableEnd,
                                   uint16_t pgcNumber, TitleSetModel& m, uint8_t& programs) {
  using namespace ifo::pgc;
  ByteReader r(ifo);
  programs = r.U8(at + NR_OF_PROGRAMS);
  const uint8_t cells = r.U8(at + NR_OF_CELLS);
  const std::string pgc = "PGC " + Num(pgcNumber) + " ";
  if (programs > cells)
    report_.Error(file_, kByte, at + NR_OF_PROGRAMS, pgc + "NR_OF_PROGRAMS", Num(programs),
                  "at most NR_OF_CELLS (" + Num(cells) + ")");
  ReadCommands(ifo, at, tableEnd, pgcNumber, cells, m.commands);
  if (cells == 0) return;
  const uint16_t mapAt = r.Be16(at + PROGRAM_MAP_OFFSET);
  if (programs > 0) {
    if (mapAt == 0 || at + mapAt + programs > tableEnd) {
      report_.Error(file_, kByte, at + PROGRAM_MAP_OFFSET, pgc + "program map offset", Num(mapAt),
                    "a program map inside VTS_PGCIT");
    } else {
      uint8_t previous = 0;
      for (uint8_t p = 0; p < programs; ++p) {
        const uint8_t entry = r.U8(at + mapAt + p);
        const uint8_t expectedFirst = p == 0 ? 1 : previous + 1;
        if ((p == 0 && entry != 1) || entry < expectedFirst || entry > cells)
          report_.Error(file_, kByte, at + mapAt + p, pgc + "program map entry cell", Num(entry),
                        p == 0 ? "1" : Num(expectedFirst) + " to " + Num(cells));
        previous = entry;
      }
    }
  }
  const uint64_t sum = ReadCells(ifo, at, tableEnd, cells, pgcNumber, m);
  const uint64_t pgcTime = vob::CellElapsedPictures(r.Be32(at + PLAYBACK_TIME));
  if (pgcTime != sum)
    report_.Warning(file_, kByte, at + PLAYBACK_TIME, pgc + "PGC_PB_TM", Num(pgcTime) + " pictures",
                    Num(sum) + " pictures (the sum of its cells)");
}

uint64_t CIfoChecker::ReadCells(std::span<const uint8_t> ifo, size_t at, size_t tableEnd,
                                uint8_t cellCount, uint16_t pgcNumber, TitleSetModel& m) {
  using namespace ifo::pgc;
  ByteReader r(ifo);
  const std::string pgc = "PGC " + Num(pgcNumber) + " ";
  const uint16_t playAt = r.Be16(at + CELL_PLAYBACK_OFFSET);
  const uint16_t posAt = r.Be16(at + CELL_POSITION_OFFSET);
  if (playAt == 0 || at + playAt + cellCount * CELL_PLAYBACK_SIZE > tableEnd) {
    report_.Error(file_, kByte, at + CELL_PLAYBACK_OFFSET, pgc + "C_PBIT offset", Num(playAt),
                  "a cell playback table inside VTS_PGCIT");
    return 0;
  }
  if (posAt == 0 || at + posAt + cellCount * CELL_POSITION_SIZE > tableEnd) {
    report_.Error(file_, kByte, at + CELL_POSITION_OFFSET, pgc + "C_POSIT offset", Num(posAt),
                  "a cell position table inside VTS_PGCIT");
    return 0;
  }
  uint64_t sum = 0;
  for (uint8_t i = 0; i < cellCount; ++i) {
    const size_t e = at + playAt + i * CELL_PLAYBACK_SIZE;
    const size_t pos = at + posAt + i * CELL_POSITION_SIZE;
    CheckCell c;
    c.vobId = r.Be16(pos + ifo::cellpos::VOB_ID);
    c.cellId = r.U8(pos + ifo::cellpos::CELL_ID);
    c.angle = ((r.U8(e + CELL_CATEGORY) >> 4) & 3) == kBlockTypeAngle;
    c.playbackTime = r.Be32(e + CELL_PLAYBACK_TIME);
    c.playbackPictures = vob::CellElapsedPictures(c.playbackTime);
    sum += c.playbackPictures;
    c.firstSector = r.Be32(e + FIRST_SECTOR);
    c.lastVobuStart = r.Be32(e + LAST_VOBU_START_SECTOR);
    c.lastSector = r.Be32(e + LAST_SECTOR);
    c.pgc = pgcNumber;
    c.ifoOffset = e;
    if (c.firstSector > c.lastVobuStart || c.lastVobuStart > c.lastSector)
      report_.Error(file_, kByte, e + FIRST_SECTOR, pgc + "C_PBI sectors",
                    Num(c.firstSector) + ", " + Num(c.lastVobuStart) + ", " + Num(c.lastSector),
                    "C_FVOBU_SA <= C_LVOBU_SA <= C_LVOBU_EA");
    m.hasAngleCells = m.hasAngleCells || c.angle;
    const bool known = std::any_of(m.cells.begin(), m.cells.end(), [&](const CheckCell& o) {
      return o.vobId == c.vobId && o.cellId == c.cellId;
    });
    if (!known) m.cells.push_back(c);
  }
  return sum;
}

void CIfoChecker::ReadPartOfTitle(std::span<const uint8_t> ifo, TitleSetModel& m,
                                  const std::vector<uint8_t>& programsPerPgc) {
  using namespace ifo::ptt;
  Table t;
  if (!FindTable(ifo, ifo::vtsi::VTS_PTT_SRPT, "VTS_PTT_SRPT", true, LAST_BYTE, t)) return;
  ByteReader r(ifo);
  const uint16_t titles = r.Be16(t.start + NR_OF_SRPTS);
  if (titles == 0 || TTU_OFFSET + titles * 4u > t.end - t.start) {
    report_.Error(file_, kByte, t.start + NR_OF_SRPTS, "VTS_PTT_SRPT NR_OF_SRPTS", Num(titles),
                  "1 or more, offsets inside the table");
    return;
  }
  for (uint16_t i = 0; i < titles; ++i) {
    const uint32_t from = r.Be32(t.start + TTU_OFFSET + 4 * i);
    const uint64_t to = i + 1 < titles ? r.Be32(t.start + TTU_OFFSET + 4 * (i + 1))
                                       : static_cast<uint64_t>(t.end - t.start);
    if (from < TTU_OFFSET + titles * 4u || to > t.end - t.start || to < from + kPttEntrySize) {
      report_.Error(file_, kByte, t.start + TTU_OFFSET + 4 * i, "VTS_PTT_SRPT title offset",
                    Num(from), "chapters inside the table");
      m.pttCounts.push_back(0);
      continue;
    }
    m.pttCounts.push_back(static_cast<uint32_t>((to - from) / kPttEntrySize));
    for (uint64_t e = t.start + from; e + kPttEntrySize <= t.start + to; e += kPttEntrySize) {
      const uint16_t pgcn = r.Be16(e);
      const uint16_t pgn = r.Be16(e + (PGN - PGCN));
      if (pgcn == 0 || pgcn > programsPerPgc.size())
        report_.Error(file_, kByte, e, "PTT PGCN", Num(pgcn),
                      "1 to " + Num(programsPerPgc.size()) + " (VTS_PGCIT)");
      else if (pgn == 0 || pgn > programsPerPgc[pgcn - 1])
        report_.Error(
            file_, kByte, e + 2, "PTT PGN", Num(pgn),
            "1 to " + Num(programsPerPgc[pgcn - 1]) + " (programs of PGC " + Num(pgcn) + ")");
    }
  }
}

void CIfoChecker::ReadCellAddresses(std::span<const uint8_t> ifo, size_t pointer, TitleSetModel& m,
                                    uint64_t titleSectors) {
  using namespace ifo::cadt;
  Table t;
  const std::string& name = m.cellTable;
  if (!FindTable(ifo, pointer, name.c_str(), true, LAST_BYTE, t)) return;
  ByteReader r(ifo);
  const size_t entries = (t.end - t.start - VOB_ID) / kCadtEntrySize;
  const uint16_t vobs = r.Be16(t.start + NR_OF_VOBS);
  uint16_t maxVob = 0;
  uint64_t next = 0;
  for (size_t i = 0; i < entries; ++i) {
    const size_t e = t.start + VOB_ID + i * kCadtEntrySize;
    CheckAddressEntry a;
    a.vobId = r.Be16(e);
    a.cellId = r.U8(e + (CELL_ID - VOB_ID));
    a.start = r.Be32(e + (START_SECTOR - VOB_ID));
    a.last = r.Be32(e + (LAST_SECTOR - VOB_ID));
    a.ifoOffset = e;
    maxVob = std::max(maxVob, a.vobId);
    if (a.start != next)
      report_.Error(file_, kByte, e + (START_SECTOR - VOB_ID), name + " C_VOBU_SA", Num(a.start),
                    Num(next) + " (the sector after the cell before)");
    // VOBs that hold nothing are reported as empty or missing, not per entry.
    if (titleSectors != 0 && (a.last < a.start || a.last >= titleSectors))
      report_.Error(file_, kByte, e + (LAST_SECTOR - VOB_ID), name + " C_VOBU_EA", Num(a.last),
                    Num(a.start) + " to " + Num(titleSectors - 1) + " (inside the title VOBs)");
    next = uint64_t{a.last} + 1;
    m.cellAddresses.push_back(a);
  }
  if (titleSectors != 0 && !m.cellAddresses.empty() && next != titleSectors)
    report_.Error(file_, kByte, m.cellAddresses.back().ifoOffset + (LAST_SECTOR - VOB_ID),
                  name + " C_VOBU_EA", Num(next - 1),
                  Num(titleSectors - 1) + " (the last sector of the title VOBs)");
  if (vobs != maxVob)
    report_.Error(file_, kByte, t.start + NR_OF_VOBS, name + " NR_OF_VOBS", Num(vobs),
                  Num(maxVob) + " (the highest VOB id of its entries)");
}

void CIfoChecker::ReadVobuMap(std::span<const uint8_t> ifo, size_t pointer, TitleSetModel& m,
                              uint64_t titleSectors) {
  using namespace ifo::admap;
  Table t;
  const std::string& name = m.vobuMap;
  if (!FindTable(ifo, pointer, name.c_str(), true, LAST_BYTE, t)) return;
  ByteReader r(ifo);
  m.vobuMapOffset = t.start + VOBU_START_SECTORS;
  if ((t.end - t.start - VOBU_START_SECTORS) % 4 != 0)
    report_.Error(file_, kByte, t.start + LAST_BYTE, name + " end address",
                  Num(t.end - t.start - 1), "3 plus a multiple of 4");
  for (size_t e = m.vobuMapOffset; e + 4 <= t.end; e += 4) {
    const uint32_t s = r.Be32(e);
    if (!m.vobuStarts.empty() && s <= m.vobuStarts.back())
      report_.Error(file_, kByte, e, name + " VOBU_SA", Num(s),
                    "above " + Num(m.vobuStarts.back()) + " (the entry before)");
    else if (titleSectors != 0 && s >= titleSectors)
      report_.Error(file_, kByte, e, name + " VOBU_SA", Num(s),
                    "below " + Num(titleSectors) + " (inside the title VOBs)");
    m.vobuStarts.push_back(s);
  }
}

TitleSetModel CIfoChecker::ReadMenu(int number, std::span<const uint8_t> ifo,
                                    uint64_t menuVobBytes) {
  TitleSetModel m;
  m.number = number;
  char name[16];
  std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", number);
  m.ifoName = file_ = number == 0 ? "VIDEO_TS.IFO" : name;
  m.cellTable = number == 0 ? "VMGM_C_ADT" : "VTSM_C_ADT";
  m.vobuMap = number == 0 ? "VMGM_VOBU_ADMAP" : "VTSM_VOBU_ADMAP";
  if (ifo.size() < kSector) return m;
  m.readable = true;
  ReadAttributes(ifo, number == 0 ? ifo::vmgi::VMGM_VIDEO_ATTR : ifo::vtsi::VTSM_VIDEO_ATTR, m);
  try {
    const uint64_t sectors = SectorsOf(menuVobBytes);
    ReadCellAddresses(ifo, number == 0 ? ifo::vmgi::VMGM_C_ADT : ifo::vtsi::VTSM_C_ADT, m, sectors);
    ReadVobuMap(ifo, number == 0 ? ifo::vmgi::VMGM_VOBU_ADMAP : ifo::vtsi::VTSM_VOBU_ADMAP, m,
                sectors);
  } catch (const std::out_of_range&) {
    report_.Error(file_, CheckPlace::kNone, 0, "table", "cut off", "inside the file",
                  "a table runs past the end of the file");
  }
  return m;
}

void CIfoChecker::CheckCellsAgainstAddresses(TitleSetModel& m) {
  using namespace ifo::pgc;
  for (const CheckCell& c : m.cells) {
    uint64_t first = UINT64_MAX, last = 0;
    for (const CheckAddressEntry& a : m.cellAddresses) {
      if (a.vobId != c.vobId || a.cellId != c.cellId) continue;
      first = std::min<uint64_t>(first, a.start);
      last = std::max<uint64_t>(last, a.last);
    }
    const std::string pgc = "PGC " + Num(c.pgc) + " ";
    if (first == UINT64_MAX) {
      report_.Error(file_, kByte, c.ifoOffset, pgc + "C_POSI",
                    "VOB " + Num(c.vobId) + " cell " + Num(c.cellId), "a cell of VTS_C_ADT");
      continue;
    }
    if (c.firstSector != first)
      report_.Error(file_, kByte, c.ifoOffset + FIRST_SECTOR, pgc + "C_FVOBU_SA",
                    Num(c.firstSector), Num(first) + " (VTS_C_ADT)");
    if (c.lastSector != last)
      report_.Error(file_, kByte, c.ifoOffset + LAST_SECTOR, pgc + "C_LVOBU_EA", Num(c.lastSector),
                    Num(last) + " (VTS_C_ADT)");
    auto after = std::upper_bound(m.vobuStarts.begin(), m.vobuStarts.end(), c.lastSector);
    if (after != m.vobuStarts.begin() && *std::prev(after) != c.lastVobuStart)
      report_.Error(file_, kByte, c.ifoOffset + LAST_VOBU_START_SECTOR, pgc + "C_LVOBU_SA",
                    Num(c.lastVobuStart),
                    Num(*std::prev(after)) + " (the cell's last VOBU in VTS_VOBU_ADMAP)");
  }
}

}  // namespace plovdek
