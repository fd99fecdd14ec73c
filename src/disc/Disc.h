// The disc as the build knows it: titles, each with its video, its audio
// streams with their languages, its chapters and its name, gathered into
// title sets of titles that share their attributes. The controller fills it
// from what the user asked for and what the analyses read; the stages after
// it read it instead of passing loose fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/AudioAnalyzer.h"
#include "subtitles/SubtitleInput.h"
#include "video/CellPlan.h"
#include "video/VideoAnalyzer.h"

namespace plovdek::disc {

// DVD-Video limits: titles on a disc (TT_SRPT), title sets (VMGI_MAT), audio
// streams of a title set (VTS_AST_ATRT), subpicture streams of a title set
// (VTS_SPST_ATRT).
inline constexpr size_t kMaxTitles = 99;
inline constexpr size_t kMaxTitleSets = 99;
inline constexpr size_t kMaxAudioStreams = 8;
inline constexpr size_t kMaxSubpictureStreams = 32;

// What follows the last title.
enum class EndAction : uint8_t {
  kLoop,  // title 1 plays again
  kStop,  // the player stops
  kMenu,  // the title menu (once the disc has one)
};

// Codes are ISO 639-1, two lower-case letters.
using LanguageCode = std::array<char, 2>;
inline constexpr LanguageCode kDefaultLanguage{'e', 'n'};
bool IsLanguageCode(const std::string& text);

struct AudioTrack {
  std::string path;
  LanguageCode language = kDefaultLanguage;
  AudioStreamInfo info;  // the analysis
};

// A subtitle file of a title: SubRip, ASS/SSA, WebVTT or VobSub (.idx with
// its .sub), told apart by its extension. Its place among the title's
// subtitles is its subpicture stream number (sub-stream 0x20 plus it).
struct SubtitleTrack {
  std::string path;
  LanguageCode language = kDefaultLanguage;
  bool forced = false;      // shown whatever the player's subtitle setting
  SubtitleContent content;  // the reading
};

struct ChapterRequest {
  std::vector<double> times;  // seconds, ascending; 0 implied
  double interval = 0;        // above 0: a chapter at every multiple
};

struct Title {
  std::string name;  // empty: the video file's name without its folder
  std::string videoPath;
  std::vector<AudioTrack> audio;
  std::vector<SubtitleTrack> subtitles;  // at most kMaxSubpictureStreams
  ChapterRequest chapters;
  VideoStreamInfo video;  // the analysis

  // Where the build put it: title set (from 1), its number within the set
  // (VTS_TTN, from 1) and its VOB (VOB_IDN, from 1).
  unsigned titleSet = 0;
  unsigned titleInSet = 0;
  uint16_t vobId = 0;
  // Once multiplexed: its cells and VOBUs, and where its VOBUs begin among
  // those of its title set's VOB (the index of its first VOBU there).
  CellPlan cells;
  size_t firstVobu = 0;
};

struct TitleSet {
  unsigned number = 0;         // VTS_nn
  std::vector<size_t> titles;  // indices into Disc::titles, in VTS_TTN order
};

struct Disc {
  std::string label;
  EndAction end = EndAction::kLoop;
  std::vector<Title> titles;
  std::vector<TitleSet> titleSets;  // filled by GroupTitleSets
};

// The decoding audio stream number of a title's audio stream: its place
// among the title's streams, from 0, whatever their codings. Its substream
// is 0x80 (AC-3), 0xC0 (MPEG audio) or 0xA0 (linear PCM) plus this number,
// and its program chain's audio control entry names it: a player maps the
// number back to the stream the remote selects, so no two streams of a
// title share one.
uint8_t AudioStreamNumber(const Title& title, size_t stream);

// Titles whose video attributes (standard, picture size, aspect), audio
// layout (count, coding, channels, sample size, language of each stream)
// and subtitle layout (count, language of each stream) agree share a title
// set; the sets are numbered in the order of their
// first title. Fills titleSets and each title's titleSet, titleInSet and
// vobId.
void GroupTitleSets(Disc& disc);

// The name a title is shown by: its name, else its video file's name.
std::string DisplayName(const Title& title);

}  // namespace plovdek::disc
