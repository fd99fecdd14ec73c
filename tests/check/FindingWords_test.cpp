// The plain words of the verifier's fields: every field the check room
// names has them, whole or composed of a structure and its part.
#include "check/FindingWords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "check/CheckSupport.h"

namespace plovdek {
namespace {

// The fields the check room builds from parts, one of each form, and the
// fields it names through a variable; the plain literals are read from the
// sources below.
const char* const kBuiltFields[] = {
    // Of the disc and the front end.
    "path", "file", "VIDEO_TS", "VIDEO_TS.IFO", "memory", "check", "P-STD video buffer",
    "P-STD AC-3 0 buffer", "P-STD linear PCM 1 buffer", "presentation times", "mux rate",
    "video rate",
    // Of the information files.
    "VMGI_LAST_SECTOR", "VTSI_LAST_SECTOR", "VMG_LAST_SECTOR", "VTS_LAST_SECTOR", "TT_SRPT",
    "VMGM_PGCI_UT", "PTL_MAIT", "VTS_ATRT", "TXTDT_MGI", "VMGM_C_ADT", "VMGM_VOBU_ADMAP",
    "VTS_PTT_SRPT", "VTS_PGCIT", "VTSM_PGCI_UT", "VTS_TMAPT", "VTSM_C_ADT", "VTSM_VOBU_ADMAP",
    "VTS_C_ADT", "VTS_VOBU_ADMAP", "TT_SRPT end address", "VTS_PGCIT end address",
    "VTS_C_ADT end address", "VMGM_VOBU_ADMAP end address", "VTS_C_ADT C_VOBU_SA",
    "VTSM_C_ADT C_VOBU_EA", "VMGM_C_ADT NR_OF_VOBS", "VTS_C_ADT VOB_ID/CELL_ID",
    "VTS_VOBU_ADMAP VOBU_SA", "VTSM_VOBU_ADMAP VOBU_SA", "PGC 1 NR_OF_PROGRAMS",
    "PGC 1 program map offset", "PGC 1 program map entry cell", "PGC 1 PGC_PB_TM",
    "PGC 1 C_PBIT offset", "PGC 1 C_POSIT offset", "PGC 1 C_PBI sectors", "PGC 12 C_POSI",
    "PGC 1 C_FVOBU_SA", "PGC 1 C_LVOBU_SA", "PGC 1 C_LVOBU_EA", "PGC 99 C_PBTM", "PGC 1 command",
    "PGC 2 command table", "FP_PGC command", "FP_PGC command table",
    // Of the navigation packs.
    "VOBU_1STREF_EA", "VOBU_2NDREF_EA", "VOBU_3RDREF_EA",
    // Of ISO 9660.
    "ISO 9660 Volume Descriptor Set Terminator",
    "ISO 9660 Volume Descriptor Volume Descriptor "
    "Version",
    "ISO 9660 PVD Standard Identifier", "ISO 9660 PVD Path Table Size",
    "ISO 9660 PVD Volume Space Size", "ISO 9660 PVD Volume Set Size",
    "ISO 9660 PVD Volume Sequence Number", "ISO 9660 PVD Logical Block Size",
    "ISO 9660 Root Directory Record File Flags",
    "ISO 9660 Directory Record Length of Directory "
    "Record",
    "ISO 9660 Directory Record Length of File Identifier",
    "ISO 9660 Directory Record Location of Extent", "ISO 9660 Directory Record Data Length",
    "ISO 9660 Directory Record Volume Sequence Number", "ISO 9660 Directory Record File Identifier",
    "ISO 9660 Directory Record \".\" Location of Extent",
    "ISO 9660 Directory Record \"..\" Location of Extent", "ISO 9660 Directory records",
    "ISO 9660 Type L Path Table Location of Occurrence",
    "ISO 9660 Type M Path Table Directory Identifier",
    "ISO 9660 Type M Path Table Location of Extent",
    "ISO 9660 Type L Path Table Parent Directory Number", "ISO 9660 Type L Path Table records",
    // Of UDF: each descriptor's tag, the sequences, and the descriptors' own fields.
    "UDF AVDP Tag Identifier", "UDF AVDP Descriptor Version", "UDF PVD Tag Checksum",
    "UDF IUVD Descriptor CRC Length", "UDF PD Descriptor CRC", "UDF LVD Tag Location",
    "UDF USD Tag Identifier", "UDF TD Tag Identifier", "UDF VDS descriptor Tag Identifier",
    "UDF LVID Tag Identifier", "UDF FSD Tag Checksum", "UDF FE Tag Location",
    "UDF EFE Descriptor CRC", "UDF FID Tag Identifier", "UDF main VDS Extent Location",
    "UDF reserve VDS Extent Location", "UDF main VDS Tag Identifier",
    "UDF reserve VDS Tag Identifier", "UDF PVD contents", "UDF LVD contents"};

// The sources of the check room, for the fields they name as plain literals.
std::vector<std::string> CheckRoomSources() {
  const std::filesystem::path room =
      std::filesystem::path(PLOVDEK_TEST_DATA).parent_path().parent_path() / "src" / "check";
  std::vector<std::string> sources;
  for (const auto& e : std::filesystem::directory_iterator(room)) {
    if (e.path().extension() != ".cpp") continue;
    std::ifstream in(e.path());
    std::stringstream text;
    text << in.rdbuf();
    sources.push_back(text.str());
  }
  return sources;
}

// The arguments of the call whose '(' is at `open`, split at the commas
// outside brackets and strings.
std::vector<std::string> Arguments(const std::string& s, size_t open) {
  std::vector<std::string> args(1);
  int depth = 0;
  for (size_t i = open + 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      const size_t end = s.find('"', i + 1);
      args.back() += s.substr(i, end - i + 1);
      i = end;
      continue;
    }
    if (c == ')' && depth == 0) break;
    if (c == '(' || c == '{') ++depth;
    if (c == ')' || c == '}') --depth;
    if (c == ',' && depth == 0)
      args.emplace_back();
    else
      args.back() += c;
  }
  return args;
}

// The field a reporting call names, when it is a literal: the fourth
// argument of CCheckReporter::Error and Warning (six or seven arguments), the
// fifth of Report, the second of Info and of CImageReport::Error and Warning,
// the fourth of CImageReport::Add; both choices of a ?: between literals.
std::vector<std::string> LiteralFields(const std::string& method,
                                       const std::vector<std::string>& args) {
  size_t at = 1;
  if (method == "Report" || method == "Add")
    at = method == "Report" ? 4 : 3;
  else if ((method == "Error" || method == "Warning") && args.size() >= 6)
    at = 3;
  if (at >= args.size()) return {};
  static const std::regex literal(R"re(^\s*"([^"]*)"\s*$)re");
  static const std::regex choice(R"re(^[^"]*\?\s*"([^"]*)"\s*:\s*"([^"]*)"\s*$)re");
  std::smatch m;
  const std::string arg = std::regex_replace(args[at], std::regex(R"(\s+)"), " ");
  if (std::regex_match(arg, m, literal)) return {m[1]};
  if (std::regex_match(arg, m, choice)) return {m[1], m[2]};
  return {};
}

TEST(FindingWords, EveryFieldTheCheckRoomNamesHasWords) {
  for (const char* field : kBuiltFields) test::ExpectFieldHasWords(field);
  static const std::regex call(R"(\breport_?\.(Error|Warning|Info|Report|Add)\()");
  size_t literals = 0;
  for (const std::string& source : CheckRoomSources()) {
    for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) {
      const size_t open = static_cast<size_t>(it->position() + it->length() - 1);
      for (const std::string& field : LiteralFields((*it)[1], Arguments(source, open))) {
        test::ExpectFieldHasWords(field);
        ++literals;
      }
    }
  }
  EXPECT_GT(literals, 100u) << "the reporting calls were not found in the sources";
}

TEST(FindingWords, ComposedFieldsSayThePartAndItsStructure) {
  const struct {
    const char* field;
    std::optional<std::string> words;
  } cases[] = {
      {"VOBU_EA",
       "the last sector a navigation pack gives for its video object unit (VOBU, the unit a "
       "player jumps to)"},
      {"VTS_C_ADT C_VOBU_SA",
       "the first sector of a cell in the cell address table of the title (where each cell, a "
       "stretch of the video, lies)"},
      {"PGC 12 C_PBTM", "the playing time of a cell in program chain 12"},
      {"UDF main VDS Tag Identifier",
       "the kind of descriptor in the main sequence of UDF volume descriptors"},
      // The longest structure that names one: a record, not a folder.
      {"ISO 9660 Directory Record Location of Extent",
       "where the data lies in the ISO 9660 entry of a file (ISO 9660 is the file system "
       "computers read)"},
      {"ISO 9660 Directory records", "the number of entries in an ISO 9660 folder"},
      {"P-STD AC-3 0 buffer", "the buffer of the AC-3 0 decoder"},
      {"TT_SRPT", "the title table (the list of the disc's titles)"},
      // Nothing is made up for what the tables do not hold.
      {"PGC x C_PBTM", std::nullopt},
      {"PGC 1 no such part", std::nullopt},
      {"VTS_C_ADT no such part", std::nullopt},
      {"P-STD buffer", std::nullopt},
      {"C_PBTM", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const std::optional<FieldWords> w = WordsOfField(c.field);
    ASSERT_EQ(w.has_value(), c.words.has_value());
    if (w) {
      EXPECT_EQ(w->words, *c.words);
    }
  }
  EXPECT_TRUE(WordsOfField("P-STD underflow")->event);
  EXPECT_FALSE(WordsOfField("VTS_C_ADT C_VOBU_SA")->event);
}

}  // namespace
}  // namespace plovdek
