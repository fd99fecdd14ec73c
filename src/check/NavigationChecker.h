// The navigation packs against the VOBUs as they really are, once the whole
// title has been read: VOBU_EA, VOBU_1STREF_EA, VOBU_S_PTM and VOBU_E_PTM,
// the VOBU durations, C_ELTM, VOB_V_S_PTM and VOB_V_E_PTM, the VOBU_SRI
// search entries forward and backward; then the cells the navigation packs
// name against VTS_C_ADT and the cell playback table, and the navigation
// packs against VTS_VOBU_ADMAP.
#pragma once

#include <cstdint>
#include <vector>

#include "check/CheckModel.h"
#include "check/CheckReporter.h"
#include "check/VobuRecord.h"

namespace plovdek {

class CNavigationChecker {
 public:
  CNavigationChecker(CCheckReporter& reporter, const TitleSetModel& model,
                     const std::vector<VobuRecord>& vobus, uint32_t framePeriod)
      : report_(reporter), model_(model), vobus_(vobus), framePeriod_(framePeriod) {}

  void Run();

 private:
  struct Cell {
    size_t first, last;  // VOBU indexes
  };
  void FindCells();
  void CheckVobu(size_t k, const Cell& cell);
  void CheckReferences(const VobuRecord& v);
  void CheckTimes(size_t k, const Cell& cell);
  void CheckSequenceEnd(const VobuRecord& v);
  void CheckSearch(size_t k, const Cell& cell);
  void CheckVobTimes();
  void CheckCellAddresses();
  void CheckCellPlayback();
  void CheckVobuMap();

  CCheckReporter& report_;
  const TitleSetModel& model_;
  const std::vector<VobuRecord>& vobus_;
  uint32_t framePeriod_;
  std::vector<Cell> cells_;
};

}  // namespace plovdek
