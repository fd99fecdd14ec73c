#include "check/FindingWords.h"

#include <cctype>
#include <span>

namespace plovdek {

namespace {

struct Row {
  std::string_view name;
  std::string_view words;
};

// Fields that name what happened rather than a value.
constexpr Row kEvents[] = {
    {"P-STD overflow",
     "a decoder's buffer overflows: the disc delivers data faster than a player's decoder takes "
     "it in, and some of it is lost"},
    {"P-STD underflow",
     "a decoder's buffer runs empty: a picture or a sound frame arrives after the time it must "
     "be decoded, and a player pauses or skips there"},
    {"table", "a table of the information file runs past the end of the file"},
    {"image", "the disc image cannot be read"},
    {"memory", "the check ran out of memory"},
    {"check", "the check stopped before its end"},
};

// Fields named whole.
constexpr Row kFields[] = {
    // The disc and its files.
    {"path", "the path given to the check"},
    {"file", "the file"},
    {"file size", "the size of the file"},
    {"file name", "the name of a file"},
    {"file order", "the order of the files in the image"},
    {"VIDEO_TS", "the VIDEO_TS folder (the folder of a DVD's video files)"},
    {"VIDEO_TS.IFO",
     "the video manager's information file VIDEO_TS.IFO (the table of contents of the disc)"},
    {"image length", "the length of the disc image"},
    {"extent", "where a file's data lies in the image"},
    {"Information Length", "the length of a file"},
    {"Allocation Descriptors", "where a file's data lies (its allocation descriptors)"},
    {"File Identifier", "the entry of a file in the image's file systems"},
    {"UDF File Identifier", "the UDF entry of a file (UDF is the file system players read)"},
    // The information files.
    {"backup copy",
     "the backup copy of the information file (the .BUP file a player reads when the .IFO "
     "cannot be read)"},
    {"identifier", "the identifier at the start of the information file"},
    {"VMGI_LAST_SECTOR", "the last sector of the video manager's information file"},
    {"VTSI_LAST_SECTOR", "the last sector of the title set's information file"},
    {"VMG_LAST_SECTOR",
     "the last sector of the video manager (its information file, menu and backup)"},
    {"VTS_LAST_SECTOR", "the last sector of the title set (all of its files)"},
    {"VMGI_LAST_BYTE", "the last byte of the video manager's main table"},
    {"FP_PGC", "the first-play program chain (what a player does when the disc goes in)"},
    {"FP_PGC command", "a navigation command of the first-play program chain"},
    {"FP_PGC command table", "the table of navigation commands of the first-play program chain"},
    {"VMGM_VOBS", "the first sector of the video manager's menu video (VIDEO_TS.VOB)"},
    {"VTSM_VOBS", "the first sector of the title set's menu video (VTS_nn_0.VOB)"},
    {"VTSTT_VOBS", "the first sector of the title's video (VTS_nn_1.VOB)"},
    {"VTS_AST_Ns", "the number of audio streams of the title set"},
    {"VTS_AST_ATRT",
     "the title set's table of audio streams (the coding of each stream number, and in each "
     "program chain the stream each number stands for)"},
    {"NR_OF_VTS_SUBP_STREAMS", "the number of subpicture (subtitle) streams of the title set"},
    {"VTS_SUBP_ATTR",
     "the title set's table of subpicture streams (the coding and the language of each)"},
    {"PGC_SPST_CTL",
     "the subpicture streams a program chain makes available, and the stream each stands for on "
     "a 4:3 or a 16:9 display"},
    {"PTT PGCN", "the program chain a chapter plays, in the chapter table"},
    {"PTT PGN", "the program a chapter starts at, in the chapter table"},
    // The navigation packs.
    {"navigation pack",
     "the navigation pack (the pack that opens each video object unit and tells a player where "
     "to jump)"},
    {"NV_PCK_LBN (DSI)",
     "the sector a navigation pack gives for itself in its data search information"},
    {"NV_PCK_LBN (PCI)",
     "the sector a navigation pack gives for itself in its presentation control information"},
    {"NV_PCK_SCR", "the delivery time a navigation pack gives for itself"},
    {"VOBU_EA",
     "the last sector a navigation pack gives for its video object unit (VOBU, the unit a "
     "player jumps to)"},
    {"VOBU_1STREF_EA",
     "the end a navigation pack gives for the first reference picture of its video object unit "
     "(where a player in fast forward stops reading)"},
    {"VOBU_2NDREF_EA",
     "the end a navigation pack gives for the second reference picture of its video object "
     "unit"},
    {"VOBU_3RDREF_EA",
     "the end a navigation pack gives for the third reference picture of its video object unit"},
    {"VOBU_S_PTM", "the start time a navigation pack gives for its video object unit"},
    {"VOBU_E_PTM", "the end time a navigation pack gives for its video object unit"},
    {"VOBU_SE_E_PTM",
     "the end time a navigation pack gives for the video sequence that ends in its video object "
     "unit"},
    {"VOBU duration",
     "the length in time of a video object unit (VOBU, the unit a player jumps to)"},
    {"VOBU_SRI",
     "the search table of a navigation pack (where the video object units before and after it "
     "lie, for fast forward and rewind)"},
    {"VOBU_VOB_IDN",
     "the number of the VOB (one title's video object) a navigation pack belongs to"},
    {"VOB_V_S_PTM", "the start time of a VOB's video that a navigation pack gives"},
    {"VOB_V_E_PTM", "the end time of a VOB's video that a navigation pack gives"},
    {"C_ELTM (DSI)",
     "the time since the start of its cell (a stretch of the title) that a navigation pack's "
     "data search information gives"},
    {"C_ELTM (PCI)",
     "the time since the start of its cell (a stretch of the title) that a navigation pack's "
     "presentation control information gives"},
    {"A_SYNCA", "where a navigation pack says the sound that goes with its first picture lies"},
    {"SML_AGLI",
     "the angle information of a navigation pack (for seamless changes of camera angle)"},
    // The packs and packets.
    {"pack size", "the size of a pack (the 2048-byte unit of a DVD's video files)"},
    {"pack_start_code", "the start code of a pack (the 2048-byte unit of a DVD's video files)"},
    {"pack_header marker bits", "the form of a pack header (its fixed bits)"},
    {"system_clock_reference_extension", "the fine part of a pack's delivery time"},
    {"program_mux_rate", "the data rate a pack header gives"},
    {"SCR", "the time a pack is delivered to the decoder (SCR, system clock reference)"},
    {"PES_packet_length", "the length of a packet in a pack"},
    {"packet_start_code_prefix", "the start code of a packet in a pack"},
    {"PES header", "the header of a packet in a pack"},
    {"PTS", "a presentation time stamp (PTS, the time a picture or a sound frame is shown)"},
    {"DTS", "a decoding time stamp (DTS, the time a picture is decoded)"},
    {"PTS interval", "the time between two presentation time stamps (PTS)"},
    {"presentation times", "the times the title's pictures and sound are shown"},
    {"mux rate", "the rate at which the title's data is read from the disc"},
    {"video rate", "the rate of the title's video data"},
    {"plot", "the SVG plot of the check"},
    // The audio.
    {"audio frame", "an audio frame (a short run of sound a decoder takes whole)"},
    {"number_of_frame_headers", "the number of audio frames an audio packet says begin in it"},
    {"first_access_unit_pointer", "where an audio packet says its first audio frame begins"},
    {"sampling frequency", "the sampling frequency of an audio stream (a DVD carries 48 kHz)"},
    {"frmsizecod", "the bit rate an AC-3 frame is coded at (a DVD carries at most 448 kbit/s)"},
    {"bitrate_index",
     "the bit rate an MPEG audio frame is coded at (a DVD carries at most 384 kbit/s)"},
    {"audio bit rate sum",
     "the bit rates of a title's audio streams together (a disc is read at 10.08 Mbit/s)"},
    {"stream rate sum",
     "the data of a title's video and audio streams in one second (a disc is read at 10.08 "
     "Mbit/s)"},
    // The video.
    {"sequence_header",
     "the sequence header (the picture size and rate a decoder needs before it can start)"},
    {"marker_bit (sequence_header)",
     "a marker bit of the sequence header, which must be 1 (a header with a 0 there is damaged)"},
    {"marker_bit (sequence_extension)",
     "a marker bit of the sequence extension, which must be 1 (an extension with a 0 there is "
     "damaged)"},
    {"picture_coding_type",
     "the kind of the first picture of a video object unit (it must be an I picture, one that "
     "decodes on its own)"},
    {"horizontal_size/vertical_size", "the picture size of the video"},
    {"aspect_ratio_information", "the picture shape (aspect ratio) the video states"},
    {"frame_rate_code", "the frame rate the video states"},
    {"chroma_format", "the colour sampling of the video (a DVD carries 4:2:0)"},
    {"repeat_first_field", "the repeat-first-field flag of a picture (used for pulldown)"},
    {"GOP length",
     "the length of a group of pictures (GOP, the pictures from one that decodes on its own to "
     "the next)"},
    {"field count",
     "the time the pictures before take to show, counted in fields (half pictures), against "
     "the time stamps"},
    {"top_field_first", "the field order of a picture (which half picture is shown first)"},
    {"temporal_reference", "the display order of a picture in its group"},
};

// Structures whose parts are named after them ("UDF PD Tag Location"); each
// is a field of its own too.
constexpr Row kStructures[] = {
    // Tables of the information files.
    {"TT_SRPT", "the title table (the list of the disc's titles)"},
    {"VMGM_PGCI_UT", "the menu table of the video manager"},
    {"PTL_MAIT", "the parental management table"},
    {"VTS_ATRT", "the table of the title sets' attributes"},
    {"TXTDT_MGI", "the text data table"},
    {"VMGM_C_ADT",
     "the cell address table of the video manager's menu (where each cell, a stretch of the "
     "video, lies)"},
    {"VMGM_VOBU_ADMAP",
     "the VOBU address map of the video manager's menu (the first sector of every video object "
     "unit)"},
    {"VTS_PTT_SRPT", "the chapter table of the title set"},
    {"VTS_PGCIT",
     "the program chain table of the title set (a program chain lists the cells a title plays)"},
    {"VTS_PGCI_SRP", "a search pointer of the program chain table"},
    {"VTSM_PGCI_UT", "the menu table of the title set"},
    {"VTS_TMAPT", "the time map table (where a player finds a given time)"},
    {"VTSM_C_ADT",
     "the cell address table of the title set's menu (where each cell, a stretch of the video, "
     "lies)"},
    {"VTSM_VOBU_ADMAP",
     "the VOBU address map of the title set's menu (the first sector of every video object "
     "unit)"},
    {"VTS_C_ADT",
     "the cell address table of the title (where each cell, a stretch of the video, lies)"},
    {"VTS_VOBU_ADMAP",
     "the VOBU address map of the title (the first sector of every video object unit, the unit "
     "a player jumps to)"},
    {"VTS_V_ATR", "the video attributes of the title set"},
    // ISO 9660.
    {"ISO 9660 Volume Descriptor Set", "the ISO 9660 volume descriptors at the start of the image"},
    {"ISO 9660 Volume Descriptor", "an ISO 9660 volume descriptor"},
    {"ISO 9660 PVD", "the ISO 9660 primary volume descriptor"},
    {"ISO 9660 Root Directory Record", "the ISO 9660 entry of the root folder"},
    {"ISO 9660 Directory Record",
     "the ISO 9660 entry of a file (ISO 9660 is the file system computers read)"},
    {"ISO 9660 Directory", "an ISO 9660 folder"},
    {"ISO 9660 Type L Path Table", "the ISO 9660 little-endian path table (a list of the folders)"},
    {"ISO 9660 Type M Path Table", "the ISO 9660 big-endian path table (a list of the folders)"},
    // UDF.
    {"UDF VRS", "the UDF recognition sequence (the marks that say the image holds UDF)"},
    {"UDF AVDP", "the UDF anchor (the pointer to the descriptors of the volume)"},
    {"UDF main VDS", "the main sequence of UDF volume descriptors"},
    {"UDF reserve VDS", "the reserve sequence of UDF volume descriptors"},
    {"UDF VDS descriptor", "a UDF volume descriptor"},
    {"UDF PVD", "the UDF primary volume descriptor"},
    {"UDF IUVD", "the UDF implementation use descriptor"},
    {"UDF PD", "the UDF partition descriptor (where the area of the files lies)"},
    {"UDF LVD", "the UDF logical volume descriptor"},
    {"UDF USD", "the UDF unallocated space descriptor"},
    {"UDF TD", "the UDF terminating descriptor"},
    {"UDF LVID", "the UDF integrity descriptor (the record that the volume was closed complete)"},
    {"UDF FSD", "the UDF file set descriptor"},
    {"UDF FE", "a UDF file entry (the record of a file or folder)"},
    {"UDF EFE", "a UDF extended file entry (the record of a file or folder)"},
    {"UDF FID", "a UDF file identifier (a name in a folder)"},
};

// The parts of the structures above, and of a program chain ("PGC 2 ").
constexpr Row kParts[] = {
    // Of the tables of the information files.
    {"end address", "the end address"},
    {"offset", "the position of an entry"},
    {"NR_OF_SRPTS", "the number of entries"},
    {"TITLE_SET_NR", "the title set a title plays"},
    {"NR_OF_ANGLES", "the number of camera angles of a title"},
    {"TITLE_SET_SECTOR", "the first sector of a title's title set"},
    {"VTS_TTN", "the number of a title within its title set"},
    {"NR_OF_PTTS", "the number of chapters of a title"},
    {"NR_OF_VTSS", "the number of title sets"},
    {"VTS_ATTRIBUTES", "the copy of a title set's attributes (its video and audio description)"},
    {"coding mode", "the video coding"},
    {"TV system", "the television system (NTSC or PAL)"},
    {"aspect ratio", "the picture shape (aspect ratio)"},
    {"picture size", "the picture size"},
    {"NR_OF_PGCI_SRP", "the number of program chains"},
    {"PGC start", "the position of a program chain"},
    {"title offset", "the position of a title's chapters"},
    {"C_VOBU_SA", "the first sector of a cell"},
    {"C_VOBU_EA", "the last sector of a cell"},
    {"NR_OF_VOBS", "the number of VOBs (the video object sets of the video files)"},
    {"VOB_ID/CELL_ID", "the VOB and cell number of a cell"},
    {"VOBU_SA", "the first sector of a video object unit"},
    // Of a program chain.
    {"NR_OF_PROGRAMS", "the number of programs (the points chapters start at)"},
    {"program map offset", "the position of the program map (the first cell of each program)"},
    {"program map entry cell", "the first cell of a program"},
    {"PGC_PB_TM", "the playing time"},
    {"C_PBIT offset", "the position of the cell playback table"},
    {"C_POSIT offset", "the position of the cell position table"},
    {"C_PBI sectors", "the sectors of a cell"},
    {"C_POSI", "the VOB and cell number of a cell"},
    {"C_FVOBU_SA", "the first sector of a cell"},
    {"C_LVOBU_SA", "the first sector of a cell's last video object unit"},
    {"command", "a navigation command (what the player does before or after a program chain)"},
    {"command table", "the table of navigation commands"},
    {"C_LVOBU_EA", "the last sector of a cell"},
    {"C_PBTM", "the playing time of a cell"},
    // Of the ISO 9660 structures.
    {"Terminator", "the end marker"},
    {"Volume Descriptor Version", "the version"},
    {"Standard Identifier", "the identifier"},
    {"Path Table Size", "the size of the path table"},
    {"Volume Space Size", "the size of the volume"},
    {"Volume Set Size", "the number of volumes in the set"},
    {"Volume Sequence Number", "the number of the volume in its set"},
    {"Logical Block Size", "the block size"},
    {"File Flags", "the flags"},
    {"Length of Directory Record", "the length of the entry"},
    {"Length of File Identifier", "the length of the name"},
    {"Location of Extent", "where the data lies"},
    {"\".\" Location of Extent", "where the entry of the folder itself (\".\") points"},
    {"\"..\" Location of Extent", "where the entry of the parent folder (\"..\") points"},
    {"Data Length", "the length of the data"},
    {"File Identifier", "the name"},
    {"records", "the number of entries"},
    {"Location of Occurrence", "where the table lies"},
    {"Directory Identifier", "the name of a folder"},
    {"Parent Directory Number", "the parent of a folder"},
    // Of the UDF descriptors.
    {"Tag Identifier", "the kind of descriptor"},
    {"Descriptor Version", "the version"},
    {"Tag Checksum", "the checksum of the tag"},
    {"Descriptor CRC Length", "the length the CRC covers"},
    {"Descriptor CRC", "the CRC (the check that the descriptor is intact)"},
    {"Tag Location", "the sector the descriptor gives for itself"},
    {"contents", "the content"},
    {"Extent Location", "where the sequence lies"},
    {"Main Volume Descriptor Sequence Extent", "where the main sequence of descriptors lies"},
    {"Implementation Identifier", "the identifier"},
    {"Partition Contents", "the kind of contents"},
    {"Partition Length", "the length of the partition"},
    {"Domain Identifier", "the domain (the kind of UDF the volume claims)"},
    {"Domain Identifier Suffix", "the UDF revision"},
    {"Partition Maps", "the partition map"},
    {"Logical Volume Contents Use", "where the file set descriptor lies"},
    {"Integrity Sequence Extent", "where the integrity descriptor lies"},
    {"Integrity Type", "the state (open or closed)"},
    {"Minimum UDF Read Revision", "the UDF revision a reader needs"},
    {"Number of Files", "the number of files"},
    {"Number of Directories", "the number of folders"},
    {"Root Directory ICB", "where the entry of the root folder lies"},
    {"ICB", "where the entry of the named file lies"},
    {"Strategy Type", "the strategy type"},
    {"ICB Tag Flags", "the flags (how the data is described)"},
    {"Length of Allocation Descriptors", "the length of the list of where the data lies"},
    {"Allocation Descriptors", "the list of where the data lies"},
    {"long_ad Partition Reference Number", "the partition a piece of the data lies in"},
    {"Extent Type", "the kind of a piece of the data"},
    {"Extent Position", "where a piece of the data lies"},
    {"Extent Length", "the length of a piece of the data"},
    {"Logical Blocks Recorded", "the number of blocks recorded"},
    {"File Type", "the kind of entry (file or folder)"},
};

const Row* Find(std::span<const Row> rows, std::string_view name) {
  for (const Row& row : rows)
    if (row.name == name) return &row;
  return nullptr;
}

bool StartsWith(std::string_view s, std::string_view start) {
  return s.substr(0, start.size()) == start;
}

// "PGC 2 C_PBTM": the playing time of a cell in program chain 2.
std::optional<FieldWords> ProgramChainPart(std::string_view field) {
  constexpr std::string_view kPgc = "PGC ";
  if (!StartsWith(field, kPgc)) return std::nullopt;
  const size_t space = field.find(' ', kPgc.size());
  if (space == std::string_view::npos || space == kPgc.size()) return std::nullopt;
  const std::string_view number = field.substr(kPgc.size(), space - kPgc.size());
  for (char c : number)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  const Row* part = Find(kParts, field.substr(space + 1));
  if (!part) return std::nullopt;
  return FieldWords{false, std::string(part->words) + " in program chain " + std::string(number)};
}

// "P-STD video buffer", "P-STD AC-3 0 buffer": a decoder's buffer.
std::optional<FieldWords> DecoderBuffer(std::string_view field) {
  constexpr std::string_view kStart = "P-STD ", kEnd = " buffer";
  if (field.size() <= kStart.size() + kEnd.size() || !StartsWith(field, kStart) ||
      field.substr(field.size() - kEnd.size()) != kEnd)
    return std::nullopt;
  const std::string_view stream =
      field.substr(kStart.size(), field.size() - kStart.size() - kEnd.size());
  return FieldWords{false, "the buffer of the " + std::string(stream) + " decoder"};
}

// A structure and one of its parts, the longest structure first.
std::optional<FieldWords> StructurePart(std::string_view field) {
  for (size_t space = field.rfind(' '); space != std::string_view::npos && space > 0;
       space = field.rfind(' ', space - 1)) {
    const Row* structure = Find(kStructures, field.substr(0, space));
    const Row* part = structure ? Find(kParts, field.substr(space + 1)) : nullptr;
    if (part)
      return FieldWords{false, std::string(part->words) + " in " + std::string(structure->words)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<FieldWords> WordsOfField(std::string_view field) {
  if (const Row* r = Find(kEvents, field)) return FieldWords{true, std::string(r->words)};
  if (const Row* r = Find(kFields, field)) return FieldWords{false, std::string(r->words)};
  if (const Row* r = Find(kStructures, field)) return FieldWords{false, std::string(r->words)};
  if (auto w = ProgramChainPart(field)) return w;
  if (auto w = DecoderBuffer(field)) return w;
  return StructurePart(field);
}

std::string WordedFinding(const CheckFinding& f) {
  const std::optional<FieldWords> w = WordsOfField(f.field);
  const bool missing = f.found.empty() || f.found == "missing";
  std::string s = w ? w->words : f.field;
  if (!w || !w->event) {
    if (missing)
      s += " is missing";
    else if (f.severity == CheckSeverity::kError)
      s += " is wrong";
    else if (f.severity == CheckSeverity::kWarning)
      s += " is not as expected; players tolerate this";
  }
  s += " (field " + f.field;
  if (!missing) s += ": found " + f.found;
  if (!f.expected.empty()) s += (missing ? ": expected " : ", expected ") + f.expected;
  return s + ")";
}

}  // namespace plovdek
