#include "controller/DiscArguments.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace plovdek {

namespace {

static_assert(PLOVDEK_MAX_TITLES == disc::kMaxTitles);
static_assert(PLOVDEK_MAX_AUDIO_STREAMS == disc::kMaxAudioStreams);
static_assert(PLOVDEK_MAX_SUBTITLE_STREAMS == disc::kMaxSubpictureStreams);

std::string Text(const char* s) {
  return s ? std::string(s) : std::string();
}

// Where each field of the array elements ends: an element of a caller built
// with an older, shorter struct holds fewer of them, and a field it does not
// hold whole counts as zero.
#define PLOVDEK_FIELD_END(type, field) (offsetof(type, field) + sizeof(type::field))
constexpr std::array<size_t, 3> kAudioFieldEnds = {PLOVDEK_FIELD_END(PlovdekAudioStream, size),
                                                   PLOVDEK_FIELD_END(PlovdekAudioStream, path),
                                                   PLOVDEK_FIELD_END(PlovdekAudioStream, language)};
constexpr std::array<size_t, 4> kSubtitleFieldEnds = {
    PLOVDEK_FIELD_END(PlovdekSubtitleStream, size), PLOVDEK_FIELD_END(PlovdekSubtitleStream, path),
    PLOVDEK_FIELD_END(PlovdekSubtitleStream, language),
    PLOVDEK_FIELD_END(PlovdekSubtitleStream, forced)};
constexpr std::array<size_t, 10> kTitleFieldEnds = {
    PLOVDEK_FIELD_END(PlovdekTitle, size),         PLOVDEK_FIELD_END(PlovdekTitle, name),
    PLOVDEK_FIELD_END(PlovdekTitle, videoPath),    PLOVDEK_FIELD_END(PlovdekTitle, audio),
    PLOVDEK_FIELD_END(PlovdekTitle, audioCount),   PLOVDEK_FIELD_END(PlovdekTitle, chapterTimes),
    PLOVDEK_FIELD_END(PlovdekTitle, chapterCount), PLOVDEK_FIELD_END(PlovdekTitle, chapterInterval),
    PLOVDEK_FIELD_END(PlovdekTitle, subtitles),    PLOVDEK_FIELD_END(PlovdekTitle, subtitleCount)};
#undef PLOVDEK_FIELD_END
static_assert(kAudioFieldEnds.back() == sizeof(PlovdekAudioStream));
static_assert(kSubtitleFieldEnds.back() <= sizeof(PlovdekSubtitleStream));
// A title's struct holds at least its video.
constexpr size_t kTitleVideoPathEnd = kTitleFieldEnds[2];
static_assert(kTitleFieldEnds.back() <= sizeof(PlovdekTitle));

// Element `index` of an array whose elements are as long as the first one's
// size says, with the fields it holds whole.
template <class T, size_t N>
T Element(const T* array, size_t index, const std::array<size_t, N>& ends) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(array);
  const size_t stride = array[0].size;
  const unsigned char* at = bytes + index * stride;
  uint32_t size = 0;
  std::memcpy(&size, at, sizeof size);
  size_t whole = 0;
  for (size_t end : ends)
    if (end <= size) whole = std::max(whole, end);
  T element{};
  std::memcpy(&element, at, std::min(whole, sizeof element));
  return element;
}

std::string TitleName(size_t t) {
  return "title " + std::to_string(t + 1);
}

bool ReadLanguage(const char* given, disc::LanguageCode& code, const std::string& stream,
                  std::string& refusal) {
  const std::string language = Text(given);
  if (language.empty()) return true;  // the default
  if (!disc::IsLanguageCode(language)) {
    refusal = "The language '" + language + "' of " + stream +
              " is no ISO 639-1 code (two lower-case letters, e.g. en, de).";
    return false;
  }
  code = {language[0], language[1]};
  return true;
}

bool ReadAudio(const PlovdekTitle& given, size_t t, disc::Title& title, std::string& refusal) {
  if (given.audioCount == 0) return true;
  if (!given.audio) {
    refusal = "The audio of " + TitleName(t) + " is null, but its audioCount is " +
              std::to_string(given.audioCount) + ".";
    return false;
  }
  if (given.audioCount > disc::kMaxAudioStreams) {
    refusal = "Title " + std::to_string(t + 1) + " (" + title.videoPath + ") has " +
              std::to_string(given.audioCount) + " audio streams; a title holds at most " +
              std::to_string(disc::kMaxAudioStreams) + ".";
    return false;
  }
  for (size_t k = 0; k < given.audioCount; ++k) {
    const PlovdekAudioStream stream = Element(given.audio, k, kAudioFieldEnds);
    const std::string named = "audio stream " + std::to_string(k + 1) + " of " + TitleName(t);
    disc::AudioTrack track;
    track.path = Text(stream.path);
    if (track.path.empty()) {
      refusal = "The path of " + named + " is empty.";
      return false;
    }
    if (!ReadLanguage(stream.language, track.language, named, refusal)) return false;
    title.audio.push_back(std::move(track));
  }
  return true;
}

