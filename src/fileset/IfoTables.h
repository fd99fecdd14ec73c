// Byte layouts of the tables of the two information files: the management
// tables VTSI_MAT and VMGI_MAT, the title set's VTS_PTT_SRPT, VTS_PGCIT with
// its program chain and cell playback information, VTS_TMAPT, VTS_C_ADT and
// VTS_VOBU_ADMAP, and the manager's first-play program chain, TT_SRPT and
// VTS_ATRT. Every number is big-endian; offsets count from the start of the
// table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fileset/IfoAttributes.h"
#include "fileset/TitleVobScan.h"

namespace plovdek::ifo {

using Bytes = std::vector<uint8_t>;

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

// Where the program map and the cell tables of a chain of `cells` cells (one
// program each) begin: the program map holds a byte per program and is
// filled to an even length. The constants above are those of one cell.
struct Layout {
  size_t programMap = 0;
  size_t cellPlayback = 0;
  size_t cellPosition = 0;
  size_t size = 0;
};
constexpr Layout LayoutFor(size_t cells) {
  Layout l;
  l.programMap = PROGRAM_MAP;
  l.cellPlayback = PROGRAM_MAP + (cells + 1) / 2 * 2;
  l.cellPosition = l.cellPlayback + CELL_PLAYBACK_SIZE * cells;
  l.size = l.cellPosition + CELL_POSITION_SIZE * cells;
  return l;
}
static_assert(LayoutFor(1).cellPlayback == CELL_PLAYBACK &&
              LayoutFor(1).cellPosition == CELL_POSITION && LayoutFor(1).size == SIZE);
}  // namespace pgc

// Header of a search or attribute table: a count, reserved, end address.
inline constexpr size_t TABLE_COUNT = 0;
inline constexpr size_t TABLE_LAST_BYTE = 4;

// VTS_PTT_SRPT with one title. Its chapters (parts of title) follow the
// offset of title 1, 4 bytes each; the fields are those of chapter 1.
namespace ptt {
inline constexpr size_t NR_OF_SRPTS = 0;
inline constexpr size_t LAST_BYTE = 4;
inline constexpr size_t TTU_OFFSET = 8;  // chapters of title 1
inline constexpr size_t PGCN = 12;       // chapter 1
inline constexpr size_t PGN = 14;
inline constexpr size_t PTT_SIZE = 4;
constexpr size_t SizeFor(size_t chapters) {
  return PGCN + PTT_SIZE * chapters;
}
inline constexpr size_t SIZE = SizeFor(1);
static_assert(SIZE == 16 && PGN + 2 == PGCN + PTT_SIZE);
}  // namespace ptt

// VTS_PGCIT with one search pointer.
namespace pgcit {
inline constexpr size_t NR_OF_PGCI_SRP = 0;
inline constexpr size_t LAST_BYTE = 4;
inline constexpr size_t PGC_CATEGORY = 8;
inline constexpr size_t PTL_ID_MASK = 10;
inline constexpr size_t PGC_START_BYTE = 12;
inline constexpr size_t SIZE = 16;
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

// VTS_TMAPT with the time map of the one program chain (libdvdread's
// vts_tmapt_t and vts_tmap_t; dvd.sourceforge.net, ifo_vts.html): a header,
// the offset of each map, then the map: its time unit in seconds, the number
// of entries and the entries. Entry i holds the sector of the VOBU that plays
// at (i + 1) time units, with bit 31 set where that VOBU is not contiguous
// with the one of the entry before.
namespace tmapt {
inline constexpr size_t NR_OF_TMAPS = 0;
inline constexpr size_t LAST_BYTE = 4;
inline constexpr size_t TMAP_OFFSET = 8;  // of the map of program chain 1
inline constexpr size_t TMAP = 12;
inline constexpr size_t TMU = 0;  // within the map
inline constexpr size_t NR_OF_ENTRIES = 2;
inline constexpr size_t MAP_ENT = 4;
inline constexpr size_t MAP_ENT_SIZE = 4;
inline constexpr uint32_t kDiscontinuity = 0x80000000u;
// A map holds at most 2048 entries; the time unit grows with the title so
// that its entries stay within them.
inline constexpr size_t kMaxEntries = 2048;
constexpr size_t SizeFor(size_t entries) {
  return TMAP + MAP_ENT + MAP_ENT_SIZE * entries;
}
}  // namespace tmapt

// VTS_VOBU_ADMAP.
namespace admap {
inline constexpr size_t LAST_BYTE = 0;
inline constexpr size_t VOBU_START_SECTORS = 4;
}  // namespace admap

// TT_SRPT with one title.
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
inline constexpr size_t SIZE = 20;
}  // namespace ttsrpt

