// Byte layouts of the tables of the two information files: the management
// tables VTSI_MAT and VMGI_MAT, the title set's VTS_PTT_SRPT, VTS_PGCIT with
// its program chain and cell playback information, VTS_C_ADT and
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
}  // namespace pgc

// Header of a search or attribute table: a count, reserved, end address.
inline constexpr size_t TABLE_COUNT = 0;
inline constexpr size_t TABLE_LAST_BYTE = 4;

// VTS_PTT_SRPT with one title of one chapter.
namespace ptt {
inline constexpr size_t NR_OF_SRPTS = 0;
inline constexpr size_t LAST_BYTE = 4;
inline constexpr size_t TTU_OFFSET = 8;  // chapters of title 1
inline constexpr size_t PGCN = 12;       // chapter 1
inline constexpr size_t PGN = 14;
inline constexpr size_t SIZE = 16;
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

// VTS_C_ADT with one cell.
namespace cadt {
inline constexpr size_t NR_OF_VOBS = 0;
inline constexpr size_t LAST_BYTE = 4;
inline constexpr size_t VOB_ID = 8;
inline constexpr size_t CELL_ID = 10;
inline constexpr size_t START_SECTOR = 12;
inline constexpr size_t LAST_SECTOR = 16;
inline constexpr size_t SIZE = 20;
}  // namespace cadt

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
              atrt::LAST_BYTE == TABLE_LAST_BYTE);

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

// VTSI_MAT with zero in every sector field that the assembly fills.
Bytes TitleSetManagementTable(const TitleStreams& streams);
Bytes PartOfTitleTable();
// VTS_PGCIT up to the program chain, end address 0.
Bytes PgcInfoTableHead();
// The title's program chain up to the cell playback information.
Bytes TitlePgcHead(const TitleStreams& streams, const PlaybackTime& time);
Bytes CellPlayback(const TitleVobScan& scan, const PlaybackTime& time);
Bytes CellPosition();
Bytes CellAddressTable(const TitleVobScan& scan);
Bytes VobuAddressMap(const TitleVobScan& scan);

// VMGI_MAT (1024 bytes) with zero in the fields the assembly fills.
Bytes ManagerManagementTable(const VideoAttribute& video, const AudioAttribute& menuAudio,
                             const SubpictureAttribute& menuSubpicture);
// The first-play program chain, 1024 bytes.
Bytes FirstPlayPgc();
Bytes TitleSearchTable();
// VTS_ATRT up to the attributes of title set 1, end address 0.
Bytes TitleSetAttributeHead();

// Appends zeros up to the next multiple of 2048; a whole sector when the
// length is one already.
void AppendSectorFill(Bytes& table);
// Writes length - 1 into the end address at offset.
void SetLastByte(Bytes& table, size_t offset);

}  // namespace plovdek::ifo
