#include "controller/DiscDescription.h"

#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string_view>

#include "disc/ChapterTimes.h"
#include "image/ImageBuilder.h"
#include "image/VolumeLabel.h"
#include "platform/PathProblem.h"

namespace plovdek {

namespace {

std::string Quoted(std::string_view text) {
  // Appended piece by piece: `"'" + text` draws a false -Wrestrict from
  // GCC 12's inlined operator+ in Release builds.
  std::string quoted(1, '\'');
  quoted += text;
  quoted += '\'';
  return quoted;
}

// The kind of a value as a person calls it.
const char* TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a number with a fraction";
    case toml::node_type::boolean:
      return "a boolean";
    default:
      return "a date or time";
  }
}

// Where a key's value is in the file, for the faults of one key.
struct Place {
  std::string key;  // as the file spells it
  std::string in;   // "[[title]] 2", "audio stream 1 of [[title]] 2", "the disc"
  uint32_t line = 0;
};

class CDescriptionReader {
 public:
  CDescriptionReader(std::string file, std::string folder)
      : file_(std::move(file)), folder_(std::move(folder)) {}

  void Fault(uint32_t line, std::string what) { faults_.push_back({file_, line, std::move(what)}); }
  std::vector<DescriptionFault> TakeFaults() { return std::move(faults_); }

  // The value as a string, or a fault that says what the key takes.
  const std::string* String(const Place& at, const toml::node& node, std::string_view example) {
    if (const toml::value<std::string>* s = node.as_string()) return &s->get();
    Fault(at.line, Quoted(at.key) + " in " + at.in + " is " + TypeName(node) +
                       "; it takes a string, e.g. " + std::string(example));
    return nullptr;
  }

  // A path the file names, as the build opens it; a fault when it is not a
  // file that can be read.
  std::string InputPath(const Place& at, const std::string& given, const char* role) {
    const std::string path = !given.empty() && given.front() == '/' ? given : folder_ + given;
    if (given.empty()) {
      Fault(at.line, Quoted(at.key) + " in " + at.in + " is empty; it names the " + role + " file");
      return path;
    }
    const std::string problem = PathProblem(path, PathUse::kReadFile);
    if (!problem.empty())
      Fault(at.line, "the " + std::string(role) + " file " + Quoted(given) + " (" + path +
                         ") cannot be used: " + problem);
    return path;
  }

 private:
  std::string file_;
  std::string folder_;  // ends with '/'
  std::vector<DescriptionFault> faults_;
};

uint32_t LineOf(const toml::source_region& where) {
  return static_cast<uint32_t>(where.begin.line);
}

// The keys a table of the description may hold, each with the reader of its
// value. A key the file gives that is not among them is a fault; a new key
// is a new row.
template <class Target>
struct KeyRule {
  std::string_view key;
  void (*read)(CDescriptionReader&, const Place&, const toml::node&, Target&);
};

template <class Target>
std::string KeyList(std::span<const KeyRule<Target>> rules) {
  std::string list;
  for (const KeyRule<Target>& rule : rules)
    list += (list.empty() ? "" : ", ") + std::string(rule.key);
  return list;
}

template <class Target>
void ReadKeys(CDescriptionReader& r, const toml::table& table, const std::string& in,
              std::span<const KeyRule<Target>> rules, Target& target) {
  for (auto&& [key, node] : table) {
    const Place at{std::string(key.str()), in, LineOf(key.source())};
    const KeyRule<Target>* rule = nullptr;
    for (const KeyRule<Target>& candidate : rules)
      if (candidate.key == key.str()) rule = &candidate;
    if (rule)
      rule->read(r, at, node, target);
    else
      r.Fault(at.line, "unknown key " + Quoted(at.key) + " in " + in +
                           " (its keys: " + KeyList(rules) + ")");
  }
}

// ---- An audio stream: { file = "...", language = "en" } ----------------------

