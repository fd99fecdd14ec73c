// Creates the two folders of a DVD-Video volume under the output location.
#pragma once

#include <string>

#include "platform/Wnd.h"

namespace plovdek {

class CDvdFolderMaker : public CWnd {
 public:
  ~CDvdFolderMaker() override = default;

  // The output location; ends with '/'.
  std::string outputPath;

  void MakeFolders();
};

}  // namespace plovdek
