#include "check/NavigationChecker.h"

#include <algorithm>
#include <map>

#include "fileset/IfoTables.h"
#include "mpeg/ProgramStream.h"
#include "video/PackFormats.h"

namespace plovdek {

namespace {

constexpr CheckPlace kSector = CheckPlace::kSector;
constexpr CheckPlace kByte = CheckPlace::kByte;
// VOBU_SRI: the low 30 bits give the relative sector; 0x3FFFFFFF there says
// there is no VOBU at that step inside the cell (libdvdread SRI_END_OF_CELL;
// the writers set bit 31 or 30 beside it as 0x7FFFFFFF and 0xBFFFFFFF).
constexpr uint32_t kSriOffsetMask = 0x3FFFFFFF;
constexpr uint32_t kSriNone = 0x3FFFFFFF;
// DVD-Video: a VOBU presents 0.4 s to 1.0 s of video; the last VOBU of a
// cell may be shorter.
constexpr uint64_t kMaxVobuTicks = ps::kTicksPerSecond;
constexpr uint64_t kMinVobuTicks = 36000;

std::string Num(uint64_t v) {
  return std::to_string(v);
}

struct SearchEntry {
  int step;  // VOBUs ahead (> 0) or behind (< 0); 0: the next or previous VOBU with video
  bool forward;
  const char* name;
};

// libdvdread vobu_sri_t: next_video, fwda[19] (240, 120, 60, 20, 15 .. 1),
// next_vobu, prev_vobu, bwda[19] (1 .. 15, 20, 60, 120, 240), prev_video.
std::vector<SearchEntry> SearchLayout() {
  std::vector<SearchEntry> e;
  e.push_back({0, true, "FWDI Video"});
  for (int s : {240, 120, 60, 20}) e.push_back({s, true, "FWDI"});
  for (int s = 15; s >= 1; --s) e.push_back({s, true, "FWDI"});
  e.push_back({1, true, "FWDI Next"});
  e.push_back({-1, false, "BWDI Prev"});
  for (int s = 1; s <= 15; ++s) e.push_back({-s, false, "BWDI"});
  for (int s : {20, 60, 120, 240}) e.push_back({-s, false, "BWDI"});
  e.push_back({0, false, "BWDI Video"});
  return e;
}

}  // namespace

void CNavigationChecker::Run() {
  FindCells();
  for (const Cell& c : cells_)
    for (size_t k = c.first; k <= c.last; ++k) CheckVobu(k, c);
  CheckVobTimes();
  CheckCellAddresses();
  CheckCellPlayback();
  CheckVobuMap();
}

void CNavigationChecker::FindCells() {
  for (size_t k = 0; k < vobus_.size(); ++k) {
    const auto& n = vobus_[k].nav;
    if (k == 0 || n.vobIdn != vobus_[k - 1].nav.vobIdn || n.cellIdn != vobus_[k - 1].nav.cellIdn)
      cells_.push_back({k, k});
    else
      cells_.back().last = k;
  }
}

// Each of VOBU_1STREF_EA to VOBU_3RDREF_EA names the pack where its
// reference picture ends (the first I picture, then the next two I or P
// pictures). Where the VOBU has no such picture the field is 0, or repeats
// the one before (as other authoring tools write it). A VOBU without video
// is held to their order only.
void CNavigationChecker::CheckReferences(const VobuRecord& v) {
  static constexpr const char* kFields[] = {"VOBU_1STREF_EA", "VOBU_2NDREF_EA", "VOBU_3RDREF_EA"};
  static constexpr const char* kPictures[] = {"the first I picture", "the second reference picture",
                                              "the third reference picture"};
  const auto& n = v.nav;
  for (size_t r = 0; r < 3; ++r) {
    if (v.hasVideo) {
      const uint64_t ref = r < v.references ? v.referenceEnd[r] - v.lbn : 0;
      const bool repeated =
          r >= v.references && r > 0 && n.referenceEndAddress[r] == n.referenceEndAddress[r - 1];
      if (n.referenceEndAddress[r] != ref && !repeated)
        report_.Error(v.part, kSector, v.sectorInPart, kFields[r], Num(n.referenceEndAddress[r]),
                      Num(ref) + (r < v.references
                                      ? std::string(" (the pack where ") + kPictures[r] + " ends)"
                                      : std::string(" (no such picture)")));
    } else if (r > 0 && n.referenceEndAddress[r] != 0 &&
               (n.referenceEndAddress[r] < n.referenceEndAddress[r - 1] ||
                n.referenceEndAddress[r] > n.vobuEndAddress)) {
      report_.Error(v.part, kSector, v.sectorInPart, kFields[r], Num(n.referenceEndAddress[r]),
                    Num(n.referenceEndAddress[r - 1]) + " to " + Num(n.vobuEndAddress));
    }
  }
}

void CNavigationChecker::CheckVobu(size_t k, const Cell& cell) {
  const VobuRecord& v = vobus_[k];
  const auto& n = v.nav;
  if (n.lbn != v.lbn)
    report_.Error(v.part, kSector, v.sectorInPart, "NV_PCK_LBN (DSI)", Num(n.lbn), Num(v.lbn));
  if (v.pciLbn != v.lbn)
    report_.Error(v.part, kSector, v.sectorInPart, "NV_PCK_LBN (PCI)", Num(v.pciLbn), Num(v.lbn));
  const uint64_t ea = v.lastSector - v.lbn;
  if (n.vobuEndAddress != ea)
    report_.Error(v.part, kSector, v.sectorInPart, "VOBU_EA", Num(n.vobuEndAddress), Num(ea));
  CheckReferences(v);
  if (v.hasVideo) {
    if (!v.sequenceHeader)
      report_.Error(v.part, kSector, v.sectorInPart, "sequence_header", "",
                    "a sequence header in every VOBU with video");
    if (v.firstPictureType != 1)
      report_.Error(v.part, kSector, v.sectorInPart, "picture_coding_type", Num(v.firstPictureType),
                    "1 (I) for the first picture of a VOBU");
    if (!v.firstPictureHasPts)
      report_.Error(v.part, kSector, v.sectorInPart, "PTS", "",
                    "a PTS on the first picture of the VOBU");
  }
  CheckTimes(k, cell);
  CheckSequenceEnd(v);
  CheckSearch(k, cell);
}

// VOBU_SE_E_PTM: the end of the last picture shown before the
// sequence_end_code in the VOBU, 0 in a VOBU without one.
void CNavigationChecker::CheckSequenceEnd(const VobuRecord& v) {
  const uint32_t said = v.nav.sequenceEndPtm;
  if (!v.sequenceEnd) {
    if (said != 0)
      report_.Error(v.part, kSector, v.sectorInPart, "VOBU_SE_E_PTM", Num(said),
                    "0 (no sequence_end_code in the VOBU)");
    return;
  }
  const auto end = static_cast<uint32_t>(v.sequenceEndPts);
  if (v.sequenceEndPts != 0 && said != end)
    report_.Error(v.part, kSector, v.sectorInPart, "VOBU_SE_E_PTM", Num(said),
                  Num(end) + " (the end of the last picture before its sequence_end_code)");
}

void CNavigationChecker::CheckTimes(size_t k, const Cell& cell) {
  const VobuRecord& v = vobus_[k];
  const auto& n = v.nav;
  if (!v.hasVideo || v.endPts == 0) return;
  if (n.vobuStartPtm != static_cast<uint32_t>(v.firstPts))
    report_.Error(v.part, kSector, v.sectorInPart, "VOBU_S_PTM", Num(n.vobuStartPtm),
                  Num(static_cast<uint32_t>(v.firstPts)) + " (its first picture shown)");
  if (n.vobuEndPtm != static_cast<uint32_t>(v.endPts))
    report_.Error(v.part, kSector, v.sectorInPart, "VOBU_E_PTM", Num(n.vobuEndPtm),
                  Num(static_cast<uint32_t>(v.endPts)) + " (the end of its last picture shown)");
  const uint64_t duration = v.endPts - v.firstPts;
  if (duration > kMaxVobuTicks)
    report_.Error(v.part, kSector, v.sectorInPart, "VOBU duration", Ticks(duration),
                  "at most 1.0 s");
  else if (duration < kMinVobuTicks && k != cell.last)
    report_.Warning(v.part, kSector, v.sectorInPart, "VOBU duration", Ticks(duration),
                    "at least 0.4 s (but in a cell's last VOBU)");
  const VobuRecord& first = vobus_[cell.first];
  if (framePeriod_ == 0 || first.firstPts > v.firstPts) return;
  const uint64_t pictures = (v.firstPts - first.firstPts + framePeriod_ / 2) / framePeriod_;
  const uint64_t said = vob::CellElapsedPictures(n.cellElapsedTime);
  if (said != pictures)
    report_.Error(v.part, kSector, v.sectorInPart, "C_ELTM (DSI)", Num(said) + " pictures",
                  Num(pictures) + " pictures since the cell's first VOBU_S_PTM");
  if (v.pciCellElapsed != n.cellElapsedTime)
    report_.Error(v.part, kSector, v.sectorInPart, "C_ELTM (PCI)", Hex(v.pciCellElapsed),
                  Hex(n.cellElapsedTime) + " (C_ELTM of the DSI)");
}

void CNavigationChecker::CheckSearch(size_t k, const Cell& cell) {
  static const std::vector<SearchEntry> kLayout = SearchLayout();
  const VobuRecord& v = vobus_[k];
  auto target = [&](const SearchEntry& e) -> long {
    if (e.step != 0) {
      const long t = static_cast<long>(k) + e.step;
      return t >= static_cast<long>(cell.first) && t <= static_cast<long>(cell.last) ? t : -1;
    }
    for (long t = static_cast<long>(k) + (e.forward ? 1 : -1);
         t >= static_cast<long>(cell.first) && t <= static_cast<long>(cell.last);
         t += e.forward ? 1 : -1)
      if (vobus_[static_cast<size_t>(t)].hasVideo) return t;
    return -1;
  };
  int wrong = 0;
  std::string firstText;
  for (size_t i = 0; i < kLayout.size(); ++i) {
    const SearchEntry& e = kLayout[i];
    const uint32_t value = v.nav.search[i];
    const uint32_t offset = value & kSriOffsetMask;
    const long t = target(e);
    const uint32_t expected =
        t < 0 ? kSriNone
              : static_cast<uint32_t>(e.forward ? vobus_[t].lbn - v.lbn : v.lbn - vobus_[t].lbn);
    if (offset == expected) continue;
    if (++wrong > 1) continue;
    std::string what = e.name;
    if (e.step != 0) {
      what += ' ';
      what += Num(static_cast<uint64_t>(std::abs(e.step)));
    }
    std::string found = offset == kSriNone ? "no VOBU" : Num(offset) + " sectors";
    // Name the VOBU the entry points at, when it points at one.
    const uint64_t at = e.forward ? v.lbn + offset : v.lbn - std::min<uint64_t>(offset, v.lbn);
    for (size_t q = cell.first; q <= cell.last && offset != kSriNone; ++q)
      if (vobus_[q].lbn == at) {
        const long d = static_cast<long>(q) - static_cast<long>(k);
        found += " (" + Num(static_cast<uint64_t>(std::abs(d))) + " VOBUs " +
                 (d >= 0 ? "ahead" : "behind") + ")";
      }
    firstText = what + " (entry " + Num(i) + ") is " + Hex(value) + ": " + found + ", expected " +
                (t < 0 ? std::string("no VOBU (0x3FFFFFFF)") : Num(expected) + " sectors");
  }
  if (wrong > 0)
    report_.Error(v.part, kSector, v.sectorInPart, "VOBU_SRI", firstText, "",
                  "VOBU_SRI " + firstText +
                      (wrong > 1 ? "; " + Num(wrong - 1) + " more entries of this VOBU are wrong"
                                 : std::string()));
}

void CNavigationChecker::CheckVobTimes() {
  struct Span {
    uint64_t first = UINT64_MAX, end = 0;
  };
  std::map<uint16_t, Span> vobs;
  for (const VobuRecord& v : vobus_) {
    if (!v.hasVideo || v.endPts == 0) continue;
    Span& s = vobs[v.nav.vobIdn];
    s.first = std::min(s.first, v.firstPts);
    s.end = std::max(s.end, v.endPts);
  }
  for (const VobuRecord& v : vobus_) {
    auto it = vobs.find(v.nav.vobIdn);
    if (it == vobs.end()) continue;
    if (v.nav.vobVideoStartPtm != static_cast<uint32_t>(it->second.first))
      report_.Error(v.part, kSector, v.sectorInPart, "VOB_V_S_PTM", Num(v.nav.vobVideoStartPtm),
                    Num(static_cast<uint32_t>(it->second.first)) + " (the VOB's first picture)");
    if (v.nav.vobVideoEndPtm != static_cast<uint32_t>(it->second.end))
      report_.Error(v.part, kSector, v.sectorInPart, "VOB_V_E_PTM", Num(v.nav.vobVideoEndPtm),
                    Num(static_cast<uint32_t>(it->second.end)) + " (the end of the VOB's video)");
  }
}

void CNavigationChecker::CheckCellAddresses() {
  const auto& table = model_.cellAddresses;
  const std::string& file = model_.ifoName;
  if (table.size() != cells_.size())
    report_.Error(file, CheckPlace::kNone, 0, model_.cellTable, Num(table.size()) + " cells",
                  Num(cells_.size()) + " (cells the navigation packs name)");
  for (size_t i = 0; i < std::min(table.size(), cells_.size()); ++i) {
    const CheckAddressEntry& a = table[i];
    const VobuRecord& first = vobus_[cells_[i].first];
    const VobuRecord& last = vobus_[cells_[i].last];
    if (a.vobId != first.nav.vobIdn || a.cellId != first.nav.cellIdn)
      report_.Error(file, kByte, a.ifoOffset, model_.cellTable + " VOB_ID/CELL_ID",
                    Num(a.vobId) + "/" + Num(a.cellId),
                    Num(first.nav.vobIdn) + "/" + Num(first.nav.cellIdn) +
                        " (VOBU_VOB_IDN/VOBU_C_IDN of the navigation packs)");
    if (a.start != first.lbn)
      report_.Error(file, kByte, a.ifoOffset + (ifo::cadt::START_SECTOR - ifo::cadt::VOB_ID),
                    model_.cellTable + " C_VOBU_SA", Num(a.start),
                    Num(first.lbn) + " (the cell's first navigation pack)");
    if (a.last != last.lastSector)
      report_.Error(file, kByte, a.ifoOffset + (ifo::cadt::LAST_SECTOR - ifo::cadt::VOB_ID),
                    model_.cellTable + " C_VOBU_EA", Num(a.last),
                    Num(last.lastSector) + " (the cell's last sector)");
  }
}

void CNavigationChecker::CheckCellPlayback() {
  const std::string& file = model_.ifoName;
  for (const CheckCell& c : model_.cells) {
    auto it = std::find_if(cells_.begin(), cells_.end(), [&](const Cell& x) {
      return vobus_[x.first].nav.vobIdn == c.vobId && vobus_[x.first].nav.cellIdn == c.cellId;
    });
    const std::string pgc = "PGC " + Num(c.pgc) + " ";
    if (it == cells_.end()) {
      report_.Error(file, kByte, c.ifoOffset, pgc + "C_POSI",
                    "VOB " + Num(c.vobId) + " cell " + Num(c.cellId),
                    "a cell the navigation packs name");
      continue;
    }
    const VobuRecord& first = vobus_[it->first];
    const VobuRecord& last = vobus_[it->last];
    if (c.lastVobuStart != last.lbn)
      report_.Error(file, kByte, c.ifoOffset + ifo::pgc::LAST_VOBU_START_SECTOR, pgc + "C_LVOBU_SA",
                    Num(c.lastVobuStart), Num(last.lbn) + " (the cell's last navigation pack)");
    if (c.firstSector != first.lbn)
      report_.Error(file, kByte, c.ifoOffset + ifo::pgc::FIRST_SECTOR, pgc + "C_FVOBU_SA",
                    Num(c.firstSector), Num(first.lbn) + " (the cell's first navigation pack)");
    if (c.lastSector != last.lastSector)
      report_.Error(file, kByte, c.ifoOffset + ifo::pgc::LAST_SECTOR, pgc + "C_LVOBU_EA",
                    Num(c.lastSector), Num(last.lastSector) + " (the cell's last sector)");
    if (framePeriod_ && last.endPts > first.firstPts && first.firstPts != UINT64_MAX) {
      const uint64_t pictures = (last.endPts - first.firstPts + framePeriod_ / 2) / framePeriod_;
      if (pictures != c.playbackPictures)
        report_.Error(file, kByte, c.ifoOffset + ifo::pgc::CELL_PLAYBACK_TIME, pgc + "C_PBTM",
                      Num(c.playbackPictures) + " pictures",
                      Num(pictures) + " pictures (the cell's presentation time)");
    }
  }
}

void CNavigationChecker::CheckVobuMap() {
  const auto& map = model_.vobuStarts;
  const std::string& file = model_.ifoName;
  size_t wrong = 0;
  for (size_t k = 0; k < std::min(map.size(), vobus_.size()); ++k) {
    if (map[k] == vobus_[k].lbn) continue;
    if (++wrong == 1)
      report_.Error(file, kByte, model_.vobuMapOffset + 4 * k, model_.vobuMap + " VOBU_SA",
                    Num(map[k]), Num(vobus_[k].lbn) + " (navigation pack " + Num(k) + ")");
  }
  if (map.size() != vobus_.size())
    report_.Error(file, CheckPlace::kNone, 0, model_.vobuMap, Num(map.size()) + " entries",
                  Num(vobus_.size()) + " (navigation packs in the title VOBs)");
  if (wrong > 1)
    report_.Error(file, CheckPlace::kNone, 0, model_.vobuMap + " VOBU_SA",
                  Num(wrong) + " entries differ", "each the sector of a navigation pack");
}

}  // namespace plovdek