void ReadAudioFile(CDescriptionReader& r, const Place& at, const toml::node& node,
                   disc::AudioTrack& track) {
  if (const std::string* file = r.String(at, node, "\"day1.ac3\""))
    track.path = r.InputPath(at, *file, "audio");
}

void ReadLanguageCode(CDescriptionReader& r, const Place& at, const toml::node& node,
                      disc::LanguageCode& language) {
  const std::string* code = r.String(at, node, "\"en\"");
  if (!code) return;
  if (!disc::IsLanguageCode(*code)) {
    r.Fault(at.line, Quoted(*code) + " in " + at.in +
                         " is no ISO 639-1 language code (two lower-case letters, e.g. en, de)");
    return;
  }
  language = {(*code)[0], (*code)[1]};
}

void ReadLanguage(CDescriptionReader& r, const Place& at, const toml::node& node,
                  disc::AudioTrack& track) {
  ReadLanguageCode(r, at, node, track.language);
}

constexpr KeyRule<disc::AudioTrack> kAudioKeys[] = {{"file", ReadAudioFile},
                                                    {"language", ReadLanguage}};

disc::AudioTrack ReadAudioStream(CDescriptionReader& r, const toml::node& node,
                                 const std::string& in) {
  disc::AudioTrack track;
  const toml::table* table = node.as_table();
  if (!table) {
    r.Fault(LineOf(node.source()), "an audio stream of " + in + " is " + TypeName(node) +
                                       "; each is a table, e.g. { file = \"day1.ac3\", "
                                       "language = \"en\" }");
    return track;
  }
  ReadKeys<disc::AudioTrack>(r, *table, in, kAudioKeys, track);
  if (!table->contains("file")) r.Fault(LineOf(node.source()), in + " has no 'file'");
  return track;
}

// ---- A subtitle stream: { file = "...", language = "en", forced = false } ---

void ReadSubtitleFile(CDescriptionReader& r, const Place& at, const toml::node& node,
                      disc::SubtitleTrack& track) {
  if (const std::string* file = r.String(at, node, "\"day1.srt\""))
    track.path = r.InputPath(at, *file, "subtitle");
}

void ReadSubtitleLanguage(CDescriptionReader& r, const Place& at, const toml::node& node,
                          disc::SubtitleTrack& track) {
  ReadLanguageCode(r, at, node, track.language);
}

void ReadForced(CDescriptionReader& r, const Place& at, const toml::node& node,
                disc::SubtitleTrack& track) {
  if (const toml::value<bool>* forced = node.as_boolean()) {
    track.forced = forced->get();
    return;
  }
  r.Fault(at.line,
          Quoted(at.key) + " in " + at.in + " is " + TypeName(node) + "; it takes true or false");
}

constexpr KeyRule<disc::SubtitleTrack> kSubtitleKeys[] = {
    {"file", ReadSubtitleFile}, {"language", ReadSubtitleLanguage}, {"forced", ReadForced}};

disc::SubtitleTrack ReadSubtitleStream(CDescriptionReader& r, const toml::node& node,
                                       const std::string& in) {
  disc::SubtitleTrack track;
  const toml::table* table = node.as_table();
  if (!table) {
    r.Fault(LineOf(node.source()), in + " is " + TypeName(node) +
                                       "; each stream is a table, e.g. { file = \"day1.srt\", "
                                       "language = \"en\" }");
    return track;
  }
  ReadKeys<disc::SubtitleTrack>(r, *table, in, kSubtitleKeys, track);
  if (!table->contains("file")) r.Fault(LineOf(node.source()), in + " has no 'file'");
  return track;
}

// ---- A title: [[title]] ------------------------------------------------------

void ReadName(CDescriptionReader& r, const Place& at, const toml::node& node, disc::Title& title) {
  if (const std::string* name = r.String(at, node, "\"Day one\"")) title.name = *name;
}

void ReadVideo(CDescriptionReader& r, const Place& at, const toml::node& node, disc::Title& title) {
  if (const std::string* video = r.String(at, node, "\"day1.m2v\""))
    title.videoPath = r.InputPath(at, *video, "video");
}

