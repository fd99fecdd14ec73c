#include "platform/Host.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

namespace plovdek {

namespace {

// The one piece of process-wide state: what the host registered. Builds copy
// it when they start.
struct Registry {
  std::mutex lock;
  PlovdekMessageHandler messageHandler = nullptr;
  void* messageContext = nullptr;
  PlovdekProgressHandler progressHandler = nullptr;
  void* progressContext = nullptr;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// One line per message on stderr, its line breaks turned into spaces.
std::string OneLine(std::string_view text) {
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  return line;
}

int DefaultShow(std::string_view text, std::string_view caption, unsigned style) {
  std::string line = OneLine(text);
  if (!caption.empty()) line = std::string(caption) + " " + line;
  if (style != kStyleQuestionYesNo) {
    std::cerr << "plovdek: " << line << '\n';
    return kAnswerOk;
  }
  if (!::isatty(STDIN_FILENO)) {
    std::cerr << "plovdek: " << line << " [answered No: no terminal]\n";
    return kAnswerNo;
  }
  std::cerr << "plovdek: " << line << " [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return kAnswerNo;
  return (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) ? kAnswerYes : kAnswerNo;
}

}  // namespace

CHost CHost::Registered() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  return CHost(r.messageHandler, r.messageContext, r.progressHandler, r.progressContext);
}

int CHost::Show(int id, std::string_view text, std::string_view caption, unsigned style) const {
  if (!messageHandler_) return DefaultShow(text, caption, style);
  std::string t(text), c(caption);
  return messageHandler_(messageContext_, id, t.c_str(), c.c_str(), style);
}

void CHost::Progress(ProgressStage stage, int percent) const {
  if (cancellingProgress_) {
    if (cancellingProgress_(progressContext_, static_cast<int>(stage), percent) != 0)
      throw CBuildCancelled();
    return;
  }
  if (progressHandler_) progressHandler_(progressContext_, static_cast<int>(stage), percent);
}

void RegisterMessageHandler(PlovdekMessageHandler handler, void* context) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.messageHandler = handler;
  r.messageContext = handler ? context : nullptr;
}

void RegisterProgressHandler(PlovdekProgressHandler handler, void* context) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.progressHandler = handler;
  r.progressContext = handler ? context : nullptr;
}

}  // namespace plovdek
