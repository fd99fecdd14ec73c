// Writes the disc image: the VIDEO_TS and AUDIO_TS folders in a UDF 1.02
// file system with an ISO 9660 bridge over the same sectors.
#pragma once

#include <string>

#include "platform/Wnd.h"

namespace plovdek {

class CImageBuilder : public CWnd {
 public:
  ~CImageBuilder() override;

  ProgressWindow progressWindow = nullptr;

  // folder holds VIDEO_TS and AUDIO_TS and ends with '/'.
  void BuildImage(const std::string& folder, const std::string& imagePath,
                  const std::string& volumeLabel);
};

}  // namespace plovdek