void ReadChapters(CDescriptionReader& r, const Place& at, const toml::node& node,
                  disc::Title& title) {
  const std::string* list = r.String(at, node, "\"0,5:00,12:30\"");
  std::string error;
  if (list && !disc::ParseChapterList(*list, title.chapters.times, error, "chapters"))
    r.Fault(at.line, error);
}

void ReadChapterEvery(CDescriptionReader& r, const Place& at, const toml::node& node,
                      disc::Title& title) {
  const std::string* every = r.String(at, node, "\"5m\"");
  std::string error;
  if (every && !disc::ParseChapterInterval(*every, title.chapters.interval, error, "chapter_every"))
    r.Fault(at.line, error);
}

void ReadAudio(CDescriptionReader& r, const Place& at, const toml::node& node, disc::Title& title) {
  const toml::array* streams = node.as_array();
  if (!streams) {
    r.Fault(at.line, "'audio' in " + at.in + " is " + TypeName(node) +
                         "; it takes an array of streams, e.g. [ { file = \"day1.ac3\", "
                         "language = \"en\" } ]");
    return;
  }
  for (size_t k = 0; k < streams->size(); ++k) {
    const toml::node& stream = *streams->get(k);
    const std::string in = "audio stream " + std::to_string(k + 1) + " of " + at.in;
    if (k == disc::kMaxAudioStreams)
      r.Fault(LineOf(stream.source()), in + " is one too many: a title holds at most " +
                                           std::to_string(disc::kMaxAudioStreams));
    title.audio.push_back(ReadAudioStream(r, stream, in));
  }
}

void ReadSubtitles(CDescriptionReader& r, const Place& at, const toml::node& node,
                   disc::Title& title) {
  const toml::array* streams = node.as_array();
  if (!streams) {
    r.Fault(at.line, "'subtitles' in " + at.in + " is " + TypeName(node) +
                         "; it takes an array of streams, e.g. [ { file = \"day1.srt\", "
                         "language = \"en\" } ]");
    return;
  }
  for (size_t k = 0; k < streams->size(); ++k) {
    const toml::node& stream = *streams->get(k);
    const std::string in = "subtitle stream " + std::to_string(k + 1) + " of " + at.in;
    if (k == disc::kMaxSubpictureStreams)
      r.Fault(LineOf(stream.source()), in + " is one too many: a title holds at most " +
                                           std::to_string(disc::kMaxSubpictureStreams));
    title.subtitles.push_back(ReadSubtitleStream(r, stream, in));
  }
}

constexpr KeyRule<disc::Title> kTitleKeys[] = {
    {"name", ReadName},         {"video", ReadVideo},
    {"chapters", ReadChapters}, {"chapter_every", ReadChapterEvery},
    {"audio", ReadAudio},       {"subtitles", ReadSubtitles}};

disc::Title ReadTitle(CDescriptionReader& r, const toml::node& node, size_t number) {
  disc::Title title;
  const std::string in = "[[title]] " + std::to_string(number);
  const toml::table* table = node.as_table();
  if (!table) {
    r.Fault(LineOf(node.source()), "title " + std::to_string(number) + " is " + TypeName(node) +
                                       "; each title is a [[title]] table");
    return title;
  }
  ReadKeys<disc::Title>(r, *table, in, kTitleKeys, title);
  if (!table->contains("video")) r.Fault(LineOf(node.source()), in + " has no 'video'");
  return title;
}

// ---- The disc: the keys at the top ------------------------------------------

struct DiscTarget {
  disc::Disc& disc;
  bool& labelGiven;
  uint32_t endLine = 0;
};

void ReadLabel(CDescriptionReader& r, const Place& at, const toml::node& node, DiscTarget& d) {
  const std::string* label = r.String(at, node, "\"HOLIDAY\"");
  if (!label) return;
  const size_t length = LabelLength(*label);
  if (length == 0 || length > CImageBuilder::kMaxLabelLength) {
    r.Fault(at.line, "the label has " + std::to_string(length) +
                         " characters; a disc image takes 1 to " +
                         std::to_string(CImageBuilder::kMaxLabelLength));
    return;
  }
  d.disc.label = *label;
  d.labelGiven = true;
}

