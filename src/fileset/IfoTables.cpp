#include "fileset/IfoTables.h"

#include <array>
#include <string_view>

#include "platform/ByteWriter.h"

namespace plovdek::ifo {

namespace {

constexpr std::string_view kTitleSetIdentifier = "DVDVIDEO-VTS";
constexpr std::string_view kManagerIdentifier = "DVDVIDEO-VMG";
constexpr std::string_view kProviderIdentifier = "DVD HOLVERSTANIKE";
constexpr uint16_t kVersion = 0x0011;  // DVD-Video 1.1
constexpr uint32_t kVtsiLastByte = 2047;
constexpr uint32_t kVmgiLastByte = 1275;  // the last byte of the first-play program chain
constexpr uint32_t kFirstPlayPgcAddress = 1024;

// Colour lookup table: 16 entries of 0, Y, Cr, Cb.
constexpr std::array<uint32_t, 16> kPalette = {
    0x00108080, 0x00B48080, 0x007D8080, 0x00EB8080, 0x0051F05A, 0x00902235, 0x00286DF0, 0x00CA4892,
    0x00AAAEA4, 0x00DE8948, 0x00AEB76D, 0x0049A6DC, 0x00616389, 0x0098BC51, 0x0037B389, 0x00718947,
};

// Navigation commands (8 bytes each).
using Command = std::array<uint8_t, pgc::COMMAND_SIZE>;
constexpr Command kLinkCell1 = {0x20, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};   // LinkCN 1
constexpr Command kJumpTitle1 = {0x30, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};  // JumpTT 1

constexpr PlaybackTime kZeroTime30 = {0x00, 0x00, 0x00, 0xC0};

constexpr uint8_t kStreamAvailable = 0x80;
constexpr uint8_t kPgcCategoryEntryTitle1 = 0x81;
constexpr uint16_t kParentalMaskAll = 0x7F00;
constexpr uint8_t kCellSeamless = 0x08;
constexpr uint16_t kVobId = 1;
// One sequential program chain; jump, link and call allowed everywhere.
constexpr uint8_t kTitleTypeSequential = 0x3C;
constexpr uint32_t kAttributeEntryOffset = 12;
constexpr uint32_t kAttributeEntryLastByte = 775;

constexpr uint32_t kCommandTableLastByte(size_t commands) {
  return static_cast<uint32_t>(pgc::COMMAND_SIZE * commands + 7);
}

static_assert(pgc::CELL_PLAYBACK + pgc::CELL_PLAYBACK_SIZE == pgc::CELL_POSITION);
static_assert(pgc::CELL_POSITION + pgc::CELL_POSITION_SIZE == pgc::SIZE);
static_assert(pgc::SIZE == 282);
static_assert(pgc::PALETTE + 4 * kPalette.size() == pgc::COMMAND_TBL_OFFSET);
static_assert(pgc::COMMAND_TBL + pgc::COMMANDS + pgc::COMMAND_SIZE == pgc::PROGRAM_MAP);
static_assert(vtsi::ATTRIBUTES + vtsi::ATTRIBUTES_SIZE == 1024);
static_assert(kFirstPlayPgcUsed == pgc::COMMAND_TBL + pgc::COMMANDS + pgc::COMMAND_SIZE);

void WriteCommandTable(ByteWriter& w, uint16_t pre, uint16_t post, const Command& command) {
  w.Be16(pgc::COMMAND_TBL + pgc::NR_OF_PRE, pre);
  w.Be16(pgc::COMMAND_TBL + pgc::NR_OF_POST, post);
  w.Be16(pgc::COMMAND_TBL + pgc::NR_OF_CELL, 0);
  w.Be16(pgc::COMMAND_TBL + pgc::LAST_BYTE,
         static_cast<uint16_t>(kCommandTableLastByte(pre + post)));
  w.Bytes(pgc::COMMAND_TBL + pgc::COMMANDS, command);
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

Bytes PartOfTitleTable(size_t chapters) {
  Bytes table(ptt::SizeFor(chapters), 0);
  ByteWriter w(table);
  w.Be16(ptt::NR_OF_SRPTS, 1);  // titles
  w.Be32(ptt::LAST_BYTE, static_cast<uint32_t>(table.size() - 1));
  w.Be32(ptt::TTU_OFFSET, ptt::PGCN);
  for (size_t k = 0; k < chapters; ++k) {
    const size_t at = ptt::PTT_SIZE * k;
    w.Be16(at + ptt::PGCN, 1);                            // program chain 1,
    w.Be16(at + ptt::PGN, static_cast<uint16_t>(k + 1));  // program k + 1
  }
  return table;
}

Bytes PgcInfoTableHead() {
  Bytes table(pgcit::SIZE, 0);
  ByteWriter w(table);
  w.Be16(pgcit::NR_OF_PGCI_SRP, 1);
  w.Be32(pgcit::LAST_BYTE, 0);
  w.U8(pgcit::PGC_CATEGORY, kPgcCategoryEntryTitle1);
  w.Be16(pgcit::PTL_ID_MASK, kParentalMaskAll);
  w.Be32(pgcit::PGC_START_BYTE, static_cast<uint32_t>(pgcit::SIZE));
  return table;
}

Bytes TitlePgcHead(const TitleStreams& s, const PlaybackTime& time, size_t cells) {
  const pgc::Layout layout = pgc::LayoutFor(cells);
  Bytes table(layout.cellPlayback, 0);
  ByteWriter w(table);
  w.U8(pgc::NR_OF_PROGRAMS, static_cast<uint8_t>(cells));
  w.U8(pgc::NR_OF_CELLS, static_cast<uint8_t>(cells));
  w.Bytes(pgc::PLAYBACK_TIME, time);
  w.Be32(pgc::PROHIBITED_OPS, 0);
  for (size_t i = 0; i < s.audioCount && i < pgc::AUDIO_CONTROL_COUNT; ++i)
    w.U8(pgc::AUDIO_CONTROL + 2 * i, static_cast<uint8_t>(kStreamAvailable + i));
  for (size_t i = 0; i < s.subpictureCount && i < pgc::SUBP_CONTROL_COUNT; ++i)
    w.U8(pgc::SUBP_CONTROL + 4 * i, static_cast<uint8_t>(kStreamAvailable + i));
  w.Be16(pgc::NEXT_PGC_NR, 0);
  w.Be16(pgc::PREV_PGC_NR, 0);
  w.Be16(pgc::GOUP_PGC_NR, 0);
  w.U8(pgc::STILL_TIME, 0);
  w.U8(pgc::PG_PLAYBACK_MODE, 0);
  for (size_t i = 0; i < kPalette.size(); ++i) w.Be32(pgc::PALETTE + 4 * i, kPalette[i]);
  w.Be16(pgc::COMMAND_TBL_OFFSET, pgc::COMMAND_TBL);
  w.Be16(pgc::PROGRAM_MAP_OFFSET, static_cast<uint16_t>(layout.programMap));
  w.Be16(pgc::CELL_PLAYBACK_OFFSET, static_cast<uint16_t>(layout.cellPlayback));
  w.Be16(pgc::CELL_POSITION_OFFSET, static_cast<uint16_t>(layout.cellPosition));
  // After the last cell the title starts again from its first.
  WriteCommandTable(w, 0, 1, kLinkCell1);
  for (size_t k = 0; k < cells; ++k)  // program k + 1 starts at cell k + 1
    w.U8(layout.programMap + k, static_cast<uint8_t>(k + 1));
  return table;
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

Bytes CellPosition(uint8_t cellId) {
  Bytes table(pgc::CELL_POSITION_SIZE, 0);
  ByteWriter w(table);
  w.Be16(cellpos::VOB_ID, kVobId);
  w.U8(cellpos::CELL_ID, cellId);
  return table;
}

Bytes CellAddressTable(std::span<const CellExtent> cells) {
  Bytes table(cadt::SizeFor(cells.size()), 0);
  ByteWriter w(table);
  w.Be16(cadt::NR_OF_VOBS, 1);  // VOB IDs: the title is one VOB
  w.Be32(cadt::LAST_BYTE, 0);
  for (size_t k = 0; k < cells.size(); ++k) {
    const size_t at = cadt::ENTRY_SIZE * k;
    w.Be16(at + cadt::VOB_ID, kVobId);
    w.U8(at + cadt::CELL_ID, static_cast<uint8_t>(k + 1));
    w.Be32(at + cadt::START_SECTOR, cells[k].firstSector);
    w.Be32(at + cadt::LAST_SECTOR, cells[k].lastSector);
  }
  return table;
}

Bytes TimeMapTable(uint8_t timeUnit, std::span<const TimeMapEntry> entries) {
  Bytes table(tmapt::SizeFor(entries.size()), 0);
  ByteWriter w(table);
  w.Be16(tmapt::NR_OF_TMAPS, 1);
  w.Be32(tmapt::LAST_BYTE, static_cast<uint32_t>(table.size() - 1));
  w.Be32(tmapt::TMAP_OFFSET, tmapt::TMAP);
  w.U8(tmapt::TMAP + tmapt::TMU, timeUnit);
  w.Be16(tmapt::TMAP + tmapt::NR_OF_ENTRIES, static_cast<uint16_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i)
    w.Be32(tmapt::TMAP + tmapt::MAP_ENT + tmapt::MAP_ENT_SIZE * i,
           entries[i].sector | (entries[i].discontinuous ? tmapt::kDiscontinuity : 0));
  return table;
}

Bytes VobuAddressMap(const TitleVobScan& scan) {
  Bytes table(admap::VOBU_START_SECTORS + 4 * scan.vobuStartSector.size(), 0);
  ByteWriter w(table);
  w.Be32(admap::LAST_BYTE, 0);  // set once the length is known
  for (size_t i = 0; i < scan.vobuStartSector.size(); ++i)
    w.Be32(admap::VOBU_START_SECTORS + 4 * i, scan.vobuStartSector[i]);
  return table;
}

Bytes ManagerManagementTable(const VideoAttribute& video, const AudioAttribute& menuAudio,
                             const SubpictureAttribute& menuSubpicture) {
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
  w.Be16(vmgi::NR_OF_TITLE_SETS, 1);
  w.PaddedText(vmgi::PROVIDER_IDENTIFIER, vmgi::PROVIDER_IDENTIFIER_SIZE, kProviderIdentifier, 0);
  w.Be64(vmgi::VMG_POS_CODE, 0);
  w.Be32(vmgi::VMGI_LAST_BYTE, kVmgiLastByte);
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

Bytes FirstPlayPgc() {
  Bytes table(vmgi::FIRST_PLAY_PGC_SIZE, 0);
  ByteWriter w(table);
  w.Bytes(pgc::PLAYBACK_TIME, kZeroTime30);
  w.Be16(pgc::COMMAND_TBL_OFFSET, pgc::COMMAND_TBL);
  WriteCommandTable(w, 1, 0, kJumpTitle1);
  return table;
}

Bytes TitleSearchTable(uint16_t chapters) {
  Bytes table(ttsrpt::SIZE, 0);
  ByteWriter w(table);
  w.Be16(ttsrpt::NR_OF_SRPTS, 1);
  w.Be32(ttsrpt::LAST_BYTE, 0);
  w.U8(ttsrpt::PB_TY, kTitleTypeSequential);
  w.U8(ttsrpt::NR_OF_ANGLES, 1);
  w.Be16(ttsrpt::NR_OF_PTTS, chapters);
  w.Be16(ttsrpt::PARENTAL_ID, 0);
  w.U8(ttsrpt::TITLE_SET_NR, 1);
  w.U8(ttsrpt::VTS_TTN, 1);
  w.Be32(ttsrpt::TITLE_SET_SECTOR, 0);  // set in VIDEO_TS.IFO
  return table;
}

Bytes TitleSetAttributeHead() {
  Bytes table(atrt::VTS_ATTRIBUTES, 0);
  ByteWriter w(table);
  w.Be16(atrt::NR_OF_VTSS, 1);
  w.Be32(atrt::LAST_BYTE, 0);
  w.Be32(atrt::VTS_ATRT_OFFSET, kAttributeEntryOffset);
  w.Be32(atrt::VTS_LAST_BYTE, kAttributeEntryLastByte);
  w.Be32(atrt::VTS_CAT, 0);
  return table;
}

void AppendSectorFill(Bytes& table) {
  table.resize(table.size() + kSectorSize - table.size() % kSectorSize, 0);
}

void SetLastByte(Bytes& table, size_t offset) {
  ByteWriter(table).Be32(offset, static_cast<uint32_t>(table.size() - 1));
}

}  // namespace plovdek::ifo
