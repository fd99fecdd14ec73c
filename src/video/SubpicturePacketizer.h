// A text subtitle track made into the units of one subpicture stream and
// written to the stream's work file for the multiplexer: one unit for each
// change of what is visible (overlapping events shown together in one
// picture), presented at the change's time and shown until the next, both
// to the frame of the title's rate; nothing after the title's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mpeg/SubpictureUnit.h"
#include "subtitles/FourColours.h"
#include "subtitles/SubtitleRenderer.h"
#include "subtitles/SubtitleTrack.h"

namespace plovdek::mux {

// One picture of the stream: the instant it is rendered at and when it is
// shown, in ticks from the title's first picture, to the frame.
struct SubpictureChange {
  int64_t renderMs = 0;
  uint64_t startTicks = 0;
  uint64_t stopTicks = 0;
};

// A time in ms as ticks, rounded to the nearest picture of the rate.
uint64_t TicksToFrame(int64_t ms, uint8_t frameRateCode);
// The intervals in which one set of events is visible, each a frame long at
// least; events cut at titleEndTicks. A gap between events is no change.
std::vector<SubpictureChange> PlanChanges(std::span<const SubtitleEvent> events,
                                          uint8_t frameRateCode, uint64_t titleEndTicks);
// The subpicture of a rendered picture shown for `shown` ticks: its four
// indices as CLUT entries 0 to 3 and each one's contrast from its alpha.
spu::Picture PictureOf(const RenderedSubpicture& rendered, uint64_t shown);

}  // namespace plovdek::mux

namespace plovdek {

class CSubpicturePacketizer {
 public:
  // No title ends later than this.
  static constexpr uint64_t kNoTitleEnd = UINT64_MAX;

  // Inputs.
  std::string workFolder;  // ends with '/'
  size_t streamIndex = 0;  // the title's subpicture stream, 0 to 31
  uint8_t frameRateCode = 4;
  SubtitlePicture picture;
  // The title's end in ticks from its first picture: events are cut there.
  uint64_t titleEndTicks = kNoTitleEnd;

  // The work file of stream k: "spli<k+1>.tmp".
  static std::string IntermediateFile(size_t stream);
  std::string IntermediatePath() const { return workFolder + IntermediateFile(streamIndex); }

  // Renders the track's changes and writes their units; returns how many.
  // Throws CBuildRefusal for a picture over a unit's largest size, naming
  // the time it shows at.
  size_t PacketizeTrack(const SubtitleTrack& track);
};

}  // namespace plovdek
