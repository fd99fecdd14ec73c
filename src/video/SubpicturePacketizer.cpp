#include "video/SubpicturePacketizer.h"

#include <algorithm>

#include "mpeg/FrameRate.h"
#include "platform/BuildRefusal.h"
#include "video/SubpictureUnitFile.h"

namespace plovdek::mux {

namespace {

constexpr uint64_t kTicksPerMs = 90;
constexpr uint64_t kClockUnitsPerTick = 300;  // 27 MHz units in a 90 kHz tick
constexpr uint32_t kOpaqueAlpha = 255;

// Whether any event shows in [from, to).
bool AnyVisible(std::span<const SubtitleEvent> events, int64_t from, int64_t to) {
  return std::any_of(events.begin(), events.end(),
                     [&](const SubtitleEvent& e) { return e.startMs < to && e.endMs > from; });
}

}  // namespace

uint64_t TicksToFrame(int64_t ms, uint8_t frameRateCode) {
  if (ms <= 0) return 0;
  const uint64_t period = PicturePeriod27MHz(frameRateCode);
  const uint64_t units = static_cast<uint64_t>(ms) * kTicksPerMs * kClockUnitsPerTick;
  const uint64_t frames = (units + period / 2) / period;
  return frames * period / kClockUnitsPerTick;
}

std::vector<SubpictureChange> PlanChanges(std::span<const SubtitleEvent> events,
                                          uint8_t frameRateCode, uint64_t titleEndTicks) {
  std::vector<int64_t> bounds;
  for (const SubtitleEvent& e : events) {
    if (e.endMs <= e.startMs) continue;
    bounds.push_back(std::max<int64_t>(e.startMs, 0));
    bounds.push_back(std::max<int64_t>(e.endMs, 0));
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  std::vector<SubpictureChange> changes;
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    if (!AnyVisible(events, bounds[i], bounds[i + 1])) continue;
    const uint64_t start = TicksToFrame(bounds[i], frameRateCode);
    const uint64_t stop = std::min(TicksToFrame(bounds[i + 1], frameRateCode), titleEndTicks);
    if (stop <= start) continue;  // shorter than a frame, or past the end
    changes.push_back({bounds[i], start, stop});
  }
  return changes;
}

spu::Picture PictureOf(const RenderedSubpicture& rendered, uint64_t shown) {
  spu::Picture p;
  p.bitmap.width = static_cast<unsigned>(rendered.width);
  p.bitmap.height = static_cast<unsigned>(rendered.height);
  p.bitmap.pixels = rendered.indices;
  p.x = static_cast<unsigned>(rendered.x);
  p.y = static_cast<unsigned>(rendered.y);
  for (unsigned i = 0; i < spu::kRoles; ++i) {
    p.colors[i] = static_cast<uint8_t>(i);
    const uint32_t alpha = i == kBackgroundIndex ? 0 : rendered.colours[i] & 0xFF;
    p.contrasts[i] =
        static_cast<uint8_t>((alpha * spu::kMaxContrast + kOpaqueAlpha / 2) / kOpaqueAlpha);
  }
  p.startDelay = 0;
  p.stopDelay = std::min(shown, spu::kMaxDelayTicks);
  return p;
}

}  // namespace plovdek::mux

namespace plovdek {

std::string CSubpicturePacketizer::IntermediateFile(size_t stream) {
  return "spli" + std::to_string(stream + 1) + ".tmp";
}

size_t CSubpicturePacketizer::PacketizeTrack(const SubtitleTrack& track) {
  const std::vector<mux::SubpictureChange> changes =
      mux::PlanChanges(track.events, frameRateCode, titleEndTicks);
  CSubtitleRenderer renderer(track, picture);
  mux::SubpictureUnitWriter out;
  out.Open(IntermediatePath());
  size_t written = 0;
  try {
    mux::TimedUnit unit;
    for (const mux::SubpictureChange& change : changes) {
      const RenderedSubpicture rendered = renderer.RenderAt(change.renderMs);
      if (rendered.empty()) continue;
      const uint64_t shown = change.stopTicks - change.startTicks;
      try {
        unit.bytes = spu::WriteUnit(mux::PictureOf(rendered, shown));
      } catch (const spu::CUnitTooLarge& large) {
        throw CBuildRefusal("the subtitle picture shown at " + std::to_string(change.renderMs) +
                            " ms makes a subpicture unit of " + std::to_string(large.size()) +
                            " bytes, more than " + std::to_string(spu::kMaxUnitSize) + ".");
      }
      unit.pts = change.startTicks;
      unit.shown = static_cast<uint32_t>(shown);
      out.Write(unit);
      ++written;
    }
    out.Close();
  } catch (...) {
    out.Abort();
    RemoveFileIfExists(IntermediatePath(), FileRole::kWork);
    throw;
  }
  return written;
}

}  // namespace plovdek
