// Examines the video input before anything is written: the kind of stream,
// the picture parameters of the first sequence header and extension
// (ISO/IEC 13818-2 6.2.2.1, 6.2.2.3) and the length of a GOP from the time
// codes of GOP headers (6.2.2.6).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Wnd.h"

namespace plovdek {

struct VideoStreamInfo {
  uint8_t streamKind = 0;  // 0 elementary stream, 1 program stream, 2 VOB
  uint8_t gopLength = 0;
  uint16_t horizontalSize = 0;
  uint16_t verticalSize = 0;
  uint8_t aspectRatioCode = 0;
  uint8_t frameRateCode = 0;  // 3 = 25, 4 = 30000/1001 frames per second
  uint8_t chromaFormat = 0;   // 1 = 4:2:0
  uint16_t systemHeaderLength = 0;
};

class CVideoAnalyzer : public CWnd, public VideoStreamInfo {
 public:
  ~CVideoAnalyzer() override = default;

  // Fills the fields; false (after message 110) when the file does not
  // exist, and false after a message saying what the file holds when it is
  // not a file, or not MPEG-2 video with a sequence header and a picture.
  bool AnalyzeVideo(const std::string& path);

  static constexpr int kMaxGopBlocks = 2000;
  static constexpr int kMaxHeaderBlocks = 1000;
  static constexpr int kSystemHeaderSearchEnd = 60;
  // GOP headers whose time codes the GOP length is measured from.
  static constexpr int kGopsMeasured = 3;

 private:
  // What the pass over the file found, beyond the fields.
  struct Found {
    int gops = 0;
    std::array<std::array<uint8_t, 4>, kGopsMeasured> gopTimeCodes{};
    bool sequenceHeader = false;
    bool sequenceExtension = false;
    bool pictureAfterHeader = false;
    bool avcParameterSet = false;
    std::vector<uint8_t> firstBytes;  // the first two blocks
  };

  void FindSystemHeader(const uint8_t* b, size_t length);
  void TakeStartCode(const uint8_t* b, size_t left, bool gopSearch, bool headerSearch);
  void MeasureGop();
  bool CheckContent(const std::string& path);

  Found found_;
};

}  // namespace plovdek
