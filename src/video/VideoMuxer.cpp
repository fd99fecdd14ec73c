#include "video/VideoMuxer.h"

#include <stdexcept>

namespace plovdek {

CVideoMuxer::~CVideoMuxer() = default;

void CVideoMuxer::MultiplexTitle(const std::string&, const std::string&) {
  throw std::logic_error("the title VOB stage is not built yet");
}
void CVideoMuxer::ReleaseAudio() {}
void CVideoMuxer::FinishNavigation(const std::string&) {}

}  // namespace plovdek