void ReadEnd(CDescriptionReader& r, const Place& at, const toml::node& node, DiscTarget& d) {
  const std::string* end = r.String(at, node, "\"stop\"");
  if (!end) return;
  d.endLine = at.line;
  if (*end == "loop")
    d.disc.end = disc::EndAction::kLoop;
  else if (*end == "stop")
    d.disc.end = disc::EndAction::kStop;
  else if (*end == "menu")
    d.disc.end = disc::EndAction::kMenu;
  else
    r.Fault(at.line, "'end' takes \"loop\", \"stop\" or \"menu\", not " + Quoted(*end));
}

void ReadTitles(CDescriptionReader& r, const Place& at, const toml::node& node, DiscTarget& d) {
  const toml::array* titles = node.as_array();
  if (!titles) {
    r.Fault(at.line, "'title' is " + std::string(TypeName(node)) +
                         "; each title is a table of its own under [[title]]");
    return;
  }
  for (size_t t = 0; t < titles->size(); ++t) {
    const toml::node& title = *titles->get(t);
    if (t == disc::kMaxTitles)
      r.Fault(LineOf(title.source()), "[[title]] " + std::to_string(t + 1) +
                                          " is one too many: a disc holds at most " +
                                          std::to_string(disc::kMaxTitles));
    d.disc.titles.push_back(ReadTitle(r, title, t + 1));
  }
}

constexpr KeyRule<DiscTarget> kDiscKeys[] = {
    {"label", ReadLabel}, {"end", ReadEnd}, {"title", ReadTitles}};

// What holds only of the whole disc.
void CheckDisc(CDescriptionReader& r, const DiscTarget& d) {
  if (d.disc.titles.empty())
    r.Fault(0,
            "no [[title]]: a disc needs at least one title, e.g. [[title]] video = "
            "\"day1.m2v\"");
  if (d.disc.end == disc::EndAction::kMenu)
    r.Fault(d.endLine,
            "end = \"menu\" goes to the disc's menu after the last title, and this "
            "disc has no menus: give \"loop\" or \"stop\"");
}

// The folder of the file, absolute and ending with '/'.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  if (!folder.empty() && folder.front() == '/') return folder;
  std::string cwd(4096, '\0');
  while (!::getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE) return folder;
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  if (cwd.back() != '/') cwd += '/';
  return cwd + folder;
}

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return !in.bad();
}

}  // namespace

std::string DescriptionFault::Text() const {
  return file + ":" + (line ? std::to_string(line) + ":" : std::string()) + " " + what;
}

DiscDescription ReadDiscDescription(const std::string& path) {
  DiscDescription result;
  const std::string problem = PathProblem(path, PathUse::kReadFile);
  std::string text;
  if (!problem.empty() || !ReadText(path, text)) {
    result.faults.push_back(
        {path, 0, "the description cannot be read" + (problem.empty() ? "" : ": " + problem)});
    return result;
  }
  toml::table root;
  try {
    root = toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    result.faults.push_back({path, LineOf(e.source()), std::string(e.description())});
    return result;
  }
  CDescriptionReader reader(path, FolderOf(path));
  DiscTarget target{result.disc, result.labelGiven};
  ReadKeys<DiscTarget>(reader, root, "the disc", kDiscKeys, target);
  CheckDisc(reader, target);
  result.faults = reader.TakeFaults();
  // A table's keys come in the order of their names: the faults are put in
  // the order of the lines, those of the whole disc last.
  std::stable_sort(result.faults.begin(), result.faults.end(),
                   [](const DescriptionFault& a, const DescriptionFault& b) {
                     return (a.line ? a.line : UINT32_MAX) < (b.line ? b.line : UINT32_MAX);
                   });
  return result;
}

}  // namespace plovdek
