// Text subtitles rendered with libass (fonts through fontconfig) on a DVD
// picture and reduced to a subpicture's four colours.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "subtitles/FourColours.h"
#include "subtitles/SubtitleTrack.h"

struct ass_library;
struct ass_renderer;
struct ass_track;

namespace plovdek {

enum class DisplayAspect { k4x3, k16x9 };

// The picture the subtitles are shown on: 720 x 480 or 720 x 576 stored,
// shown at 4:3 or 16:9.
struct SubtitlePicture {
  int width = 720;
  int height = 480;
  DisplayAspect aspect = DisplayAspect::k4x3;
};

// The title-safe area's distance from each edge of the picture, in pixels.
struct SafeMargins {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// The title-safe area of a picture: a tenth of its width and of its height
// inside each edge.
SafeMargins TitleSafeMargins(const SubtitlePicture& picture);

// The family used where the file names no font, and for any the system
// does not have.
inline constexpr const char* kDefaultFontFamily = "DejaVu Sans";

class CSubtitleRenderer {
 public:
  // Throws CBuildRefusal when libass cannot be set up.
  CSubtitleRenderer(const SubtitleTrack& track, SubtitlePicture picture);
  ~CSubtitleRenderer();
  CSubtitleRenderer(const CSubtitleRenderer&) = delete;
  CSubtitleRenderer& operator=(const CSubtitleRenderer&) = delete;

  // One event alone, as it shows halfway through its time.
  RenderedSubpicture RenderEvent(const SubtitleEvent& event);
  // Every event of the track visible at the instant, in one picture.
  RenderedSubpicture RenderAt(int64_t ms);

  // What libass warned of.
  const std::vector<std::string>& messages() const { return messages_; }
  void AddMessage(std::string message) { messages_.push_back(std::move(message)); }

 private:
  ass_track* NewTrack(const SubtitleTrack& track);
  RenderedSubpicture Render(ass_track* track, int64_t ms);

  SubtitlePicture picture_;
  std::vector<std::string> messages_;
  ass_library* library_ = nullptr;
  ass_renderer* renderer_ = nullptr;
  ass_track* track_ = nullptr;    // the whole file
  ass_track* scratch_ = nullptr;  // one event at a time
};

}  // namespace plovdek
