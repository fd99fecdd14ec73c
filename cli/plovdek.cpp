// plovdek: the command-line host of the library. It calls the library only
// through its C interface, as any host does.
#include "plovdek.h"

#include "CheckCommand.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kImageBuiltText = "The image file is successfully built!";

void PrintUsage(std::FILE* out) {
  std::fputs(
      "Usage: plovdek [options] VIDEO [AUDIO] -o DIR\n"
      "Builds a DVD-Video file set (DIR/VIDEO_TS, DIR/AUDIO_TS) from an MPEG-2 video\n"
      "elementary stream and one audio stream (AC-3, MPEG audio, WAV or AIFF).\n"
      "\n"
      "Options:\n"
      "  -o, --output DIR    folder that receives VIDEO_TS and AUDIO_TS (required)\n"
      "      --image FILE    also write a UDF/ISO 9660 disc image of the file set\n"
      "      --label TEXT    volume label of the image (default: from DIR's name)\n"
      "      --no-audio      build without audio when no AUDIO is given\n"
      "  -y, --yes           answer Yes to every question\n"
      "  -q, --quiet         print errors only; no progress bar\n"
      "  -h, --help          show this help\n"
      "  -V, --version       show the version\n",
      out);
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "plovdek: %s\nTry 'plovdek --help' for more information.\n", what.c_str());
  return 2;
}

std::string Absolute(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::vector<char> cwd(4096);
  while (!::getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE) return path;
    cwd.resize(cwd.size() * 2);
  }
  std::string base(cwd.data());
  if (base.back() != '/') base += '/';
  std::string rest = path;
  while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  return base + rest;
}

// A label from the output folder's name: ISO 9660 d-characters, at most 30.
std::string DefaultLabel(const std::string& outputFolder) {
  std::string name = outputFolder;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  name = name.substr(name.find_last_of('/') + 1);
  std::string label;
  for (char c : name) {
    if (label.size() == 30) break;
    if (c >= 'a' && c <= 'z')
      label += static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      label += c;
    else
      label += '_';
  }
  return label.empty() ? "DVD_VIDEO" : label;
}

std::string OneLine(const char* text) {
  std::string line;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += *p;
    }
  }
  return line;
}

const char* StageName(int stage) {
  switch (stage) {
    case PLOVDEK_STAGE_AUDIO:
      return "audio packets";
    case PLOVDEK_STAGE_MULTIPLEX:
      return "multiplexing";
    case PLOVDEK_STAGE_NAVIGATION:
      return "navigation";
    case PLOVDEK_STAGE_TITLE_SCAN:
      return "title scan";
    case PLOVDEK_STAGE_SPLIT:
      return "splitting";
    case PLOVDEK_STAGE_IMAGE:
      return "disc image";
    default:
      return "working";
  }
}

struct Session {
  bool quiet = false;
  bool yesToAll = false;
  bool noAudio = false;
  bool progressBar = false;
  bool fileSetBuilt = false;
  bool imageBuilt = false;
  bool failed = false;
  int stage = 0;  // stage whose bar is on the line, 0 for none
  int percent = -1;

  void EndBar() {
    if (stage != 0) std::fputc('\n', stderr);
    stage = 0;
    percent = -1;
  }
};

bool IsWarning(int id) {
  switch (id) {
    case 126:
    case 127:
    case 128:
    case 129:
    case 130:
    case 131:
      return true;
    default:
      return false;
  }
}

int OnMessage(void* context, int id, const char* text, const char* /*caption*/, unsigned style) {
  auto& s = *static_cast<Session*>(context);
  s.EndBar();
  std::string line = OneLine(text);
  if (style == PLOVDEK_STYLE_QUESTION_YES_NO) {
    if (s.yesToAll || (id == 125 && s.noAudio)) return PLOVDEK_ANSWER_YES;
    if (!::isatty(STDIN_FILENO)) {
      std::fprintf(stderr, "plovdek: %s [no terminal: answered No]\n", line.c_str());
      return PLOVDEK_ANSWER_NO;
    }
    std::fprintf(stderr, "plovdek: %s [y/N] ", line.c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) return PLOVDEK_ANSWER_NO;
    return (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) ? PLOVDEK_ANSWER_YES
                                                                       : PLOVDEK_ANSWER_NO;
  }
  if (id == PLOVDEK_MESSAGE_FILE_SET_BUILT) {
    s.fileSetBuilt = true;
    if (!s.quiet) std::printf("plovdek: %s\n", line.c_str());
  } else if (id == 0 && std::strcmp(text, kImageBuiltText) == 0) {
    s.imageBuilt = true;
    if (!s.quiet) std::printf("plovdek: %s\n", line.c_str());
  } else if (IsWarning(id) || style == PLOVDEK_STYLE_OK) {
    if (!s.quiet) std::fprintf(stderr, "plovdek: warning: %s\n", line.c_str());
  } else {
    s.failed = true;
    std::fprintf(stderr, "plovdek: error: %s\n", line.c_str());
  }
  std::fflush(stdout);
  return PLOVDEK_ANSWER_OK;
}

