#include "subtitles/SubtitleRenderer.h"

#include <ass/ass.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/BuildRefusal.h"

namespace plovdek {

namespace {

// The title-safe area lies a tenth of the picture inside each edge.
constexpr int kSafeFractionDivisor = 10;
// libass's levels: 0 fatal, 1 error, 2 warning, then information.
constexpr int kLibassWarning = 2;
constexpr int kMessageSize = 1024;
// Room below (and above) the text for its outline and shadow, which reach
// past the margin the text is placed by.
constexpr int kOutlineAllowance = 4;
// WrapStyle 2 does not wrap at all; 0 wraps evenly, as a file means by
// default.
constexpr int kNoWrapping = 2;
constexpr int kSmartWrapping = 0;

double DisplayRatio(DisplayAspect aspect) {
  return aspect == DisplayAspect::k16x9 ? 16.0 / 9.0 : 4.0 / 3.0;
}

void OnLibassMessage(int level, const char* format, va_list arguments, void* data) {
  if (level > kLibassWarning) return;
  char text[kMessageSize];
  std::vsnprintf(text, sizeof text, format, arguments);
  static_cast<CSubtitleRenderer*>(data)->AddMessage(text);
}

// `pixels` of a picture `size` long in the script's units, `playRes` long.
int ScriptUnits(int pixels, int size, int playRes) {
  return static_cast<int>(std::ceil(double(pixels) * playRes / size));
}

// The script's margins raised to the title-safe area: text placed by its
// margins stays inside it, text placed by \pos stays where it is written.
void KeepInsideSafeArea(ASS_Track& track, const SubtitlePicture& picture) {
  if (track.PlayResX <= 0 || track.PlayResY <= 0) return;  // no script to place
  SafeMargins safe = TitleSafeMargins(picture);
  int left = ScriptUnits(safe.left, picture.width, track.PlayResX);
  int right = ScriptUnits(safe.right, picture.width, track.PlayResX);
  int vertical = ScriptUnits(std::max(safe.top, safe.bottom) + kOutlineAllowance, picture.height,
                             track.PlayResY);
  for (int i = 0; i < track.n_styles; ++i) {
    ASS_Style& style = track.styles[i];
    style.MarginL = std::max(style.MarginL, left);
    style.MarginR = std::max(style.MarginR, right);
    style.MarginV = std::max(style.MarginV, vertical);
  }
  for (int i = 0; i < track.n_events; ++i) {
    ASS_Event& event = track.events[i];  // 0: the style's margin
    if (event.MarginL) event.MarginL = std::max(event.MarginL, left);
    if (event.MarginR) event.MarginR = std::max(event.MarginR, right);
    if (event.MarginV) event.MarginV = std::max(event.MarginV, vertical);
  }
  if (track.WrapStyle == kNoWrapping) track.WrapStyle = kSmartWrapping;
}

void UseDefaultFont(ASS_Track& track) {
  for (int i = 0; i < track.n_styles; ++i) {
    std::free(track.styles[i].FontName);
    track.styles[i].FontName = strdup(kDefaultFontFamily);
  }
}

void AddEvent(ASS_Track& track, const SubtitleEvent& event) {
  std::string chunk = event.dialogue;
  ass_process_chunk(&track, chunk.data(), static_cast<int>(chunk.size()), event.startMs,
                    event.endMs - event.startMs);
}

}  // namespace

SafeMargins TitleSafeMargins(const SubtitlePicture& picture) {
  int horizontal = picture.width / kSafeFractionDivisor;
  int vertical = picture.height / kSafeFractionDivisor;
  return SafeMargins{horizontal, horizontal, vertical, vertical};
}

CSubtitleRenderer::CSubtitleRenderer(const SubtitleTrack& track, SubtitlePicture picture)
    : picture_(picture) {
  library_ = ass_library_init();
  if (library_ == nullptr) throw CBuildRefusal("the subtitle renderer cannot be set up");
  ass_set_message_cb(library_, OnLibassMessage, this);
  renderer_ = ass_renderer_init(library_);
  if (renderer_ == nullptr) {
    ass_library_done(library_);
    throw CBuildRefusal("the subtitle renderer cannot be set up");
  }
  ass_set_frame_size(renderer_, picture.width, picture.height);
  ass_set_storage_size(renderer_, picture.width, picture.height);
  // Stored pixels are shown wider or narrower than high. The frame here is
  // the stored picture, so the ratio libass widens glyphs by is the stored
  // shape over the shown one: 720 x 576 shown at 16:9 gets 0.703, and a
  // square glyph is drawn 0.703 times as wide as high, square on the screen.
  ass_set_pixel_aspect(renderer_,
                       (double(picture.width) / picture.height) / DisplayRatio(picture.aspect));
  ass_set_fonts(renderer_, nullptr, kDefaultFontFamily, ASS_FONTPROVIDER_FONTCONFIG, nullptr, 1);
  track_ = NewTrack(track);
  for (const SubtitleEvent& event : track.events) AddEvent(*track_, event);
  KeepInsideSafeArea(*track_, picture_);
  scratch_ = NewTrack(track);
}

CSubtitleRenderer::~CSubtitleRenderer() {
  if (scratch_) ass_free_track(scratch_);
  if (track_) ass_free_track(track_);
  ass_renderer_done(renderer_);
  ass_library_done(library_);
}

ass_track* CSubtitleRenderer::NewTrack(const SubtitleTrack& track) {
  ASS_Track* made = ass_new_track(library_);
  if (made == nullptr) throw CBuildRefusal("the subtitle renderer cannot be set up");
  std::string header = track.header;
  if (!header.empty()) ass_process_codec_private(made, header.data(), int(header.size()));
  if (!track.namesFonts) UseDefaultFont(*made);
  KeepInsideSafeArea(*made, picture_);
  return made;
}

RenderedSubpicture CSubtitleRenderer::RenderEvent(const SubtitleEvent& event) {
  ass_flush_events(scratch_);
  AddEvent(*scratch_, event);
  KeepInsideSafeArea(*scratch_, picture_);
  return Render(scratch_, event.startMs + (event.endMs - event.startMs) / 2);
}

RenderedSubpicture CSubtitleRenderer::RenderAt(int64_t ms) {
  return Render(track_, ms);
}

RenderedSubpicture CSubtitleRenderer::Render(ass_track* track, int64_t ms) {
  int changed = 0;
  ASS_Image* images = ass_render_frame(renderer_, track, ms, &changed);
  return ComposeFourColours(images, picture_.width, picture_.height);
}

}  // namespace plovdek
