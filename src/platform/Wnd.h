// The base of every worker. A worker is never a window: it holds its inputs
// as public members, leaves its results in members, and reaches the user
// through the host of the build that created it.
#pragma once

#include <string_view>

#include "platform/Host.h"

namespace plovdek {

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd() = default;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // The build's host; null shows messages on stderr as with no handler.
  const CHost* host = nullptr;

  // Shows a message and returns the button pressed.
  int MessageBox(int id, std::string_view text, std::string_view caption, unsigned style) const {
    if (host) return host->Show(id, text, caption, style);
    return CHost().Show(id, text, caption, style);
  }
};

}  // namespace plovdek
