#include "check/TitlePlot.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "fileset/IfoTables.h"
#include "platform/ByteWriter.h"

namespace plovdek {

namespace {

constexpr int64_t kSecond = ps::kSystemClockFrequency;
constexpr int64_t kPtsUnit = ps::kSystemClockFrequency / ps::kTicksPerSecond;
// One pack at the mux rate.
constexpr int64_t kPackTime =
    int64_t{ps::kPackTicksNumerator} * kPtsUnit / int64_t{ps::kPackTicksDenominator};
// A last second shorter than this is left out of the rates: a few packs
// over a sliver of time say little about a rate.
constexpr int64_t kShortestSecond = kSecond / 10;

// The disc's number of title `titleInSet` of the set, or titleInSet when
// TT_SRPT does not name it.
int DiscTitle(const ManagerModel& manager, int titleSet, int titleInSet) {
  for (size_t i = 0; i < manager.titles.size(); ++i)
    if (manager.titles[i].titleSet == titleSet && manager.titles[i].titleInSet == titleInSet)
      return static_cast<int>(i + 1);
  return titleInSet;
}

// C_FVOBU_SA of the entry cell of program pgn of program chain pgcn.
uint32_t ProgramStart(const ByteReader& r, size_t pgcit, uint16_t pgcn, uint16_t pgn) {
  using namespace ifo::pgc;
  constexpr size_t kSearchPointerSize = ifo::pgcit::SIZE - ifo::pgcit::PGC_CATEGORY;
  if (pgcn == 0 || pgcn > r.Be16(pgcit + ifo::pgcit::NR_OF_PGCI_SRP))
    throw std::out_of_range("no such program chain");
  const size_t pgc =
      pgcit + r.Be32(pgcit + ifo::pgcit::PGC_START_BYTE + (pgcn - 1u) * kSearchPointerSize);
  if (pgn == 0 || pgn > r.U8(pgc + NR_OF_PROGRAMS)) throw std::out_of_range("no such program");
  const uint8_t cell = r.U8(pgc + r.Be16(pgc + PROGRAM_MAP_OFFSET) + pgn - 1u);
  if (cell == 0 || cell > r.U8(pgc + NR_OF_CELLS)) throw std::out_of_range("no such cell");
  return r.Be32(pgc + r.Be16(pgc + CELL_PLAYBACK_OFFSET) + (cell - 1u) * CELL_PLAYBACK_SIZE +
                FIRST_SECTOR);
}

// The time the VOBU at sector is first shown, or -1 when no VOBU starts there.
int64_t VobuTime(std::span<const VobuRecord> vobus, uint32_t sector) {
  const auto v = std::lower_bound(vobus.begin(), vobus.end(), sector,
                                  [](const VobuRecord& r, uint64_t s) { return r.lbn < s; });
  if (v == vobus.end() || v->lbn != sector) return -1;
  const uint64_t pts =
      v->firstPts != std::numeric_limits<uint64_t>::max() ? v->firstPts : v->nav.vobuStartPtm;
  return static_cast<int64_t>(pts) * kPtsUnit;
}

// Bytes per second of the seconds counted from start, the last one scaled
// to the part of it the title lasts.
void AddRates(CMinMaxSeries& series, const std::vector<uint64_t>& perSecond, int64_t start,
              int64_t end) {
  for (size_t s = 0; s < perSecond.size(); ++s) {
    const int64_t from = start + static_cast<int64_t>(s) * kSecond;
    const int64_t length = std::min(kSecond, end - from);
    if (length < kShortestSecond) break;
    series.Add(from, static_cast<double>(perSecond[s]) * kSecond / static_cast<double>(length));
  }
}

std::string BufferLabel(size_t index, const std::string& name) {
  if (index == 0) return "video decoder buffer";
  const size_t space = name.rfind(' ');
  if (space == std::string::npos) return "audio decoder buffer, " + name;
  return "audio decoder buffer, " + name.substr(0, space) + " stream " + name.substr(space + 1);
}

}  // namespace

TitleSetChapters ReadChapterStarts(std::span<const uint8_t> ifo, int titleSet,
                                   const ManagerModel& manager) {
  using namespace ifo::ptt;
  TitleSetChapters chapters;
  const ByteReader r(ifo);
  try {
    const size_t ptt = size_t{r.Be32(ifo::vtsi::VTS_PTT_SRPT)} * ps::kPackSize;
    const size_t pgcit = size_t{r.Be32(ifo::vtsi::VTS_PGCIT)} * ps::kPackSize;
    const uint16_t titles = r.Be16(ptt + NR_OF_SRPTS);
    const size_t tableEnd = ptt + r.Be32(ptt + LAST_BYTE) + 1;
    chapters.titles = titles;
    for (uint16_t t = 0; t < titles; ++t) {
      const size_t from = ptt + r.Be32(ptt + TTU_OFFSET + 4u * t);
      const size_t to = t + 1 < titles ? ptt + r.Be32(ptt + TTU_OFFSET + 4u * (t + 1)) : tableEnd;
      int chapter = 0;
      for (size_t e = from; e + PTT_SIZE <= to; e += PTT_SIZE) {
        const uint32_t sector = ProgramStart(r, pgcit, r.Be16(e), r.Be16(e + (PGN - PGCN)));
        chapters.starts.push_back({DiscTitle(manager, titleSet, t + 1), ++chapter, sector});
      }
    }
  } catch (const std::out_of_range&) {
    // What was read up to the fault is drawn; the checks name the fault.
  }
  return chapters;
}

TitlePlot MakeTitlePlot(int titleSet, const std::string& file, const TitleTimeline& timeline,
                        std::span<const VobuRecord> vobus, const TitleSetChapters& chapters,
                        const std::string& vob) {
  TitlePlot plot;
  plot.titleSet = titleSet;
  plot.file = file;
  plot.vob = vob;
  plot.titles = chapters.titles;
  plot.start = timeline.firstScr27;
  plot.end = timeline.lastScr27 + kPackTime;  // and later, the buffers' last removals
  for (size_t i = 0; i < timeline.buffers.size(); ++i) {
    const CBufferModel* b = timeline.buffers[i];
    if (b->fullness().empty()) continue;
    PlotBuffer p;
    p.label = BufferLabel(i, b->name());
    p.size = b->size();
    p.fullness = b->fullness();
    p.underflows = b->underflowMarks();
    p.overflows = b->overflowMarks();
    p.underflowCount = b->underflows();
    p.overflowCount = b->overflows();
    plot.end = std::max(plot.end, p.fullness.latest());
    plot.buffers.push_back(std::move(p));
  }
  const int64_t packsEnd = timeline.lastScr27 + kPackTime;
  AddRates(plot.muxRate, timeline.muxBytesPerSecond, plot.start, packsEnd);
  AddRates(plot.videoRate, timeline.videoBytesPerSecond, plot.start, packsEnd);
  for (const ChapterStart& c : chapters.starts) {
    const int64_t time = VobuTime(vobus, c.sector);
    if (time >= 0) plot.chapters.push_back({c.title, c.chapter, time});
  }
  return plot;
}

}  // namespace plovdek
