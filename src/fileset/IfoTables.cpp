#include "fileset/IfoTables.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "mpeg/SubtitleClut.h"
#include "platform/ByteWriter.h"

namespace plovdek::ifo {

namespace {

constexpr std::string_view kTitleSetIdentifier = "DVDVIDEO-VTS";
constexpr std::string_view kManagerIdentifier = "DVDVIDEO-VMG";
constexpr std::string_view kProviderIdentifier = "DVD HOLVERSTANIKE";
constexpr uint16_t kVersion = 0x0011;  // DVD-Video 1.1
constexpr uint32_t kVtsiLastByte = 2047;
constexpr uint32_t kFirstPlayPgcAddress = vmgi::FIRST_PLAY_PGC_START;

// Colour lookup table of a title without subtitles: 16 entries of 0, Y, Cr,
// Cb. A title with subtitles carries spu::kSubtitleClut.
constexpr std::array<uint32_t, 16> kPalette = {
    0x00108080, 0x00B48080, 0x007D8080, 0x00EB8080, 0x0051F05A, 0x00902235, 0x00286DF0, 0x00CA4892,
    0x00AAAEA4, 0x00DE8948, 0x00AEB76D, 0x0049A6DC, 0x00616389, 0x0098BC51, 0x0037B389, 0x00718947,
};

constexpr PlaybackTime kZeroTime30 = {0x00, 0x00, 0x00, 0xC0};

constexpr uint8_t kStreamAvailable = astctl::kStreamAvailable;
constexpr uint16_t kParentalMaskAll = 0x7F00;
constexpr uint8_t kCellSeamless = 0x08;
// One sequential program chain; jump, link and call allowed everywhere.
constexpr uint8_t kTitleTypeSequential = 0x3C;
constexpr uint32_t kAttributeEntryLastByte = atrt::RECORD_SIZE - 1;
static_assert(kAttributeEntryLastByte == 775);
static_assert(pgc::COMMAND_SIZE == nav::kCommandSize);

static_assert(pgc::CELL_PLAYBACK + pgc::CELL_PLAYBACK_SIZE == pgc::CELL_POSITION);
static_assert(pgc::CELL_POSITION + pgc::CELL_POSITION_SIZE == pgc::SIZE);
static_assert(pgc::SIZE == 282);
static_assert(pgc::PALETTE + 4 * kPalette.size() == pgc::COMMAND_TBL_OFFSET);
static_assert(spu::kSubtitleClut.size() == kPalette.size());
static_assert(pgc::SUBP_CONTROL + spstctl::ENTRY_SIZE * pgc::SUBP_CONTROL_COUNT ==
              pgc::NEXT_PGC_NR);
static_assert(pgc::COMMAND_TBL + pgc::COMMANDS + pgc::COMMAND_SIZE == pgc::PROGRAM_MAP);
static_assert(vtsi::ATTRIBUTES + vtsi::ATTRIBUTES_SIZE == 1024);

// The command table: its counts, its end address (counted from the table),
// then the pre-commands followed by the post-commands.
void WriteCommandTable(ByteWriter& w, std::span<const Command> pre, std::span<const Command> post) {
  const size_t commands = pre.size() + post.size();
  if (commands > pgc::kMaxCommands)
    throw std::length_error("more commands than a program chain holds");
  w.Be16(pgc::COMMAND_TBL + pgc::NR_OF_PRE, static_cast<uint16_t>(pre.size()));
  w.Be16(pgc::COMMAND_TBL + pgc::NR_OF_POST, static_cast<uint16_t>(post.size()));
  w.Be16(pgc::COMMAND_TBL + pgc::NR_OF_CELL, 0);
  w.Be16(pgc::COMMAND_TBL + pgc::LAST_BYTE,
         static_cast<uint16_t>(pgc::CommandTableEnd(commands) - pgc::COMMAND_TBL - 1));
  size_t at = pgc::COMMAND_TBL + pgc::COMMANDS;
  for (const std::span<const Command> list : {pre, post})
    for (const Command& command : list) {
      w.Bytes(at, command);
      at += pgc::COMMAND_SIZE;
    }
}

}  // namespace

Bytes TitleSetManagementTable(const TitleStreams& s) {
  Bytes table(vtsi::SIZE, 0);
  ByteWriter w(table);
  w.Text(vtsi::VTS_IDENTIFIER, kTitleSetIdentifier);
  w.Be32(vtsi::VTS_LAST_SECTOR, 0);
  w.Be32(vtsi::VTSI_LAST_SECTOR, 0);
  w.Be16(vtsi::VERSION, kVersion);
  w.Be32(vtsi::VTS_CATEGORY, 0);
  w.Be32(vtsi::VTSI_LAST_BYTE, kVtsiLastByte);
  w.Be32(vtsi::VTSM_VOBS, 0);
  w.Be32(vtsi::VTSTT_VOBS, 0);
  w.Be32(vtsi::VTS_PTT_SRPT, 0);
  w.Be32(vtsi::VTS_PGCIT, 0);
  w.Be32(vtsi::VTSM_PGCI_UT, 0);
  w.Be32(vtsi::VTS_TMAPT, 0);
  w.Be32(vtsi::VTSM_C_ADT, 0);
  w.Be32(vtsi::VTSM_VOBU_ADMAP, 0);
  w.Be32(vtsi::VTS_C_ADT, 0);
  w.Be32(vtsi::VTS_VOBU_ADMAP, 0);
  w.Bytes(vtsi::VTSM_VIDEO_ATTR, s.video);
  w.Be16(vtsi::NR_OF_VTSM_AUDIO_STREAMS, s.menuAudioCount);
  w.Bytes(vtsi::VTSM_AUDIO_ATTR, s.menuAudio);
  w.Be16(vtsi::NR_OF_VTSM_SUBP_STREAMS, s.menuSubpictureCount);
  w.Bytes(vtsi::VTSM_SUBP_ATTR, s.menuSubpicture);
  w.Bytes(vtsi::VTS_VIDEO_ATTR, s.video);
  w.Be16(vtsi::NR_OF_VTS_AUDIO_STREAMS, s.audioCount);
  for (size_t i = 0; i < s.audioCount && i < s.audio.size(); ++i)
    w.Bytes(vtsi::VTS_AUDIO_ATTR + i * sizeof(AudioAttribute), s.audio[i]);
  w.Be16(vtsi::NR_OF_VTS_SUBP_STREAMS, s.subpictureCount);
  for (size_t i = 0; i < s.subpictureCount && i < s.subpicture.size(); ++i)
    w.Bytes(vtsi::VTS_SUBP_ATTR + i * sizeof(SubpictureAttribute), s.subpicture[i]);
  return table;
}

Bytes PartOfTitleTable(std::span<const size_t> chaptersPerTitle) {
  size_t chapters = 0;
  for (size_t n : chaptersPerTitle) chapters += n;
  Bytes table(ptt::SizeFor(chaptersPerTitle.size(), chapters), 0);
  ByteWriter w(table);
  w.Be16(ptt::NR_OF_SRPTS, static_cast<uint16_t>(chaptersPerTitle.size()));
  SetLastByte(table, ptt::LAST_BYTE);
  size_t at = ptt::SizeFor(chaptersPerTitle.size(), 0);
  for (size_t t = 0; t < chaptersPerTitle.size(); ++t) {
    w.Be32(ptt::TTU_OFFSET + ptt::TTU_OFFSET_SIZE * t, static_cast<uint32_t>(at));
    for (size_t k = 0; k < chaptersPerTitle[t]; ++k, at += ptt::PTT_SIZE) {
      w.Be16(at + (ptt::PGCN - ptt::PGCN), static_cast<uint16_t>(t + 1));  // program chain t + 1,
      w.Be16(at + (ptt::PGN - ptt::PGCN), static_cast<uint16_t>(k + 1));   // program k + 1
    }
  }
  return table;
}

Bytes PgcInfoTable(std::span<const Bytes> pgcs) {
  if (pgcs.size() > pgcit::kTitleNumberMask)
    throw std::length_error("more program chains than titles a title set holds");
  Bytes table(pgcit::HeadSizeFor(pgcs.size()), 0);
  for (size_t i = 0; i < pgcs.size(); ++i) {
    ByteWriter w(table);
    const size_t srp = pgcit::SRP_SIZE * i;
    w.U8(srp + pgcit::PGC_CATEGORY, static_cast<uint8_t>(pgcit::kEntryPgc | (i + 1)));
    w.Be16(srp + pgcit::PTL_ID_MASK, kParentalMaskAll);
    w.Be32(srp + pgcit::PGC_START_BYTE, static_cast<uint32_t>(table.size()));
    table.insert(table.end(), pgcs[i].begin(), pgcs[i].end());
  }
  ByteWriter(table).Be16(pgcit::NR_OF_PGCI_SRP, static_cast<uint16_t>(pgcs.size()));
  SetLastByte(table, pgcit::LAST_BYTE);
  return table;
}

Bytes TitlePgc(const TitleStreams& s, const TitlePgcContent& content) {
  const size_t cells = content.cells.size();
  const pgc::Layout layout = pgc::LayoutFor(cells, content.postCommands.size());
  Bytes table(layout.size, 0);
  ByteWriter w(table);
  w.U8(pgc::NR_OF_PROGRAMS, static_cast<uint8_t>(cells));
  w.U8(pgc::NR_OF_CELLS, static_cast<uint8_t>(cells));
  w.Bytes(pgc::PLAYBACK_TIME, content.time);
  w.Be32(pgc::PROHIBITED_OPS, 0);
  for (size_t i = 0; i < s.audioCount && i < pgc::AUDIO_CONTROL_COUNT; ++i)
    w.U8(pgc::AUDIO_CONTROL + 2 * i,
         static_cast<uint8_t>(kStreamAvailable |
                              (s.audioStreamNumber[i] & astctl::kStreamNumberMask)));
  for (size_t i = 0; i < s.subpictureCount && i < pgc::SUBP_CONTROL_COUNT; ++i)
    w.Bytes(pgc::SUBP_CONTROL + spstctl::ENTRY_SIZE * i,
            SubpictureControl(static_cast<uint8_t>(i), s.wide));
  w.Be16(pgc::NEXT_PGC_NR, 0);
  w.Be16(pgc::PREV_PGC_NR, 0);
  w.Be16(pgc::GOUP_PGC_NR, 0);
  w.U8(pgc::STILL_TIME, 0);
  w.U8(pgc::PG_PLAYBACK_MODE, 0);
  const std::array<uint32_t, 16>& clut = s.subpictureCount ? spu::kSubtitleClut : kPalette;
  for (size_t i = 0; i < clut.size(); ++i) w.Be32(pgc::PALETTE + 4 * i, clut[i]);
  w.Be16(pgc::COMMAND_TBL_OFFSET, pgc::COMMAND_TBL);
  w.Be16(pgc::PROGRAM_MAP_OFFSET, static_cast<uint16_t>(layout.programMap));
  w.Be16(pgc::CELL_PLAYBACK_OFFSET, static_cast<uint16_t>(layout.cellPlayback));
  w.Be16(pgc::CELL_POSITION_OFFSET, static_cast<uint16_t>(layout.cellPosition));
  WriteCommandTable(w, {}, content.postCommands);
  for (size_t k = 0; k < cells; ++k) {  // program k + 1 starts at cell k + 1
    w.U8(layout.programMap + k, static_cast<uint8_t>(k + 1));
    w.Bytes(layout.cellPlayback + pgc::CELL_PLAYBACK_SIZE * k, CellPlayback(content.cells[k]));
    w.Bytes(layout.cellPosition + pgc::CELL_POSITION_SIZE * k,
            CellPosition(content.vobId, static_cast<uint8_t>(k + 1)));
  }
  return table;
}

std::array<uint8_t, spstctl::ENTRY_SIZE> SubpictureControl(uint8_t stream, bool wide) {
  const auto number = static_cast<uint8_t>(stream & spstctl::kStreamNumberMask);
  std::array<uint8_t, spstctl::ENTRY_SIZE> entry{};
  entry[spstctl::FOUR_BY_THREE] = static_cast<uint8_t>(spstctl::kStreamAvailable | number);
  if (wide) entry[spstctl::WIDE] = entry[spstctl::LETTERBOX] = entry[spstctl::PAN_SCAN] = number;
  return entry;
}

Bytes CellPlayback(const CellExtent& cell) {
  Bytes table(pgc::CELL_PLAYBACK_SIZE, 0);
  ByteWriter w(table);
  w.U8(pgc::CELL_CATEGORY, kCellSeamless);
  w.U8(pgc::CELL_STILL_TIME, 0);
  w.U8(pgc::CELL_CMD_NR, 0);
  w.Bytes(pgc::CELL_PLAYBACK_TIME, cell.time);
  w.Be32(pgc::FIRST_SECTOR, cell.firstSector);
  w.Be32(pgc::FIRST_ILVU_END_SECTOR, 0);
  w.Be32(pgc::LAST_VOBU_START_SECTOR, cell.lastVobuStartSector);
  w.Be32(pgc::LAST_SECTOR, cell.lastSector);
  return table;
}

Bytes CellPosition(uint16_t vobId, uint8_t cellId) {
  Bytes table(pgc::CELL_POSITION_SIZE, 0);
  ByteWriter w(table);
  w.Be16(cellpos::VOB_ID, vobId);
  w.U8(cellpos::CELL_ID, cellId);
  return table;
}

Bytes CellAddressTable(std::span<const std::vector<CellExtent>> cellsPerVob) {
  size_t cells = 0;
  for (const auto& vob : cellsPerVob) cells += vob.size();
  Bytes table(cadt::SizeFor(cells), 0);
  ByteWriter w(table);
  w.Be16(cadt::NR_OF_VOBS, static_cast<uint16_t>(cellsPerVob.size()));
  SetLastByte(table, cadt::LAST_BYTE);
  size_t at = 0;
  for (size_t v = 0; v < cellsPerVob.size(); ++v)
    for (size_t k = 0; k < cellsPerVob[v].size(); ++k, at += cadt::ENTRY_SIZE) {
      w.Be16(at + cadt::VOB_ID, static_cast<uint16_t>(v + 1));
      w.U8(at + cadt::CELL_ID, static_cast<uint8_t>(k + 1));
      w.Be32(at + cadt::START_SECTOR, cellsPerVob[v][k].firstSector);
      w.Be32(at + cadt::LAST_SECTOR, cellsPerVob[v][k].lastSector);
    }
  return table;
}

size_t TimeMapTableSize(std::span<const TimeMap> maps) {
  size_t size = tmapt::HeadSizeFor(maps.size());
  for (const TimeMap& map : maps) size += tmapt::MapSizeFor(map.entries.size());
  return size;
}

Bytes TimeMapTable(std::span<const TimeMap> maps) {
  Bytes table(TimeMapTableSize(maps), 0);
  ByteWriter w(table);
  w.Be16(tmapt::NR_OF_TMAPS, static_cast<uint16_t>(maps.size()));
  SetLastByte(table, tmapt::LAST_BYTE);
  size_t at = tmapt::HeadSizeFor(maps.size());
  for (size_t m = 0; m < maps.size(); ++m) {
    const TimeMap& map = maps[m];
    w.Be32(tmapt::TMAP_OFFSET + tmapt::TMAP_OFFSET_SIZE * m, static_cast<uint32_t>(at));
    w.U8(at + tmapt::TMU, map.timeUnit);
    w.Be16(at + tmapt::NR_OF_ENTRIES, static_cast<uint16_t>(map.entries.size()));
    for (size_t i = 0; i < map.entries.size(); ++i)
      w.Be32(at + tmapt::MAP_ENT + tmapt::MAP_ENT_SIZE * i,
             map.entries[i].sector | (map.entries[i].discontinuous ? tmapt::kDiscontinuity : 0));
    at += tmapt::MapSizeFor(map.entries.size());
  }
  return table;
}

Bytes TimeMapTable(uint8_t timeUnit, std::span<const TimeMapEntry> entries) {
  const TimeMap map{timeUnit, {entries.begin(), entries.end()}};
  return TimeMapTable(std::span<const TimeMap>(&map, 1));
}

Bytes VobuAddressMap(const TitleVobScan& scan) {
  Bytes table(admap::VOBU_START_SECTORS + 4 * scan.vobuStartSector.size(), 0);
  ByteWriter w(table);
  SetLastByte(table, admap::LAST_BYTE);
  for (size_t i = 0; i < scan.vobuStartSector.size(); ++i)
    w.Be32(admap::VOBU_START_SECTORS + 4 * i, scan.vobuStartSector[i]);
  return table;
}

Bytes ManagerManagementTable(const VideoAttribute& video, const AudioAttribute& menuAudio,
                             const SubpictureAttribute& menuSubpicture, uint16_t titleSets,
                             size_t firstPlayBytes) {
  Bytes table(vmgi::SIZE, 0);
  ByteWriter w(table);
  w.Text(vmgi::VMG_IDENTIFIER, kManagerIdentifier);
  w.Be32(vmgi::VMG_LAST_SECTOR, 0);
  w.Be32(vmgi::VMGI_LAST_SECTOR, 0);
  w.Be16(vmgi::VERSION, kVersion);
  w.Be32(vmgi::VMG_CATEGORY, 0);
  w.Be16(vmgi::NR_OF_VOLUMES, 1);
  w.Be16(vmgi::THIS_VOLUME_NR, 1);
  w.U8(vmgi::DISC_SIDE, 1);
  w.Be16(vmgi::NR_OF_TITLE_SETS, titleSets);
  w.PaddedText(vmgi::PROVIDER_IDENTIFIER, vmgi::PROVIDER_IDENTIFIER_SIZE, kProviderIdentifier, 0);
  w.Be64(vmgi::VMG_POS_CODE, 0);
  w.Be32(vmgi::VMGI_LAST_BYTE, static_cast<uint32_t>(kFirstPlayPgcAddress + firstPlayBytes - 1));
  w.Be32(vmgi::FIRST_PLAY_PGC, kFirstPlayPgcAddress);
  w.Be32(vmgi::VMGM_VOBS, 0);
  w.Be32(vmgi::TT_SRPT, 0);
  w.Be32(vmgi::VMGM_PGCI_UT, 0);
  w.Be32(vmgi::PTL_MAIT, 0);
  w.Be32(vmgi::VTS_ATRT, 0);
  w.Be32(vmgi::TXTDT_MGI, 0);
  w.Be32(vmgi::VMGM_C_ADT, 0);
  w.Be32(vmgi::VMGM_VOBU_ADMAP, 0);
  w.Bytes(vmgi::VMGM_VIDEO_ATTR, video);
  w.Be16(vmgi::NR_OF_VMGM_AUDIO_STREAMS, 0);
  w.Bytes(vmgi::VMGM_AUDIO_ATTR, menuAudio);
  w.Be16(vmgi::NR_OF_VMGM_SUBP_STREAMS, 0);
  w.Bytes(vmgi::VMGM_SUBP_ATTR, menuSubpicture);
  return table;
}

Bytes FirstPlayPgc(std::span<const Command> preCommands) {
  Bytes table(std::max(vmgi::FIRST_PLAY_PGC_SIZE, pgc::CommandTableEnd(preCommands.size())), 0);
  ByteWriter w(table);
  w.Bytes(pgc::PLAYBACK_TIME, kZeroTime30);
  w.Be16(pgc::COMMAND_TBL_OFFSET, pgc::COMMAND_TBL);
  WriteCommandTable(w, preCommands, {});
  return table;
}

Bytes TitleSearchTable(std::span<const TitleSearchEntry> titles) {
  Bytes table(ttsrpt::SizeFor(titles.size()), 0);
  ByteWriter w(table);
  w.Be16(ttsrpt::NR_OF_SRPTS, static_cast<uint16_t>(titles.size()));
  SetLastByte(table, ttsrpt::LAST_BYTE);
  for (size_t i = 0; i < titles.size(); ++i) {
    const size_t at = ttsrpt::ENTRY_SIZE * i;
    const TitleSearchEntry& t = titles[i];
    w.U8(at + ttsrpt::PB_TY, kTitleTypeSequential);
    w.U8(at + ttsrpt::NR_OF_ANGLES, 1);
    w.Be16(at + ttsrpt::NR_OF_PTTS, t.chapters);
    w.Be16(at + ttsrpt::PARENTAL_ID, 0);
    w.U8(at + ttsrpt::TITLE_SET_NR, t.titleSet);
    w.U8(at + ttsrpt::VTS_TTN, t.titleInSet);
    w.Be32(at + ttsrpt::TITLE_SET_SECTOR, t.titleSetSector);
  }
  return table;
}

Bytes TitleSetAttributeTable(std::span<const std::vector<uint8_t>> attributes) {
  // A record's fields, from its start.
  constexpr size_t kLastByte = 0;
  constexpr size_t kCategory = atrt::VTS_CAT - atrt::VTS_LAST_BYTE;
  constexpr size_t kAttributes = atrt::VTS_ATTRIBUTES - atrt::VTS_LAST_BYTE;
  Bytes table(atrt::SizeFor(attributes.size()), 0);
  ByteWriter w(table);
  w.Be16(atrt::NR_OF_VTSS, static_cast<uint16_t>(attributes.size()));
  SetLastByte(table, atrt::LAST_BYTE);
  for (size_t i = 0; i < attributes.size(); ++i) {
    const size_t at = atrt::HeadSizeFor(attributes.size()) + atrt::RECORD_SIZE * i;
    w.Be32(atrt::VTS_ATRT_OFFSET + atrt::VTS_ATRT_OFFSET_SIZE * i, static_cast<uint32_t>(at));
    w.Be32(at + kLastByte, kAttributeEntryLastByte);
    w.Be32(at + kCategory, 0);
    const size_t n = std::min(attributes[i].size(), vtsi::ATTRIBUTES_SIZE);
    w.Bytes(at + kAttributes, std::span<const uint8_t>(attributes[i]).first(n));
  }
  return table;
}

void PadToSector(Bytes& table) {
  table.resize((table.size() + kSectorSize - 1) / kSectorSize * kSectorSize, 0);
}

void AppendSectorFill(Bytes& table) {
  table.resize(table.size() + kSectorSize - table.size() % kSectorSize, 0);
}

void SetLastByte(Bytes& table, size_t offset) {
  ByteWriter(table).Be32(offset, static_cast<uint32_t>(table.size() - 1));
}

}  // namespace plovdek::ifo
