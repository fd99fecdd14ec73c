// What the stream checks keep of each VOBU until the title has been read:
// where its navigation pack stands, what the pack says, and what the VOBU
// really holds.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "video/PackFormats.h"

namespace plovdek {

struct VobuRecord {
  uint64_t lbn = 0;         // sector of the navigation pack in the title VOBs
  uint64_t lastSector = 0;  // last sector before the next VOBU
  std::string part;         // the VOB part it starts in, and the sector there
  uint64_t sectorInPart = 0;
  vob::NavigationData nav;
  uint32_t pciLbn = 0;
  uint32_t pciCellElapsed = 0;
  // What the VOBU holds.
  bool hasVideo = false;
  bool sequenceHeader = false;
  int firstPictureType = 0;  // 1 I, 2 P, 3 B; 0 none
  bool firstPictureHasPts = false;
  uint64_t firstPts = std::numeric_limits<uint64_t>::max();  // lowest PTS of its pictures
  uint64_t endPts = 0;                                       // highest PTS + duration
  // A sequence_end_code lies in it; the end of the last picture shown before
  // the last of them (0 while not known).
  bool sequenceEnd = false;
  uint64_t sequenceEndPts = 0;
  // The sectors where its reference pictures end: the first I picture, then
  // the next two I or P pictures; `references` of them were found.
  std::array<uint64_t, 3> referenceEnd{};
  unsigned references = 0;
};

}  // namespace plovdek