void OnProgress(void* context, int stage, int percent) {
  auto& s = *static_cast<Session*>(context);
  if (!s.progressBar) return;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  if (stage != s.stage) {
    s.EndBar();
    s.stage = stage;
  } else if (percent == s.percent) {
    return;
  }
  s.percent = percent;
  constexpr int kWidth = 40;
  int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\r%-14s [%s%s] %3d%%", StageName(stage), std::string(filled, '#').c_str(),
               std::string(kWidth - filled, ' ').c_str(), percent);
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "check") == 0) return RunCheckCommand(argc - 1, argv + 1);
  enum { kImage = 256, kLabel, kNoAudio };
  const option options[] = {{"output", required_argument, nullptr, 'o'},
                            {"image", required_argument, nullptr, kImage},
                            {"label", required_argument, nullptr, kLabel},
                            {"no-audio", no_argument, nullptr, kNoAudio},
                            {"yes", no_argument, nullptr, 'y'},
                            {"quiet", no_argument, nullptr, 'q'},
                            {"help", no_argument, nullptr, 'h'},
                            {"version", no_argument, nullptr, 'V'},
                            {nullptr, 0, nullptr, 0}};

  Session session;
  std::string output, image, label;
  bool labelGiven = false;
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":o:yqhV", options, nullptr)) != -1) {
    switch (c) {
      case 'o':
        output = optarg;
        break;
      case kImage:
        image = optarg;
        break;
      case kLabel:
        label = optarg;
        labelGiven = true;
        break;
      case kNoAudio:
        session.noAudio = true;
        break;
      case 'y':
        session.yesToAll = true;
        break;
      case 'q':
        session.quiet = true;
        break;
      case 'h':
        PrintUsage(stdout);
        return 0;
      case 'V':
        std::printf("plovdek %s\n", PLOVDEK_VERSION);
        return 0;
      case ':':
        return UsageError(std::string("option '") + argv[optind - 1] + "' needs a value");
      default:
        return UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  std::vector<std::string> inputs(argv + optind, argv + argc);
  if (inputs.empty()) return UsageError("no VIDEO file given");
  if (inputs.size() > 2) return UsageError("too many files: give VIDEO and at most one AUDIO");
  if (output.empty()) return UsageError("no output folder given (-o DIR)");
  if (session.noAudio && inputs.size() == 2)
    return UsageError("--no-audio and an AUDIO file exclude each other");
  if (labelGiven && label.empty()) return UsageError("the label must not be empty");
  if (image.empty() && labelGiven) return UsageError("--label needs --image");
  if (label.size() > 30)
    return UsageError("the label has " + std::to_string(label.size()) +
                      " characters; a disc image takes at most 30");

  const std::string video = Absolute(inputs[0]);
  const std::string audio = inputs.size() == 2 ? Absolute(inputs[1]) : std::string();
  const std::string outputFolder = Absolute(output);
  const std::string imagePath = Absolute(image);
  if (!labelGiven) label = DefaultLabel(outputFolder);
  const int buildType = image.empty() ? PLOVDEK_BUILD_FILE_SET : PLOVDEK_BUILD_FILE_SET_AND_IMAGE;

  session.progressBar = !session.quiet && ::isatty(STDERR_FILENO);
  SetMessageHandler(OnMessage, &session);
  SetProgressHandler(OnProgress, &session);
  Function(video.c_str(), audio.c_str(), outputFolder.c_str(), imagePath.c_str(), label.c_str(),
           buildType, 0);
  session.EndBar();
  SetMessageHandler(nullptr, nullptr);
  SetProgressHandler(nullptr, nullptr);

  const bool succeeded =
      session.fileSetBuilt && (buildType == PLOVDEK_BUILD_FILE_SET || session.imageBuilt);
  return succeeded ? 0 : 1;
}
