// What the stream checks keep of each VOB of a title set's stream once it
// has been read: its decoder buffers' worst figures, its presentation span,
// its audio streams and its rates per second, for the report, the audio
// stream declarations and the plot. A title set's VOB holds one VOB (VOB_IDN)
// per title, each with its own system clock and time stamps.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "check/BufferModel.h"

namespace plovdek {

// What the plot and the rates read of one VOB.
struct TitleTimeline {
  std::vector<uint64_t> muxBytesPerSecond;
  std::vector<uint64_t> videoBytesPerSecond;
  std::vector<const CBufferModel*> buffers;  // video first
  int64_t firstScr27 = 0, lastScr27 = 0;     // of the first and the last pack
};

// A decoder buffer's worst case, as CBufferModel gives it.
struct BufferFacts {
  std::string name;
  uint64_t size = 0;
  uint64_t peak = 0;
  int64_t peakTime = 0;
  int64_t firstTime = 0;
  int64_t worstSlack = 0;
  uint64_t underflows = 0;
  uint64_t overflows = 0;
  uint64_t accessUnits = 0;
};

// Where a VOB or a stream is first seen: the sector counted from the title
// set's first VOB sector, and its part and sector there.
struct StreamPlace {
  uint64_t sector = 0;
  std::string part;
  uint64_t sectorInPart = 0;
};

// One audio stream of a VOB.
struct AudioStreamFacts {
  int key = 0;  // the sub-stream id (private stream 1) or the stream id (MPEG audio)
  std::string name;
  StreamPlace first;                            // its first pack
  uint64_t nominalBitsPerSecond = 0;            // the highest its frames give
  uint64_t presentedFrom = 0, presentedTo = 0;  // 90 kHz
  bool presented = false;
};

struct VobFacts {
  uint16_t vobId = 0;  // VOBU_VOB_IDN of its navigation packs (0 before the first)
  StreamPlace first;   // its first pack
  uint64_t lastSector = 0;
  std::vector<BufferFacts> buffers;  // video first
  // The buffer models with their series for the plot, when the stream
  // checks keep them; timeline.buffers points at them.
  std::vector<std::unique_ptr<CBufferModel>> models;
  TitleTimeline timeline;
  uint64_t videoFrom = std::numeric_limits<uint64_t>::max(), videoTo = 0;  // 90 kHz
  uint64_t pictures = 0;
  std::vector<AudioStreamFacts> audio;  // by key
  // The most elementary stream bytes (video and audio) within one second of
  // its system clock, and where that second begins.
  uint64_t peakStreamBytes = 0;
  StreamPlace peakStreamPlace;
};

inline BufferFacts FactsOf(const CBufferModel& b) {
  return {b.name(),       b.size(),       b.peakFullness(), b.peakTime(),   b.firstTime(),
          b.worstSlack(), b.underflows(), b.overflows(),    b.accessUnits()};
}

}  // namespace plovdek
