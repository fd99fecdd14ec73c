#include "subtitles/SubtitleInput.h"

#include <algorithm>
#include <cctype>

namespace plovdek {

namespace {

std::string LowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return {};
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

bool IsVobSubPath(const std::string& path) {
  const std::string extension = LowerExtension(path);
  return extension == "idx" || extension == "sub";
}

std::string VobSubPartner(const std::string& path) {
  if (!IsVobSubPath(path)) return {};
  const std::string stem = path.substr(0, path.size() - 3);
  const bool idx = LowerExtension(path) == "idx";
  const bool upper = std::isupper(static_cast<unsigned char>(path.back()));
  return stem + (idx ? (upper ? "SUB" : "sub") : (upper ? "IDX" : "idx"));
}

SubtitleContent ReadSubtitleFile(CSubtitleReader& reader, const std::string& path) {
  SubtitleContent content;
  content.vobSub = IsVobSubPath(path);
  if (content.vobSub)
    content.pictures = reader.ReadVobSub(path);
  else
    content.text = reader.ReadText(path);
  return content;
}

}  // namespace plovdek
