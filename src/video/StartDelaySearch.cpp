#include "video/StartDelaySearch.h"

#include <algorithm>

namespace plovdek::mux {

void StartDelaySearch::Begin(uint64_t maxDelay) {
  maxDelay_ = maxDelay;
  attempts_ = 0;
  next_.reset();
  best_ = Tried{};
  final_ = false;
}

bool StartDelaySearch::Keep(uint64_t delay, uint64_t latePacks, uint64_t latestTicks) {
  ++attempts_;
  if (latePacks == 0 || final_) return true;
  if (attempts_ == 1 || latePacks < best_.latePacks) best_ = {delay, latePacks};
  // Every deadline moves as much later as the start: the late packs are
  // then on time wherever the schedule stays as it was.
  const uint64_t later = std::min(maxDelay_, delay + std::max(latestTicks, kLeastStepTicks));
  if (later > delay && attempts_ < kMaxAttempts) {
    next_ = later;
    return false;
  }
  if (best_.delay == delay) return true;
  next_ = best_.delay;
  final_ = true;
  return false;
}

}  // namespace plovdek::mux
