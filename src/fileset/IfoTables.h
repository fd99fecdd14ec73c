// Byte layouts of the tables of the two information files: the management
// tables VTSI_MAT and VMGI_MAT, the title set's VTS_PTT_SRPT, VTS_PGCIT with
// its program chains and their cell playback information, VTS_TMAPT,
// VTS_C_ADT and VTS_VOBU_ADMAP, and the manager's first-play program chain,
// TT_SRPT and VTS_ATRT. Every number is big-endian; offsets count from the
// start of the table. Where a table repeats an entry, the named offsets are
// those of its first entry and SizeFor gives the size of the whole table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fileset/IfoAttributes.h"
#include "fileset/NavigationCommands.h"
#include "fileset/TitleVobScan.h"

namespace plovdek::ifo {

using Bytes = std::vector<uint8_t>;
using nav::Command;

// VTSI_MAT (sector 0 of VTS_01_0.IFO).
namespace vtsi {
inline constexpr size_t VTS_IDENTIFIER = 0x000;
inline constexpr size_t VTS_LAST_SECTOR = 0x00C;
inline constexpr size_t VTSI_LAST_SECTOR = 0x01C;
inline constexpr size_t VERSION = 0x020;
inline constexpr size_t VTS_CATEGORY = 0x022;
inline constexpr size_t VTSI_LAST_BYTE = 0x080;
inline constexpr size_t VTSM_VOBS = 0x0C0;
inline constexpr size_t VTSTT_VOBS = 0x0C4;
inline constexpr size_t VTS_PTT_SRPT = 0x0C8;
inline constexpr size_t VTS_PGCIT = 0x0CC;
inline constexpr size_t VTSM_PGCI_UT = 0x0D0;
inline constexpr size_t VTS_TMAPT = 0x0D4;
inline constexpr size_t VTSM_C_ADT = 0x0D8;
inline constexpr size_t VTSM_VOBU_ADMAP = 0x0DC;
inline constexpr size_t VTS_C_ADT = 0x0E0;
inline constexpr size_t VTS_VOBU_ADMAP = 0x0E4;
inline constexpr size_t VTSM_VIDEO_ATTR = 0x100;
inline constexpr size_t NR_OF_VTSM_AUDIO_STREAMS = 0x102;
inline constexpr size_t VTSM_AUDIO_ATTR = 0x104;
inline constexpr size_t NR_OF_VTSM_SUBP_STREAMS = 0x154;
inline constexpr size_t VTSM_SUBP_ATTR = 0x156;
inline constexpr size_t VTS_VIDEO_ATTR = 0x200;
inline constexpr size_t NR_OF_VTS_AUDIO_STREAMS = 0x202;
inline constexpr size_t VTS_AUDIO_ATTR = 0x204;
inline constexpr size_t NR_OF_VTS_SUBP_STREAMS = 0x254;
inline constexpr size_t VTS_SUBP_ATTR = 0x256;
inline constexpr size_t VTS_MU_AUDIO_ATTR = 0x318;
inline constexpr size_t SIZE = 2048;
// The attribute area that VTS_ATRT of the manager copies.
inline constexpr size_t ATTRIBUTES = 0x100;
inline constexpr size_t ATTRIBUTES_SIZE = 768;
}  // namespace vtsi

// VMGI_MAT (bytes 0 to 1023 of VIDEO_TS.IFO).
namespace vmgi {
inline constexpr size_t VMG_IDENTIFIER = 0x000;
inline constexpr size_t VMG_LAST_SECTOR = 0x00C;
inline constexpr size_t VMGI_LAST_SECTOR = 0x01C;
inline constexpr size_t VERSION = 0x020;
inline constexpr size_t VMG_CATEGORY = 0x022;
inline constexpr size_t NR_OF_VOLUMES = 0x026;
inline constexpr size_t THIS_VOLUME_NR = 0x028;
inline constexpr size_t DISC_SIDE = 0x02A;
inline constexpr size_t NR_OF_TITLE_SETS = 0x03E;
inline constexpr size_t PROVIDER_IDENTIFIER = 0x040;
inline constexpr size_t PROVIDER_IDENTIFIER_SIZE = 32;
inline constexpr size_t VMG_POS_CODE = 0x060;
inline constexpr size_t VMGI_LAST_BYTE = 0x080;
inline constexpr size_t FIRST_PLAY_PGC = 0x084;
inline constexpr size_t VMGM_VOBS = 0x0C0;
inline constexpr size_t TT_SRPT = 0x0C4;
inline constexpr size_t VMGM_PGCI_UT = 0x0C8;
inline constexpr size_t PTL_MAIT = 0x0CC;
inline constexpr size_t VTS_ATRT = 0x0D0;
inline constexpr size_t TXTDT_MGI = 0x0D4;
inline constexpr size_t VMGM_C_ADT = 0x0D8;
inline constexpr size_t VMGM_VOBU_ADMAP = 0x0DC;
inline constexpr size_t VMGM_VIDEO_ATTR = 0x100;
inline constexpr size_t NR_OF_VMGM_AUDIO_STREAMS = 0x102;
inline constexpr size_t VMGM_AUDIO_ATTR = 0x104;
inline constexpr size_t NR_OF_VMGM_SUBP_STREAMS = 0x154;
inline constexpr size_t VMGM_SUBP_ATTR = 0x156;
inline constexpr size_t SIZE = 1024;
// The first-play program chain follows the table in sector 0.
inline constexpr size_t FIRST_PLAY_PGC_START = 1024;
inline constexpr size_t FIRST_PLAY_PGC_SIZE = 1024;
}  // namespace vmgi

// A program chain (PGC) and its cell playback information.
namespace pgc {
inline constexpr size_t NR_OF_PROGRAMS = 0x002;
inline constexpr size_t NR_OF_CELLS = 0x003;
inline constexpr size_t PLAYBACK_TIME = 0x004;
inline constexpr size_t PROHIBITED_OPS = 0x008;
inline constexpr size_t AUDIO_CONTROL = 0x00C;
inline constexpr size_t AUDIO_CONTROL_COUNT = 8;
inline constexpr size_t SUBP_CONTROL = 0x01C;
inline constexpr size_t SUBP_CONTROL_COUNT = 32;
inline constexpr size_t NEXT_PGC_NR = 0x09C;
inline constexpr size_t PREV_PGC_NR = 0x09E;
inline constexpr size_t GOUP_PGC_NR = 0x0A0;
inline constexpr size_t STILL_TIME = 0x0A2;
inline constexpr size_t PG_PLAYBACK_MODE = 0x0A3;
inline constexpr size_t PALETTE = 0x0A4;
inline constexpr size_t COMMAND_TBL_OFFSET = 0x0E4;
inline constexpr size_t PROGRAM_MAP_OFFSET = 0x0E6;
inline constexpr size_t CELL_PLAYBACK_OFFSET = 0x0E8;
inline constexpr size_t CELL_POSITION_OFFSET = 0x0EA;
inline constexpr size_t COMMAND_TBL = 0x0EC;
inline constexpr size_t PROGRAM_MAP = 0x0FC;
inline constexpr size_t CELL_PLAYBACK = 0x0FE;
inline constexpr size_t CELL_POSITION = 0x116;
inline constexpr size_t SIZE = 0x11A;  // 282
// Command table: counts, end address, then 8-byte commands.
inline constexpr size_t NR_OF_PRE = 0;
inline constexpr size_t NR_OF_POST = 2;
inline constexpr size_t NR_OF_CELL = 4;
inline constexpr size_t LAST_BYTE = 6;
inline constexpr size_t COMMANDS = 8;
inline constexpr size_t COMMAND_SIZE = 8;
// Cell playback information of one cell.
inline constexpr size_t CELL_CATEGORY = 0;
inline constexpr size_t CELL_STILL_TIME = 2;
inline constexpr size_t CELL_CMD_NR = 3;
inline constexpr size_t CELL_PLAYBACK_TIME = 4;
inline constexpr size_t FIRST_SECTOR = 8;
inline constexpr size_t FIRST_ILVU_END_SECTOR = 12;
inline constexpr size_t LAST_VOBU_START_SECTOR = 16;
inline constexpr size_t LAST_SECTOR = 20;
inline constexpr size_t CELL_PLAYBACK_SIZE = 24;
inline constexpr size_t CELL_POSITION_SIZE = 4;

// A program chain holds at most 128 commands (pre, post and cell together).
inline constexpr size_t kMaxCommands = 128;
// The end of a command table of `commands` commands.
constexpr size_t CommandTableEnd(size_t commands) {
  return COMMAND_TBL + COMMANDS + COMMAND_SIZE * commands;
}

// Where the program map and the cell tables of a chain of `cells` cells (one
// program each) and `commands` commands begin: the program map follows the
// command table, holds a byte per program and is filled to an even length.
// The constants above are those of one cell and one command.
struct Layout {
  size_t programMap = 0;
  size_t cellPlayback = 0;
  size_t cellPosition = 0;
  size_t size = 0;
};
constexpr Layout LayoutFor(size_t cells, size_t commands) {
  Layout l;
  l.programMap = CommandTableEnd(commands);
  l.cellPlayback = l.programMap + (cells + 1) / 2 * 2;
  l.cellPosition = l.cellPlayback + CELL_PLAYBACK_SIZE * cells;
  l.size = l.cellPosition + CELL_POSITION_SIZE * cells;
  return l;
}
static_assert(CommandTableEnd(1) == PROGRAM_MAP && LayoutFor(1, 1).cellPlayback == CELL_PLAYBACK &&
              LayoutFor(1, 1).cellPosition == CELL_POSITION && LayoutFor(1, 1).size == SIZE);
}  // namespace pgc

// Header of a search or attribute table: a count, reserved, end address.
inline constexpr size_t TABLE_COUNT = 0;
inline constexpr size_t TABLE_LAST_BYTE = 4;

// VTS_PTT_SRPT: the offset of each title's chapters (parts of title), then
// the chapters of each title, 4 bytes each; the fields are those of a table
// of one title and its chapter 1.
namespace ptt {
inline constexpr size_t NR_OF_SRPTS = 0;
inline constexpr size_t LAST_BYTE = 4;
inline constexpr size_t TTU_OFFSET = 8;  // chapters of title 1
inline constexpr size_t TTU_OFFSET_SIZE = 4;
inline constexpr size_t PGCN = 12;  // chapter 1
inline constexpr size_t PGN = 14;
inline constexpr size_t PTT_SIZE = 4;
constexpr size_t SizeFor(size_t titles, size_t chapters) {
  return TTU_OFFSET + TTU_OFFSET_SIZE * titles + PTT_SIZE * chapters;
}
inline constexpr size_t SIZE = SizeFor(1, 1);
static_assert(SIZE == 16 && PGN + 2 == PGCN + PTT_SIZE && SizeFor(1, 0) == PGCN);
}  // namespace ptt

// VTS_PGCIT: a search pointer per program chain, then the chains; the fields
// are those of search pointer 1.
namespace pgcit {
inline constexpr size_t NR_OF_PGCI_SRP = 0;
inline constexpr size_t LAST_BYTE = 4;
inline constexpr size_t PGC_CATEGORY = 8;
inline constexpr size_t PTL_ID_MASK = 10;
inline constexpr size_t PGC_START_BYTE = 12;
inline constexpr size_t SRP_SIZE = 8;
constexpr size_t HeadSizeFor(size_t pgcs) {
  return PGC_CATEGORY + SRP_SIZE * pgcs;
}
inline constexpr size_t SIZE = HeadSizeFor(1);
static_assert(SIZE == 16 && PGC_START_BYTE + 4 == SIZE);
// PGC_CATEGORY byte 0: bit 7 marks an entry program chain, bits 6-0 the
// title of the title set (VTS_TTN) it plays.
inline constexpr uint8_t kEntryPgc = 0x80;
inline constexpr uint8_t kTitleNumberMask = 0x7F;
}  // namespace pgcit

// VTS_C_ADT: one entry of 12 bytes per cell; the fields are those of cell 1.
namespace cadt {
inline constexpr size_t NR_OF_VOBS = 0;
inline constexpr size_t LAST_BYTE = 4;
inline constexpr size_t VOB_ID = 8;  // cell 1
inline constexpr size_t CELL_ID = 10;
inline constexpr size_t START_SECTOR = 12;
inline constexpr size_t LAST_SECTOR = 16;
inline constexpr size_t ENTRY_SIZE = 12;
constexpr size_t SizeFor(size_t cells) {
  return VOB_ID + ENTRY_SIZE * cells;
}
inline constexpr size_t SIZE = SizeFor(1);
static_assert(SIZE == 20 && LAST_SECTOR + 4 == VOB_ID + ENTRY_SIZE);
}  // namespace cadt

// VTS_TMAPT with a time map per program chain (libdvdread's vts_tmapt_t and
// vts_tmap_t; dvd.sourceforge.net, ifo_vts.html): a header, the offset of
// each map, then the maps: each its time unit in seconds, the number of
// entries and the entries. Entry i holds the sector of the VOBU that plays
// at (i + 1) time units, with bit 31 set where that VOBU is not contiguous
// with the one of the entry before. TMAP is the map of a table of one map.
namespace tmapt {
inline constexpr size_t NR_OF_TMAPS = 0;
inline constexpr size_t LAST_BYTE = 4;
inline constexpr size_t TMAP_OFFSET = 8;  // of the map of program chain 1
inline constexpr size_t TMAP_OFFSET_SIZE = 4;
inline constexpr size_t TMAP = 12;
inline constexpr size_t TMU = 0;  // within the map
inline constexpr size_t NR_OF_ENTRIES = 2;
inline constexpr size_t MAP_ENT = 4;
inline constexpr size_t MAP_ENT_SIZE = 4;
inline constexpr uint32_t kDiscontinuity = 0x80000000u;
// A map holds at most 2048 entries; the time unit grows with the title so
// that its entries stay within them.
inline constexpr size_t kMaxEntries = 2048;
constexpr size_t MapSizeFor(size_t entries) {
  return MAP_ENT + MAP_ENT_SIZE * entries;
}
constexpr size_t HeadSizeFor(size_t maps) {
  return TMAP_OFFSET + TMAP_OFFSET_SIZE * maps;
}
static_assert(HeadSizeFor(1) == TMAP);
}  // namespace tmapt

// VTS_VOBU_ADMAP.
namespace admap {
inline constexpr size_t LAST_BYTE = 0;
inline constexpr size_t VOBU_START_SECTORS = 4;
}  // namespace admap

// TT_SRPT: an entry per title of the disc; the fields are those of title 1.
namespace ttsrpt {
inline constexpr size_t NR_OF_SRPTS = 0;
inline constexpr size_t LAST_BYTE = 4;
inline constexpr size_t PB_TY = 8;
inline constexpr size_t NR_OF_ANGLES = 9;
inline constexpr size_t NR_OF_PTTS = 10;
inline constexpr size_t PARENTAL_ID = 12;
inline constexpr size_t TITLE_SET_NR = 14;
inline constexpr size_t VTS_TTN = 15;
inline constexpr size_t TITLE_SET_SECTOR = 16;
inline constexpr size_t ENTRY_SIZE = 12;
constexpr size_t SizeFor(size_t titles) {
  return PB_TY + ENTRY_SIZE * titles;
}
inline constexpr size_t SIZE = SizeFor(1);
static_assert(SIZE == 20 && TITLE_SET_SECTOR + 4 == SIZE);
}  // namespace ttsrpt

// VTS_ATRT: the offset of each title set's record, then the records: its end
// address, its category and a copy of its attributes. The fields are those
// of a table of one title set.
namespace atrt {
inline constexpr size_t NR_OF_VTSS = 0;
inline constexpr size_t LAST_BYTE = 4;
inline constexpr size_t VTS_ATRT_OFFSET = 8;
inline constexpr size_t VTS_ATRT_OFFSET_SIZE = 4;
inline constexpr size_t VTS_LAST_BYTE = 12;
inline constexpr size_t VTS_CAT = 16;
inline constexpr size_t VTS_ATTRIBUTES = 20;
inline constexpr size_t RECORD_SIZE = VTS_ATTRIBUTES - VTS_LAST_BYTE + vtsi::ATTRIBUTES_SIZE;
constexpr size_t HeadSizeFor(size_t sets) {
  return VTS_ATRT_OFFSET + VTS_ATRT_OFFSET_SIZE * sets;
}
constexpr size_t SizeFor(size_t sets) {
  return HeadSizeFor(sets) + RECORD_SIZE * sets;
}
static_assert(HeadSizeFor(1) == VTS_LAST_BYTE && RECORD_SIZE == 776);
}  // namespace atrt

// Cell position information.
namespace cellpos {
inline constexpr size_t VOB_ID = 0;
inline constexpr size_t CELL_ID = 3;
}  // namespace cellpos

// PGC_AST_CTL of a program chain, per audio stream (16 bits): bit 15 marks
// the stream available, bits 10-8 give its number among the streams of its
// coding, which its packs carry.
namespace astctl {
inline constexpr uint8_t kStreamAvailable = 0x80;  // in the entry's first byte
inline constexpr uint8_t kStreamNumberMask = 0x07;
}  // namespace astctl

// PGC_SPST_CTL of a program chain, per subpicture stream (32 bits): bit 31
// marks the stream available; bits 28-24 give the decoding subpicture
// stream number (sub-stream 0x20 plus it) a 4:3 picture shows, bits 20-16
// the wide one, 12-8 the letterbox one and 4-0 the pan-scan one, the last
// three read only for 16:9 video.
namespace spstctl {
inline constexpr size_t FOUR_BY_THREE = 0;
inline constexpr size_t WIDE = 1;
inline constexpr size_t LETTERBOX = 2;
inline constexpr size_t PAN_SCAN = 3;
inline constexpr size_t ENTRY_SIZE = 4;
inline constexpr uint8_t kStreamAvailable = 0x80;  // in FOUR_BY_THREE's byte
inline constexpr uint8_t kStreamNumberMask = 0x1F;
}  // namespace spstctl

static_assert(ptt::LAST_BYTE == TABLE_LAST_BYTE && pgcit::LAST_BYTE == TABLE_LAST_BYTE &&
              cadt::LAST_BYTE == TABLE_LAST_BYTE && ttsrpt::LAST_BYTE == TABLE_LAST_BYTE &&
              atrt::LAST_BYTE == TABLE_LAST_BYTE && tmapt::LAST_BYTE == TABLE_LAST_BYTE);

// The first-play program chain of a single JumpTT.
inline constexpr size_t kFirstPlayPgcUsed = pgc::CommandTableEnd(1);
static_assert(kFirstPlayPgcUsed == 0x0FC);

// The streams of a title as its program chain and VTSI_MAT describe them.
struct TitleStreams {
  VideoAttribute video{};
  uint8_t menuAudioCount = 0;
  AudioAttribute menuAudio{};
  uint8_t menuSubpictureCount = 0;
  SubpictureAttribute menuSubpicture{};
  uint8_t audioCount = 0;
  std::array<AudioAttribute, 8> audio{};
  // Each stream's decoding audio stream number (PGC_AST_CTL).
  std::array<uint8_t, 8> audioStreamNumber{};
  uint8_t subpictureCount = 0;
  std::array<SubpictureAttribute, 32> subpicture{};
  // 16:9 video: each subpicture stream is named for the wide, letterbox and
  // pan-scan displays as well (PGC_SPST_CTL).
  bool wide = false;
};

// Stream k's PGC_SPST_CTL entry: available, k for the 4:3 display and, of
// 16:9 video, k for the wide, letterbox and pan-scan displays too (a
// subtitle drawn once for every display).
std::array<uint8_t, spstctl::ENTRY_SIZE> SubpictureControl(uint8_t stream, bool wide);

// One cell of a title (one chapter): its sectors in the title set's VOBs and
// its playing time.
struct CellExtent {
  uint32_t firstSector = 0;
  uint32_t lastVobuStartSector = 0;
  uint32_t lastSector = 0;
  PlaybackTime time{};
};

// A title's program chain: its cells, all in the title's VOB, and what
// follows its last cell.
struct TitlePgcContent {
  PlaybackTime time{};
  uint16_t vobId = 1;
  std::vector<CellExtent> cells;
  std::vector<Command> postCommands;
};

// One entry of TT_SRPT.
struct TitleSearchEntry {
  uint16_t chapters = 1;
  uint8_t titleSet = 1;
  uint8_t titleInSet = 1;
  uint32_t titleSetSector = 0;
};

// One entry of the time map.
struct TimeMapEntry {
  uint32_t sector = 0;
  bool discontinuous = false;
};

// One time map.
struct TimeMap {
  uint8_t timeUnit = 1;
  std::vector<TimeMapEntry> entries;
};

// VTSI_MAT with zero in every sector field that the assembly fills.
Bytes TitleSetManagementTable(const TitleStreams& streams);
// Chapter k (from 1) of title t is program k of program chain t; the end
// address set.
Bytes PartOfTitleTable(std::span<const size_t> chaptersPerTitle);
// A title's program chain: one program per cell, program chain t playing
// title t of the title set.
Bytes TitlePgc(const TitleStreams& streams, const TitlePgcContent& content);
// VTS_PGCIT of the program chains, program chain t the entry of title t,
// with its end address.
Bytes PgcInfoTable(std::span<const Bytes> pgcs);
Bytes CellPlayback(const CellExtent& cell);
Bytes CellPosition(uint16_t vobId, uint8_t cellId);
// The cells of each VOB in turn, VOB k (from 1) of the title set holding
// cellsPerVob[k - 1]; the end address set.
Bytes CellAddressTable(std::span<const std::vector<CellExtent>> cellsPerVob);
// VTS_TMAPT with its end address set.
Bytes TimeMapTable(std::span<const TimeMap> maps);
Bytes TimeMapTable(uint8_t timeUnit, std::span<const TimeMapEntry> entries);
size_t TimeMapTableSize(std::span<const TimeMap> maps);
// With its end address set.
Bytes VobuAddressMap(const TitleVobScan& scan);

// VMGI_MAT (1024 bytes) with zero in the fields the assembly fills; the
// first-play program chain that follows it takes firstPlayBytes.
Bytes ManagerManagementTable(const VideoAttribute& video, const AudioAttribute& menuAudio,
                             const SubpictureAttribute& menuSubpicture, uint16_t titleSets,
                             size_t firstPlayBytes);
// The first-play program chain of these pre-commands: at least 1024 bytes,
// its bytes after the command table zero.
Bytes FirstPlayPgc(std::span<const Command> preCommands);
// With its end address set.
Bytes TitleSearchTable(std::span<const TitleSearchEntry> titles);
// VTS_ATRT with a copy of each title set's attributes (768 bytes each), its
// end address set.
Bytes TitleSetAttributeTable(std::span<const std::vector<uint8_t>> attributes);

// Sectors a table of `bytes` bytes takes with its fill (AppendSectorFill):
// a whole sector of fill follows one that ends on a sector boundary.
constexpr size_t FilledSectors(size_t bytes) {
  return bytes / kSectorSize + 1;
}
// Appends zeros up to the next multiple of 2048; a whole sector when the
// length is one already.
void AppendSectorFill(Bytes& table);
// Appends zeros up to the next multiple of 2048, none when the length is one.
void PadToSector(Bytes& table);
// Writes length - 1 into the end address at offset.
void SetLastByte(Bytes& table, size_t offset);

}  // namespace plovdek::ifo