bool ReadSubtitles(const PlovdekTitle& given, size_t t, disc::Title& title, std::string& refusal) {
  if (given.subtitleCount == 0) return true;
  if (!given.subtitles) {
    refusal = "The subtitles of " + TitleName(t) + " are null, but its subtitleCount is " +
              std::to_string(given.subtitleCount) + ".";
    return false;
  }
  if (given.subtitleCount > disc::kMaxSubpictureStreams) {
    refusal = "Title " + std::to_string(t + 1) + " (" + title.videoPath + ") has " +
              std::to_string(given.subtitleCount) + " subtitle streams; a title holds at most " +
              std::to_string(disc::kMaxSubpictureStreams) + ".";
    return false;
  }
  for (size_t k = 0; k < given.subtitleCount; ++k) {
    const PlovdekSubtitleStream stream = Element(given.subtitles, k, kSubtitleFieldEnds);
    const std::string named = "subtitle stream " + std::to_string(k + 1) + " of " + TitleName(t);
    disc::SubtitleTrack track;
    track.path = Text(stream.path);
    if (track.path.empty()) {
      refusal = "The path of " + named + " is empty.";
      return false;
    }
    if (!ReadLanguage(stream.language, track.language, named, refusal)) return false;
    track.forced = stream.forced != 0;
    title.subtitles.push_back(std::move(track));
  }
  return true;
}

bool ReadTitle(const PlovdekTitle& given, size_t t, disc::Title& title, std::string& refusal) {
  title.name = Text(given.name);
  title.videoPath = Text(given.videoPath);
  if (title.videoPath.empty()) {
    refusal = "The videoPath of " + TitleName(t) + " is empty.";
    return false;
  }
  if (given.chapterTimes && given.chapterCount > 0)
    title.chapters.times.assign(given.chapterTimes, given.chapterTimes + given.chapterCount);
  title.chapters.interval = given.chapterInterval;
  return ReadAudio(given, t, title, refusal) && ReadSubtitles(given, t, title, refusal);
}

bool ReadTitles(const PlovdekBuildArgs& args, disc::Disc& disc, std::string& refusal) {
  if (!args.titles) {
    refusal = "titles is null, but titleCount is " + std::to_string(args.titleCount) + ".";
    return false;
  }
  if (args.titleCount > disc::kMaxTitles) {
    refusal = "The disc has " + std::to_string(args.titleCount) + " titles; a DVD holds at most " +
              std::to_string(disc::kMaxTitles) + ".";
    return false;
  }
  if (args.titles[0].size < kTitleVideoPathEnd) {
    refusal = "The size of the titles, " + std::to_string(args.titles[0].size) +
              " bytes, does not hold their videoPath.";
    return false;
  }
  for (size_t t = 0; t < args.titleCount; ++t) {
    disc::Title title;
    if (!ReadTitle(Element(args.titles, t, kTitleFieldEnds), t, title, refusal)) return false;
    disc.titles.push_back(std::move(title));
  }
  return true;
}

// The one title of the first form.
disc::Title OneTitle(const PlovdekBuildArgs& args) {
  disc::Title title;
  title.videoPath = Text(args.videoPath);
  if (!Text(args.audioPath).empty()) {
    disc::AudioTrack track;
    track.path = Text(args.audioPath);
    title.audio.push_back(std::move(track));
  }
  if (args.chapterTimes && args.chapterCount > 0)
    title.chapters.times.assign(args.chapterTimes, args.chapterTimes + args.chapterCount);
  title.chapters.interval = args.chapterInterval;
  return title;
}

bool ReadEnd(int32_t given, disc::EndAction& end, std::string& refusal) {
  switch (given) {
    case PLOVDEK_END_LOOP:
      end = disc::EndAction::kLoop;
      return true;
    case PLOVDEK_END_STOP:
      end = disc::EndAction::kStop;
      return true;
    case PLOVDEK_END_MENU:
      refusal =
          "endAction PLOVDEK_END_MENU goes to the disc's menu after the last title, and this "
          "disc has no menus: give PLOVDEK_END_LOOP or PLOVDEK_END_STOP.";
      return false;
    default:
      refusal = "endAction " + std::to_string(given) +
                " is none of PLOVDEK_END_LOOP (0), PLOVDEK_END_STOP (1) and PLOVDEK_END_MENU (2).";
      return false;
  }
}

// The first field of the one title's form that args give; null for none.
const char* OneTitleField(const PlovdekBuildArgs& args) {
  if (!Text(args.videoPath).empty()) return "videoPath";
  if (!Text(args.audioPath).empty()) return "audioPath";
  if (args.chapterTimes && args.chapterCount > 0) return "chapterTimes";
  if (args.chapterInterval != 0) return "chapterInterval";
  return nullptr;
}

}  // namespace

bool GivesTitles(const PlovdekBuildArgs& args, std::string& refusal) {
  const char* field = args.titleCount > 0 ? "titles" : OneTitleField(args);
  if (field) refusal = std::string(field) + " is given, and the description gives the titles.";
  return field != nullptr;
}

bool DiscOfArguments(const PlovdekBuildArgs& args, disc::Disc& disc, std::string& refusal) {
  disc = {};
  disc.label = Text(args.volumeLabel);
  if (!ReadEnd(args.endAction, disc.end, refusal)) return false;
  if (args.titleCount == 0) {
    disc.titles.push_back(OneTitle(args));
    return true;
  }
  if (const char* field = OneTitleField(args)) {
    refusal =
        "Give the disc's titles either in videoPath, audioPath and the chapters (one title) or in "
        "titles, not both: " +
        std::string(field) + " is given beside " + std::to_string(args.titleCount) + " titles.";
    return false;
  }
  return ReadTitles(args, disc, refusal);
}

}  // namespace plovdek
