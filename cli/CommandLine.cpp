#include "CommandLine.h"

#include <getopt.h>

#include <cstring>
#include <optional>

#include "InputKind.h"
#include "InputMessages.h"
#include "disc/ChapterTimes.h"

namespace plovdek::cli {

namespace {

// A disc image's label holds at most this many characters.
constexpr size_t kMaxLabelCharacters = 30;

// The options of a build.
enum {
  kOperand = 1,  // a file, as getopt_long hands it in order
  kImage = 256,
  kLabel,
  kNoAudio,
  kChapters,
  kChapterEvery,
  kForce,
  kProgress,
  kNoCheck,
  kName,
  kLang,
  kEnd,
  kDisc,
};
const option kOptions[] = {{"output", required_argument, nullptr, 'o'},
                           {"image", required_argument, nullptr, kImage},
                           {"label", required_argument, nullptr, kLabel},
                           {"no-audio", no_argument, nullptr, kNoAudio},
                           {"chapters", required_argument, nullptr, kChapters},
                           {"chapter-every", required_argument, nullptr, kChapterEvery},
                           {"name", required_argument, nullptr, kName},
                           {"lang", required_argument, nullptr, kLang},
                           {"end", required_argument, nullptr, kEnd},
                           {"disc", required_argument, nullptr, kDisc},
                           {"no-check", no_argument, nullptr, kNoCheck},
                           {"yes", no_argument, nullptr, 'y'},
                           {"force", no_argument, nullptr, kForce},
                           {"verbose", no_argument, nullptr, 'v'},
                           {"progress", required_argument, nullptr, kProgress},
                           {"quiet", no_argument, nullptr, 'q'},
                           {"help", no_argument, nullptr, 'h'},
                           {"version", no_argument, nullptr, 'V'},
                           {nullptr, 0, nullptr, 0}};
// '-': the files come in order among the options, for the options that
// belong to the title or the stream after them.
constexpr char kOptionLetters[] = "o:yvqhV";
constexpr char kShortOptions[] = "-:o:yvqhV";

std::string Quoted(const std::string& text) {
  // Appended piece by piece: `"'" + text` draws a false -Wrestrict from
  // GCC 12's inlined operator+ in Release builds.
  std::string quoted(1, '\'');
  quoted += text;
  quoted += '\'';
  return quoted;
}

// Characters of UTF-8 text: every byte but the continuation bytes.
size_t Characters(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// As the library takes a language: ISO 639-1, two lower-case letters.
bool IsLanguageCode(const std::string& code) {
  return code.size() == 2 && std::islower(static_cast<unsigned char>(code[0])) &&
         std::islower(static_cast<unsigned char>(code[1]));
}

// An argument that reads as options (a file name after --): a long option
// by its name, or short options whose every letter is one, up to one that
// takes the rest as its value.
bool LooksLikeAnOption(const std::string& argument) {
  if (argument.rfind("--", 0) == 0) {
    const std::string name = argument.substr(2, argument.find('=') - 2);
    for (const option& o : kOptions)
      if (o.name && name == o.name) return true;
    return false;
  }
  if (argument.size() < 2 || argument[0] != '-') return false;
  for (size_t i = 1; i < argument.size(); ++i) {
    const char* known = argument[i] == ':' ? nullptr : std::strchr(kOptionLetters, argument[i]);
    if (!known) return false;
    if (known[1] == ':') return true;
  }
  return true;
}

// A file or a per-title option, in the order of the command line.
struct Item {
  int option = kOperand;
  std::string value;
  std::vector<double> times;  // of --chapters
  double every = 0;           // of --chapter-every
};

// The per-title options not yet taken by a title or a stream.
struct Pending {
  std::optional<std::string> name;
  std::optional<std::vector<double>> chapters;
  std::optional<double> every;
  std::optional<std::string> language;

  bool ForTitle() const { return name || chapters || every; }
  void ApplyTo(TitleRequest& title) {
    if (name) title.name = *name;
    if (chapters) title.chapters = *chapters;
    if (every) title.chapterEvery = *every;
    name.reset();
    chapters.reset();
    every.reset();
  }
};

// The hint for a file after -- that reads as an option; empty for none.
std::string OptionAfterDoubleDash(const std::vector<Item>& items) {
  for (const Item& item : items)
    if (item.option == kOperand && LooksLikeAnOption(item.value))
      return " ('" + item.value +
             "' comes after -- and so names a file: put the options before --)";
  return {};
}

class TitleAssembler {
 public:
  TitleAssembler(const std::vector<Item>& items, std::vector<TitleRequest>& titles)
      : items_(items), titles_(titles) {
    for (const Item& item : items) files_ += item.option == kOperand;
  }

  // The titles of the items; false with the error.
  bool Assemble(std::string& error) {
    for (const Item& item : items_)
      if (!Take(item, error)) return false;
    return Finish(error);
  }

 private:
  bool Take(const Item& item, std::string& error) {
    switch (item.option) {
      case kName:
        pending_.name = item.value;
        return true;
      case kChapters:
        pending_.chapters = item.times;
        return true;
      case kChapterEvery:
        pending_.every = item.every;
        return true;
      case kLang:
        pending_.language = item.value;
        return true;
      default:
        return TakeFile(item.value, error);
    }
  }

  bool TakeFile(const std::string& path, std::string& error) {
    if (titles_.empty()) return StartTitle(path, error);
    std::string cause;
    const InputKind kind = KindOfInput(path, cause);
    // Two files are a VIDEO and its AUDIO, whatever the second holds (the
    // build names what is wrong with it), unless it is a subtitle file.
    if (files_ == 2)
      return kind == InputKind::kSubtitle ? AddSubtitle(path, error) : AddAudio(path, error);
    switch (kind) {
      case InputKind::kVideo:
        return StartTitle(path, error);
      case InputKind::kAudio:
        return AddAudio(path, error);
      case InputKind::kSubtitle:
        return AddSubtitle(path, error);
      case InputKind::kUnknown:
        error = Quoted(path) +
                " is neither a video nor an audio file that a DVD takes (MPEG-2 video; AC-3, "
                "MPEG audio, WAV or AIFF) nor a subtitle file (.srt, .ass, .ssa, .vtt, .idx, "
                ".sub), so it is no title's VIDEO, AUDIO or SUBTITLE" +
                OptionAfterDoubleDash(items_);
        return false;
      case InputKind::kUnreadable:
        error = "too many files for one title (VIDEO and at most one AUDIO), and " + Quoted(path) +
                " cannot be read to tell whether it starts a title or is audio of one: " + cause +
                OptionAfterDoubleDash(items_);
        return false;
    }
    return false;
  }

  bool StartTitle(const std::string& path, std::string& error) {
    if (titles_.size() == PLOVDEK_MAX_TITLES) {
      error = Quoted(path) + " would be title " + std::to_string(titles_.size() + 1) +
              "; a disc holds at most " + std::to_string(PLOVDEK_MAX_TITLES);
      return false;
    }
    titles_.push_back({});
    titles_.back().video = path;
    pending_.ApplyTo(titles_.back());
    return true;
  }

  bool AddAudio(const std::string& path, std::string& error) {
    TitleRequest& title = titles_.back();
    if (title.audio.size() == PLOVDEK_MAX_AUDIO_STREAMS) {
      error = Quoted(path) + " would be audio stream " + std::to_string(title.audio.size() + 1) +
              " of title " + std::to_string(titles_.size()) + " (" + title.video +
              "); a title holds at most " + std::to_string(PLOVDEK_MAX_AUDIO_STREAMS);
      return false;
    }
    title.audio.push_back({path, pending_.language.value_or(std::string())});
    pending_.language.reset();
    return true;
  }

  bool AddSubtitle(const std::string& path, std::string& error) {
    TitleRequest& title = titles_.back();
    if (title.subtitles.size() == PLOVDEK_MAX_SUBTITLE_STREAMS) {
      error = Quoted(path) + " would be subtitle stream " +
              std::to_string(title.subtitles.size() + 1) + " of title " +
              std::to_string(titles_.size()) + " (" + title.video + "); a title holds at most " +
              std::to_string(PLOVDEK_MAX_SUBTITLE_STREAMS);
      return false;
    }
    title.subtitles.push_back({path, pending_.language.value_or(std::string())});
    pending_.language.reset();
    return true;
  }

  // Options after the last file: with one title they are its own, given
  // anywhere; with several, each belongs before the file it is for.
  bool Finish(std::string& error) {
    if (titles_.size() == 1) {
      pending_.ApplyTo(titles_[0]);
      // A language given anywhere is the one stream's, when there is one.
      TitleRequest& title = titles_[0];
      if (pending_.language && title.audio.size() + title.subtitles.size() == 1) {
        (title.audio.empty() ? title.subtitles[0].language : title.audio[0].language) =
            *pending_.language;
        pending_.language.reset();
      }
    }
    if (pending_.ForTitle()) {
      error =
          "--name, --chapters and --chapter-every come before the VIDEO of their title: one is "
          "given after the last VIDEO";
      return false;
    }
    if (pending_.language) {
      error = "--lang " + *pending_.language +
              " comes after the last AUDIO or SUBTITLE: it gives the language of the AUDIO or "
              "SUBTITLE file after it";
      return false;
    }
    return true;
  }

  const std::vector<Item>& items_;
  std::vector<TitleRequest>& titles_;
  size_t files_ = 0;
  Pending pending_;
};

// Takes one option that goes into how the tool talks; false for another.
bool TakeSessionOption(int c, BuildRequest& r) {
  switch (c) {
    case kNoAudio:
      r.noAudio = true;
      return true;
    case 'y':
      r.yesToAll = true;
      return true;
    case kForce:
      r.force = true;
      return true;
    case 'v':
      r.verbose = true;
      return true;
    case 'q':
      r.quiet = true;
      return true;
    case kNoCheck:
      r.check = false;
      return true;
    default:
      return false;
  }
}

bool ReadEnd(const std::string& value, int32_t& end, std::string& error) {
  if (value == "loop") {
    end = PLOVDEK_END_LOOP;
  } else if (value == "stop") {
    end = PLOVDEK_END_STOP;
  } else if (value == "menu") {
    error =
        "--end menu goes to the disc's menu after the last title, and this disc has no menus: "
        "give --end loop or --end stop";
    return false;
  } else {
    error = "--end takes loop, stop or menu, not " + Quoted(value);
    return false;
  }
  return true;
}

// Takes one option of where the build writes and what follows the titles;
// false for another.
bool TakeDiscOption(int c, const std::string& value, BuildRequest& r, std::string& error,
                    bool& taken) {
  taken = true;
  switch (c) {
    case 'o':
      r.output = value;
      return true;
    case kImage:
      r.image = value;
      return true;
    case kLabel:
      r.label = value;
      r.labelGiven = true;
      return true;
    case kDisc:
      r.description = value;
      return true;
    case kEnd:
      r.endGiven = true;
      return ReadEnd(value, r.end, error);
    case kProgress:
      if (value != "json") {
        error = "--progress takes json, not " + Quoted(value);
        return false;
      }
      r.jsonProgress = true;
      return true;
    default:
      taken = false;
      return true;
  }
}

// A file or an option that belongs to a title or a stream, as an item.
bool TakeTitleOption(int c, const std::string& value, std::vector<Item>& items,
                     std::string& error) {
  Item item{c, value, {}, 0};
  switch (c) {
    case kChapters:
      if (!disc::ParseChapterList(value, item.times, error)) return false;
      break;
    case kChapterEvery:
      if (!disc::ParseChapterInterval(value, item.every, error)) return false;
      break;
    case kLang:
      if (!IsLanguageCode(value)) {
        error = "--lang " + Quoted(value) +
                " is no ISO 639-1 language code (two lower-case letters, e.g. en, de)";
        return false;
      }
      break;
  }
  items.push_back(std::move(item));
  return true;
}

}  // namespace

namespace {

// Reads the options; the files and per-title options go into items in
// their order. Returns kBuild to go on.
ParsedCommand ReadOptions(int argc, char** argv, BuildRequest& r, std::vector<Item>& items) {
  optind = 0;  // getopt_long starts afresh, for each command line read
  opterr = 0;
  int c;
  int scanning;  // optind before the call, for the argument of an unknown option
  std::string error;
  while ((scanning = optind, c = getopt_long(argc, argv, kShortOptions, kOptions, nullptr)) != -1) {
    if (TakeSessionOption(c, r)) continue;
    const std::string value = optarg ? optarg : "";
    bool taken = false;
    if (!TakeDiscOption(c, value, r, error, taken)) return {CommandKind::kUsageError, error};
    if (taken) continue;
    switch (c) {
      case kOperand:
      case kName:
      case kChapters:
      case kChapterEvery:
      case kLang:
        if (!TakeTitleOption(c, value, items, error)) return {CommandKind::kUsageError, error};
        break;
      case 'h':
        return {CommandKind::kHelp, {}};
      case 'V':
        return {CommandKind::kVersion, {}};
      case ':':
        return {CommandKind::kUsageError,
                std::string("option '") + argv[optind - 1] + "' needs a value"};
      default:
        return {CommandKind::kUsageError, UnknownOption(argc, argv, scanning)};
    }
  }
  // After --, every argument names a file.
  for (int i = optind; i < argc; ++i) items.push_back({kOperand, argv[i], {}, 0});
  return {};
}

// A description gives the titles and their options, the label and the end.
std::string DescriptionConflict(const BuildRequest& r, const std::vector<Item>& items) {
  for (const Item& item : items) {
    if (item.option == kOperand)
      return "--disc and the file " + Quoted(item.value) +
             " exclude each other: the description gives the titles";
    return "--disc and --name, --chapters, --chapter-every or --lang exclude each other: the "
           "description gives each title's";
  }
  if (r.endGiven) return "--disc and --end exclude each other: the description gives the end";
  if (r.labelGiven) return "--disc and --label exclude each other: the description gives the label";
  return {};
}

bool AnyTitleWithoutAudio(const std::vector<TitleRequest>& titles) {
  for (const TitleRequest& title : titles)
    if (title.audio.empty()) return true;
  return false;
}

// The usage errors of options that do not go together; empty when none.
std::string Conflicts(const BuildRequest& r) {
  if (r.output.empty()) return "no output folder given (-o DIR)";
  if (r.noAudio && !AnyTitleWithoutAudio(r.titles))
    return r.titles.size() == 1 ? "--no-audio and an AUDIO file exclude each other"
                                : "--no-audio is given, and every title has AUDIO";
  if (r.labelGiven && r.label.empty()) return "the label must not be empty";
  if (r.image.empty() && r.labelGiven) return "--label needs --image";
  if (Characters(r.label) > kMaxLabelCharacters)
    return "the label has " + std::to_string(Characters(r.label)) +
           " characters; a disc image takes at most " + std::to_string(kMaxLabelCharacters);
  return {};
}

std::string Titles(BuildRequest& r, const std::vector<Item>& items) {
  if (!r.description.empty()) return DescriptionConflict(r, items);
  bool anyFile = false;
  for (const Item& item : items) anyFile |= item.option == kOperand;
  if (!anyFile) return "no VIDEO file given (nor --disc FILE)";
  std::string error;
  TitleAssembler(items, r.titles).Assemble(error);
  return error;
}

}  // namespace

ParsedCommand ParseBuildCommand(int argc, char** argv, BuildRequest& request) {
  request = {};
  std::vector<Item> items;
  const ParsedCommand read = ReadOptions(argc, argv, request, items);
  if (read.kind != CommandKind::kBuild) return read;
  std::string error = Titles(request, items);
  if (error.empty()) error = Conflicts(request);
  if (!error.empty()) return {CommandKind::kUsageError, error};
  return {};
}

}  // namespace plovdek::cli