// VTS_ATRT with one title set.
namespace atrt {
inline constexpr size_t NR_OF_VTSS = 0;
inline constexpr size_t LAST_BYTE = 4;
inline constexpr size_t VTS_ATRT_OFFSET = 8;
inline constexpr size_t VTS_LAST_BYTE = 12;
inline constexpr size_t VTS_CAT = 16;
inline constexpr size_t VTS_ATTRIBUTES = 20;
}  // namespace atrt

// Cell position information.
namespace cellpos {
inline constexpr size_t VOB_ID = 0;
inline constexpr size_t CELL_ID = 3;
}  // namespace cellpos

static_assert(ptt::LAST_BYTE == TABLE_LAST_BYTE && pgcit::LAST_BYTE == TABLE_LAST_BYTE &&
              cadt::LAST_BYTE == TABLE_LAST_BYTE && ttsrpt::LAST_BYTE == TABLE_LAST_BYTE &&
              atrt::LAST_BYTE == TABLE_LAST_BYTE && tmapt::LAST_BYTE == TABLE_LAST_BYTE);

inline constexpr size_t kFirstPlayPgcUsed = 0x0FC;

// The streams of a title as its program chain and VTSI_MAT describe them.
struct TitleStreams {
  VideoAttribute video{};
  uint8_t menuAudioCount = 0;
  AudioAttribute menuAudio{};
  uint8_t menuSubpictureCount = 0;
  SubpictureAttribute menuSubpicture{};
  uint8_t audioCount = 0;
  std::array<AudioAttribute, 8> audio{};
  uint8_t subpictureCount = 0;
  std::array<SubpictureAttribute, 32> subpicture{};
};

// One cell of the title (one chapter): its sectors in the title VOB and its
// playing time.
struct CellExtent {
  uint32_t firstSector = 0;
  uint32_t lastVobuStartSector = 0;
  uint32_t lastSector = 0;
  PlaybackTime time{};
};

// One entry of the time map.
struct TimeMapEntry {
  uint32_t sector = 0;
  bool discontinuous = false;
};

// VTSI_MAT with zero in every sector field that the assembly fills.
Bytes TitleSetManagementTable(const TitleStreams& streams);
// Chapter k (from 1) is program k of program chain 1.
Bytes PartOfTitleTable(size_t chapters);
// VTS_PGCIT up to the program chain, end address 0.
Bytes PgcInfoTableHead();
// The title's program chain up to the cell playback information: one
// program per cell.
Bytes TitlePgcHead(const TitleStreams& streams, const PlaybackTime& time, size_t cells);
Bytes CellPlayback(const CellExtent& cell);
Bytes CellPosition(uint8_t cellId);
Bytes CellAddressTable(std::span<const CellExtent> cells);
// VTS_TMAPT with its end address set.
Bytes TimeMapTable(uint8_t timeUnit, std::span<const TimeMapEntry> entries);
Bytes VobuAddressMap(const TitleVobScan& scan);

// VMGI_MAT (1024 bytes) with zero in the fields the assembly fills.
Bytes ManagerManagementTable(const VideoAttribute& video, const AudioAttribute& menuAudio,
                             const SubpictureAttribute& menuSubpicture);
// The first-play program chain, 1024 bytes.
Bytes FirstPlayPgc();
Bytes TitleSearchTable(uint16_t chapters);
// VTS_ATRT up to the attributes of title set 1, end address 0.
Bytes TitleSetAttributeHead();

// Appends zeros up to the next multiple of 2048; a whole sector when the
// length is one already.
void AppendSectorFill(Bytes& table);
// Writes length - 1 into the end address at offset.
void SetLastByte(Bytes& table, size_t offset);

}  // namespace plovdek::ifo
