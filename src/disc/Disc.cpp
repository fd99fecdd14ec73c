#include "disc/Disc.h"

#include <stdexcept>
#include <tuple>

namespace plovdek::disc {

namespace {

// The coding family that shares a substream range.
int CodingFamily(AudioKind kind) {
  switch (kind) {
    case kAudioAc3:
      return 0;
    case kAudioMpeg:
      return 1;
    default:
      return 2;  // linear PCM, from any container
  }
}

// What a title set's attribute tables hold of a title: titles with equal
// keys can share one.
struct SetKey {
  uint8_t frameRateCode = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t aspect = 0;
  std::vector<std::tuple<int, uint8_t, uint8_t, LanguageCode>> audio;
  std::vector<LanguageCode> subtitles;

  bool operator==(const SetKey&) const = default;
};

SetKey KeyOf(const Title& title) {
  SetKey key{title.video.frameRateCode,
             title.video.horizontalSize,
             title.video.verticalSize,
             title.video.aspectRatioCode,
             {},
             {}};
  for (const AudioTrack& track : title.audio)
    key.audio.emplace_back(CodingFamily(track.info.kind), track.info.channels,
                           track.info.bitsPerSample, track.language);
  for (const SubtitleTrack& track : title.subtitles) key.subtitles.push_back(track.language);
  return key;
}

}  // namespace

bool IsLanguageCode(const std::string& text) {
  return text.size() == 2 && text[0] >= 'a' && text[0] <= 'z' && text[1] >= 'a' && text[1] <= 'z';
}

uint8_t AudioStreamNumber(const Title& title, size_t stream) {
  if (stream >= title.audio.size()) throw std::out_of_range("no such audio stream in the title");
  return static_cast<uint8_t>(stream);
}

void GroupTitleSets(Disc& disc) {
  disc.titleSets.clear();
  std::vector<SetKey> keys;
  for (size_t t = 0; t < disc.titles.size(); ++t) {
    const SetKey key = KeyOf(disc.titles[t]);
    size_t set = 0;
    while (set < keys.size() && !(keys[set] == key)) ++set;
    if (set == keys.size()) {
      keys.push_back(key);
      disc.titleSets.push_back({static_cast<unsigned>(set + 1), {}});
    }
    TitleSet& titleSet = disc.titleSets[set];
    titleSet.titles.push_back(t);
    Title& title = disc.titles[t];
    title.titleSet = titleSet.number;
    title.titleInSet = static_cast<unsigned>(titleSet.titles.size());
    title.vobId = static_cast<uint16_t>(title.titleInSet);
  }
}

std::string DisplayName(const Title& title) {
  if (!title.name.empty()) return title.name;
  const size_t slash = title.videoPath.find_last_of('/');
  return slash == std::string::npos ? title.videoPath : title.videoPath.substr(slash + 1);
}

}  // namespace plovdek::disc
