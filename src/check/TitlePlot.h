// What the plot draws of each VOB (title) of each title set's title VOBs,
// taken from the stream checks once they are done: the data rate per second, each decoder buffer's
// fullness with its underflows and overflows, and where each chapter begins.
// Times are on the 27 MHz system clock of the title's stream.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check/IfoChecker.h"
#include "check/PlotSeries.h"
#include "check/VobFacts.h"
#include "check/VobuRecord.h"
#include "mpeg/ProgramStream.h"

namespace plovdek {

struct PlotBuffer {
  std::string label;  // "video decoder buffer"
  uint64_t size = 0;  // bytes
  CMinMaxSeries fullness{1};
  CMinMaxSeries underflows{1};  // milliseconds late
  CMinMaxSeries overflows{1};   // bytes over the size
  uint64_t underflowCount = 0;
  uint64_t overflowCount = 0;
};

struct PlotChapter {
  int title = 0;     // the disc's title (TT_SRPT), else the title in the set
  int chapter = 0;   // from 1
  int64_t time = 0;  // the first picture of the chapter's first VOBU
};

struct TitlePlot {
  int titleSet = 0;
  std::string file;   // "VTS_01_1.VOB"
  std::string vob;    // "VOB 2 (title 3)" when the title set's VOB holds several; else empty
  int64_t start = 0;  // the first pack's SCR
  int64_t end = 0;    // the last pack's end or the last decode time, the later
  CMinMaxSeries muxRate{ps::kSystemClockFrequency};  // bytes per second, all packs
  CMinMaxSeries videoRate{ps::kSystemClockFrequency};
  std::vector<PlotBuffer> buffers;  // video first
  std::vector<PlotChapter> chapters;
  int titles = 0;  // in the title set
};

// Where each chapter of each title of a title set begins: VTS_PTT_SRPT names
// a program chain and program, the program map its entry cell, the cell's
// playback information its C_FVOBU_SA. What cannot be read is left out (the
// information file checks report it).
struct ChapterStart {
  int title = 0;
  int chapter = 0;
  uint32_t sector = 0;  // in the title VOBs
};
struct TitleSetChapters {
  int titles = 0;  // in VTS_PTT_SRPT
  std::vector<ChapterStart> starts;
};
TitleSetChapters ReadChapterStarts(std::span<const uint8_t> ifo, int titleSet,
                                   const ManagerModel& manager);

// The plot of one VOB of a title set (named by vob when the set holds
// several).
TitlePlot MakeTitlePlot(int titleSet, const std::string& file, const TitleTimeline& timeline,
                        std::span<const VobuRecord> vobus, const TitleSetChapters& chapters,
                        const std::string& vob = {});

}  // namespace plovdek
