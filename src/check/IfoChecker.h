// The information files: VIDEO_TS.IFO and each VTS_xx_0.IFO against its
// backup, the table pointers inside the file, and the tables themselves
// (TT_SRPT, VTS_ATRT, VTS_PTT_SRPT, VTS_PGCIT with its program chains, cell
// playback and cell position tables, VTS_C_ADT, VTS_VOBU_ADMAP) consistent
// with each other and with the sizes of the files beside them. The stream
// checks later hold the VOB parts against the model this reader fills.
//
// Offsets are the writer's named field offsets (fileset/IfoTables.h); counts
// and offsets are read from the tables, so discs with several title sets,
// program chains, cells and menus are read as well as ours.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check/CheckModel.h"
#include "check/CheckReporter.h"

namespace plovdek {

// The files of one title set (or of the manager) as the disc holds them.
struct IfoSetSizes {
  uint64_t ifoBytes = 0;
  uint64_t menuVobBytes = 0;   // VIDEO_TS.VOB or VTS_xx_0.VOB, 0 when absent
  uint64_t titleVobBytes = 0;  // VTS_xx_1.VOB to VTS_xx_9.VOB together
  uint64_t bupBytes = 0;
  uint32_t discSector = 0;  // sector of the IFO counted from VIDEO_TS.IFO
  // True for an image, whose sectors are fixed. In a folder the layout is
  // not: a mastering tool may leave gaps between the sets (genisoimage
  // -dvd-video pads to the sectors the information files name), so there the
  // manager's VMG_LAST_SECTOR may exceed its files and TT_SRPT is held to
  // the sectors the information files themselves add up to.
  bool fixedLayout = false;
  uint64_t discSectors = 0;  // with a fixed layout: from the IFO's sector to the BUP's last
};

// One title of TT_SRPT.
struct CheckTitle {
  uint16_t chapters = 0;
  uint8_t titleSet = 0;
  uint8_t titleInSet = 0;
  uint32_t titleSetSector = 0;
  uint64_t ifoOffset = 0;
};

struct ManagerModel {
  bool readable = false;
  bool firstPlay = false;  // FP_PGC names a program chain
  std::vector<CheckCommand> firstPlayCommands;
  uint16_t titleSets = 0;
  std::vector<CheckTitle> titles;
  std::vector<std::vector<uint8_t>> titleSetAttributes;  // VTS_ATRT, 768 bytes each
};

class CIfoChecker {
 public:
  explicit CIfoChecker(CCheckReporter& reporter) : report_(reporter) {}

  // Compares an information file with its backup byte for byte.
  void CompareBackup(const std::string& name, std::span<const uint8_t> ifo,
                     std::span<const uint8_t> bup);
  ManagerModel CheckManager(std::span<const uint8_t> ifo, const IfoSetSizes& sizes);
  TitleSetModel CheckTitleSet(int number, std::span<const uint8_t> ifo, const IfoSetSizes& sizes);
  // The menu VOB of the manager (number 0) or of a title set: its
  // attributes, cell address table and VOBU address map. The menus' program
  // chains are not read.
  TitleSetModel ReadMenu(int number, std::span<const uint8_t> ifo, uint64_t menuVobBytes);
  // TT_SRPT and VTS_ATRT against the title sets' own tables.
  void CheckManagerAgainstTitleSet(const ManagerModel& manager, const TitleSetModel& set,
                                   std::span<const uint8_t> setIfo, const IfoSetSizes& sizes);

 private:
  struct Table {
    size_t start = 0;  // byte offset in the file
    size_t end = 0;    // one past its last byte
  };
  bool CheckIdentifier(std::span<const uint8_t> ifo, const char* identifier);
  void CheckLastSectors(std::span<const uint8_t> ifo, size_t lastSectorField,
                        size_t infoLastSectorField, const IfoSetSizes& sizes);
  // The table whose start sector is at pointerField; false (and reported)
  // when it is missing or does not fit in the file.
  bool FindTable(std::span<const uint8_t> ifo, size_t pointerField, const char* name, bool required,
                 size_t lastByteAt, Table& table);
  void CheckPointers(std::span<const uint8_t> ifo, std::span<const size_t> fields,
                     std::span<const char* const> names);
  void ReadTitleSearch(std::span<const uint8_t> ifo, ManagerModel& m);
  void ReadTitleSetAttributes(std::span<const uint8_t> ifo, ManagerModel& m);
  void ReadPartOfTitle(std::span<const uint8_t> ifo, TitleSetModel& m,
                       const std::vector<uint8_t>& programsPerPgc);
  std::vector<uint8_t> ReadProgramChains(std::span<const uint8_t> ifo, TitleSetModel& m);
  void ReadProgramChain(std::span<const uint8_t> ifo, size_t at, size_t tableEnd,
                        uint16_t pgcNumber, TitleSetModel& m, uint8_t& programs);
  // Returns the sum of the cells' playback times, in pictures.
  uint64_t ReadCells(std::span<const uint8_t> ifo, size_t pgc, size_t tableEnd, uint8_t cellCount,
                     uint16_t pgcNumber, TitleSetModel& m);
  void ReadCellAddresses(std::span<const uint8_t> ifo, size_t pointer, TitleSetModel& m,
                         uint64_t titleSectors);
  void ReadVobuMap(std::span<const uint8_t> ifo, size_t pointer, TitleSetModel& m,
                   uint64_t titleSectors);
  void CheckCellsAgainstAddresses(TitleSetModel& m);
  // The commands of the command table of the program chain at `at` (tableEnd
  // the end of the table that holds it) that decode; reports a command table
  // that does not fit and bytes of no command group. Commands of the command
  // set that the model does not know are passed over.
  void ReadCommands(std::span<const uint8_t> ifo, size_t at, size_t tableEnd, uint16_t pgc,
                    uint8_t cells, std::vector<CheckCommand>& commands);
  // First play's jumps name titles of TT_SRPT.
  void CheckFirstPlayCommands(const ManagerModel& m);
  // The title program chains' links and jumps name cells of their chain and
  // titles of their title set.
  void CheckTitleSetCommands(const TitleSetModel& m);
  // A title's call of first play reaches first play, and the title it names
  // in the register first play dispatches on is one of TT_SRPT, reached there.
  void CheckCommandsAgainstManager(const ManagerModel& manager, const TitleSetModel& set);
  // The video attribute at videoAt, then the audio stream count and attributes.
  void ReadAttributes(std::span<const uint8_t> ifo, size_t videoAt, TitleSetModel& m);

  CCheckReporter& report_;
  std::string file_;
};

}  // namespace plovdek
