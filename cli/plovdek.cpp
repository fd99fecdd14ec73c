// plovdek: the command-line host of the library. It calls the library only
// through its C interface, as any host does.
#include "plovdek.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "BuildProgress.h"
#include "CheckCommand.h"
#include "CommandLine.h"
#include "InputMessages.h"
#include "OutputPlaces.h"
#include "ProgressDisplay.h"
#include "TitleReport.h"
#include "Usage.h"

namespace {

using plovdek::cli::Clock;

// The signal (SIGINT or SIGTERM) that asked the tool to stop, 0 for none;
// the progress handler hands it to the build, which stops at its next
// progress point and removes what it wrote.
volatile std::sig_atomic_t interrupted = 0;

void OnSignal(int signalNumber) {
  if (!interrupted) interrupted = signalNumber;
}

// Taken first thing, before any file is opened: a signal from then on stops
// the tool the same way, before the build or in it. No SA_RESTART: a
// question waiting on the terminal ends at the signal too. A signal that came
// while the parent kept it blocked is taken now, as the mask opens.
void HandleSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A file-size limit makes the write fail, and the build reports it.
  std::signal(SIGXFSZ, SIG_IGN);
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGTERM);
  sigprocmask(SIG_UNBLOCK, &stopping, nullptr);
}

constexpr int kExitBuilt = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBreaksRules = 3;  // built and kept, but the disc breaks rules
// A stop by a signal exits with 128 and its number: 130 for SIGINT, 143 for
// SIGTERM, as a shell reports a command the signal ended.
constexpr int kExitBySignal = 128;

int InterruptedExit() {
  return kExitBySignal + (interrupted ? interrupted : SIGINT);
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "plovdek: %s\nTry 'plovdek --help' for more information.\n", what.c_str());
  return kExitUsage;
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

uint64_t SizeOf(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

struct Session {
  bool quiet = false;
  bool yesToAll = false;
  bool force = false;  // replaces what an earlier build left
  bool noAudio = false;
  bool verbose = false;
  bool jsonProgress = false;
  // A chapter time the title cannot keep, or a description that cannot be
  // used: a usage error once the build ends.
  bool usageRefused = false;
  std::string videoPath;                        // of the first title
  std::vector<plovdek::cli::InputFile> inputs;  // every file, with its role
  Clock::time_point start;
  std::optional<plovdek::cli::BuildProgress> progress;
  std::optional<plovdek::cli::ProgressDisplay> display;
};

bool IsWarning(int id) {
  switch (id) {
    case PLOVDEK_MESSAGE_GOP_TOO_LONG:
    case PLOVDEK_MESSAGE_VERTICAL_SIZE:
    case PLOVDEK_MESSAGE_FRAME_RATE:
    case PLOVDEK_MESSAGE_SAMPLE_RATE:
    case PLOVDEK_MESSAGE_CHROMA:
    case PLOVDEK_MESSAGE_SYSTEM_HEADER:
    case PLOVDEK_MESSAGE_CHAPTERS_MERGED:
      return true;
    default:
      return false;
  }
}

// The answer typed on the terminal: y or Y is Yes, anything else No, and so
// is the end of the input or a signal.
bool AnsweredYes() {
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

int Ask(const Session& s, int id, const std::string& line) {
  if (s.yesToAll || (id == PLOVDEK_MESSAGE_NO_AUDIO && s.noAudio)) return PLOVDEK_ANSWER_YES;
  if (!::isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "plovdek: %s [no terminal: answered No]\n", line.c_str());
    return PLOVDEK_ANSWER_NO;
  }
  std::fprintf(stderr, "plovdek: %s [y/N] ", line.c_str());
  std::fflush(stderr);
  return AnsweredYes() ? PLOVDEK_ANSWER_YES : PLOVDEK_ANSWER_NO;
}

// Messages by id and style: the outcome itself comes from the build's status.
int OnMessage(void* context, int id, const char* text, const char* /*caption*/, unsigned style) {
  auto& s = *static_cast<Session*>(context);
  auto& display = *s.display;
  std::string line = OneLine(text);
  if (style == PLOVDEK_STYLE_QUESTION_YES_NO) {
    display.Stop();
    return Ask(s, id, line);
  }
  if (id == PLOVDEK_MESSAGE_VIDEO_NOT_FOUND)
    line = plovdek::cli::VideoNotFoundLine(line, s.videoPath);
  else if (style == PLOVDEK_STYLE_STOP)
    line = plovdek::cli::WithInputCause(line, s.inputs);
  if (id == PLOVDEK_MESSAGE_CHAPTER_TIMES) {
    s.usageRefused = true;
    display.Stop();
    display.Print(stderr, "plovdek: " + line + "\nTry 'plovdek --help' for more information.");
  } else if (id == PLOVDEK_MESSAGE_DESCRIPTION) {
    // FILE:LINE: what is wrong, as a compiler says it.
    s.usageRefused = true;
    display.Stop();
    display.Print(stderr, "plovdek: " + line);
  } else if (id == PLOVDEK_MESSAGE_FILE_SET_BUILT || (id == 0 && style == PLOVDEK_STYLE_OK)) {
    if (!s.quiet) display.Hold(stdout, "plovdek: " + line);
  } else if (IsWarning(id) || style == PLOVDEK_STYLE_EXCLAMATION) {
    // A warning is printed whatever -q: the build went on past a fault.
    display.Print(stderr, "plovdek: warning: " + line);
  } else {
    display.Stop();
    display.Print(stderr, "plovdek: error: " + line);
  }
  return PLOVDEK_ANSWER_OK;
}

int OnProgress(void* context, int stage, int percent) {
  auto& s = *static_cast<Session*>(context);
  if (interrupted) return 1;
  s.display->Report(stage, percent, Clock::now());
  return 0;
}

// With --verbose: what the analyses read, before anything is written.
void OnTitle(void* context, const PlovdekTitleInfo* info) {
  auto& s = *static_cast<Session*>(context);
  if (!s.verbose) return;
  for (const std::string& line : plovdek::cli::TitleLines(*info))
    s.display->Print(stdout, "plovdek: " + line);
}

// A signal before the build began: nothing was opened or written.
int InterruptedBeforeTheBuild() {
  std::fprintf(stderr, "plovdek: interrupted before the build began: nothing was written\n");
  return InterruptedExit();
}

int ExitCode(int status) {
  const bool built = status == PLOVDEK_STATUS_BUILT || status == PLOVDEK_STATUS_CHECK_ERRORS;
  const int code = status == PLOVDEK_STATUS_CHECK_ERRORS ? kExitBreaksRules : kExitBuilt;
  // After the last point where the build could stop, it is whole.
  if (built && interrupted) {
    std::fprintf(stderr, "plovdek: the signal came as the build ended: all it wrote stays\n");
    return code;
  }
  if (status == PLOVDEK_STATUS_CANCELLED || interrupted) {
    std::fprintf(stderr, "plovdek: interrupted: the build stopped and removed what it wrote\n");
    return InterruptedExit();
  }
  return built ? code : kExitFailed;
}

// Returned by the steps of main when the tool goes on.
constexpr int kGoOn = -1;

// Where the build writes, before any work: a place it cannot write refuses
// the build, and what an earlier build left is replaced only when -y or
// --force says so or the user answers Yes. Returns kGoOn or the exit code.
int CheckOutputPlaces(const std::string& outputFolder, const std::string& imagePath,
                      const Session& s) {
  std::vector<std::string> inputs;
  for (const plovdek::cli::InputFile& input : s.inputs) inputs.push_back(input.path);
  std::string problem = plovdek::cli::OutputFolderProblem(outputFolder);
  if (problem.empty() && !imagePath.empty())
    problem = plovdek::cli::ImagePlaceProblem(imagePath, outputFolder);
  if (!problem.empty()) {
    std::fprintf(stderr, "plovdek: error: %s. Nothing was built.\n", problem.c_str());
    return kExitFailed;
  }
  const std::vector<std::string> found =
      plovdek::cli::WhatWouldBeReplaced(outputFolder, imagePath, inputs);
  if (found.empty() || s.yesToAll || s.force) return kGoOn;
  std::string what = plovdek::cli::Listed(found);
  what[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(what[0])));
  const char* it = found.size() == 1 ? "it" : "them";
  if (!::isatty(STDIN_FILENO)) {
    std::fprintf(stderr,
                 "plovdek: error: %s: nothing was replaced. To replace %s, give -y (--yes) or "
                 "--force.\n",
                 what.c_str(), it);
    return kExitFailed;
  }
  std::fprintf(stderr, "plovdek: %s. Replace %s? [y/N] ", what.c_str(), it);
  std::fflush(stderr);
  const bool yes = AnsweredYes();
  if (interrupted) return InterruptedBeforeTheBuild();
  if (yes) return kGoOn;
  std::fprintf(stderr, "plovdek: nothing was replaced\n");
  return kExitFailed;
}

// The titles as the C interface takes them, and the paths they point into.
struct TitlesForTheLibrary {
  std::vector<plovdek::cli::TitleRequest> titles;  // with absolute paths
  std::vector<std::vector<PlovdekAudioStream>> audio;
  std::vector<std::vector<PlovdekSubtitleStream>> subtitles;
  std::vector<PlovdekTitle> c;
};

void PrepareTitles(const std::vector<plovdek::cli::TitleRequest>& given, TitlesForTheLibrary& t) {
  t.titles = given;
  for (plovdek::cli::TitleRequest& title : t.titles) {
    title.video = Absolute(title.video);
    for (plovdek::cli::AudioRequest& audio : title.audio) audio.path = Absolute(audio.path);
    for (plovdek::cli::SubtitleRequest& subtitle : title.subtitles)
      subtitle.path = Absolute(subtitle.path);
  }
  t.audio.resize(t.titles.size());
  t.subtitles.resize(t.titles.size());
  for (size_t i = 0; i < t.titles.size(); ++i) {
    const plovdek::cli::TitleRequest& title = t.titles[i];
    for (const plovdek::cli::AudioRequest& audio : title.audio)
      t.audio[i].push_back({sizeof(PlovdekAudioStream), audio.path.c_str(),
                            audio.language.empty() ? nullptr : audio.language.c_str()});
    for (const plovdek::cli::SubtitleRequest& subtitle : title.subtitles)
      t.subtitles[i].push_back({sizeof(PlovdekSubtitleStream), subtitle.path.c_str(),
                                subtitle.language.empty() ? nullptr : subtitle.language.c_str(),
                                0});
    PlovdekTitle c{};
    c.size = sizeof c;
    c.name = title.name.empty() ? nullptr : title.name.c_str();
    c.videoPath = title.video.c_str();
    c.audio = t.audio[i].empty() ? nullptr : t.audio[i].data();
    c.audioCount = static_cast<uint32_t>(t.audio[i].size());
    c.chapterTimes = title.chapters.empty() ? nullptr : title.chapters.data();
    c.chapterCount = static_cast<uint32_t>(title.chapters.size());
    c.chapterInterval = title.chapterEvery;
    c.subtitles = t.subtitles[i].empty() ? nullptr : t.subtitles[i].data();
    c.subtitleCount = static_cast<uint32_t>(t.subtitles[i].size());
    t.c.push_back(c);
  }
}

// The files the session names in its messages, and the bytes the build reads.
plovdek::cli::BuildShape NoteInputs(const TitlesForTheLibrary& t, Session& s, bool image) {
  plovdek::cli::BuildShape shape{0, 0, image};
  for (const plovdek::cli::TitleRequest& title : t.titles) {
    s.inputs.push_back({"video", title.video});
    shape.videoBytes += SizeOf(title.video);
    for (const plovdek::cli::AudioRequest& audio : title.audio) {
      s.inputs.push_back({"audio", audio.path});
      shape.audioBytes += SizeOf(audio.path);
    }
    for (const plovdek::cli::SubtitleRequest& subtitle : title.subtitles)
      s.inputs.push_back({"subtitle", subtitle.path});
  }
  if (!t.titles.empty()) s.videoPath = t.titles[0].video;
  return shape;
}

// The progress the session shows: JSON lines when asked, else the line on a
// terminal unless --quiet.
void StartProgress(Session& s, const plovdek::cli::BuildShape& shape) {
  using plovdek::cli::ProgressKind;
  const ProgressKind kind = s.jsonProgress                        ? ProgressKind::kJson
                            : !s.quiet && ::isatty(STDERR_FILENO) ? ProgressKind::kLine
                                                                  : ProgressKind::kNone;
  s.start = Clock::now();
  s.progress.emplace(plovdek::cli::PlanStages(shape), s.start);
  s.display.emplace(kind, *s.progress, stderr, stdout);
}

// Ends the progress; with --verbose, each stage's time.
void EndProgress(Session& s, bool built) {
  const Clock::time_point end = Clock::now();
  s.display->Finish(built, end);
  if (s.verbose)
    std::printf("plovdek: %s\n", plovdek::cli::StageTimesLine(s.progress->StageTimes(end)).c_str());
  std::fflush(stdout);
}

// The places, handlers and flags of the build.
PlovdekBuildArgs ArgsOf(const std::string& outputFolder, const std::string& imagePath,
                        const std::string& label, Session& session) {
  PlovdekBuildArgs args{};
  args.size = sizeof args;
  args.outputFolder = outputFolder.c_str();
  args.imagePath = imagePath.c_str();
  args.volumeLabel = label.c_str();
  args.buildType = imagePath.empty() ? PLOVDEK_BUILD_FILE_SET : PLOVDEK_BUILD_FILE_SET_AND_IMAGE;
  args.messageHandler = OnMessage;
  args.messageContext = &session;
  args.progressHandler = OnProgress;
  args.progressContext = &session;
  args.titleHandler = OnTitle;
  args.titleContext = &session;
  // --force also writes an image larger than a dual-layer disc holds.
  if (session.force) args.flags |= PLOVDEK_BUILD_FLAG_FORCE;
  return args;
}

// Runs the build through the C interface; returns the exit code.
int Build(const plovdek::cli::BuildRequest& request, Session& session) {
  const std::string outputFolder = Absolute(request.output);
  const std::string imagePath = Absolute(request.image);
  // With a description, its label comes first.
  const std::string label =
      request.labelGiven ? request.label : plovdek::cli::DefaultLabel(outputFolder);
  TitlesForTheLibrary titles;
  PrepareTitles(request.titles, titles);
  const plovdek::cli::BuildShape shape = NoteInputs(titles, session, !imagePath.empty());
  if (interrupted) return InterruptedBeforeTheBuild();
  if (const int code = CheckOutputPlaces(outputFolder, imagePath, session); code != kGoOn)
    return code;
  StartProgress(session, shape);
  PlovdekBuildArgs args = ArgsOf(outputFolder, imagePath, label, session);
  args.titles = titles.c.empty() ? nullptr : titles.c.data();
  args.titleCount = static_cast<uint32_t>(titles.c.size());
  args.endAction = request.end;
  PlovdekCheckResult check{};
  check.size = sizeof check;
  args.checkResult = request.check ? &check : nullptr;  // the message handler hears what it finds
  if (interrupted) return InterruptedBeforeTheBuild();
  const int status = request.description.empty()
                         ? PlovdekBuild(&args)
                         : PlovdekBuildFromDescription(request.description.c_str(), &args);
  EndProgress(session, status == PLOVDEK_STATUS_BUILT && !session.usageRefused);
  if (session.usageRefused) return kExitUsage;
  return ExitCode(status);
}

// The session as the command line asks for it.
void TakeSession(const plovdek::cli::BuildRequest& r, Session& s) {
  s.quiet = r.quiet;
  s.yesToAll = r.yesToAll;
  s.force = r.force;
  s.noAudio = r.noAudio;
  s.verbose = r.verbose;
  s.jsonProgress = r.jsonProgress;
}

}  // namespace

int main(int argc, char** argv) {
  // The check writes nothing but its plot: a signal ends it as it comes.
  if (argc > 1 && std::strcmp(argv[1], "check") == 0) return RunCheckCommand(argc - 1, argv + 1);
  HandleSignals();
  plovdek::cli::BuildRequest request;
  const plovdek::cli::ParsedCommand parsed = plovdek::cli::ParseBuildCommand(argc, argv, request);
  switch (parsed.kind) {
    case plovdek::cli::CommandKind::kHelp:
      plovdek::cli::PrintUsage(stdout);
      return 0;
    case plovdek::cli::CommandKind::kVersion:
      std::printf("plovdek %s\n", PLOVDEK_VERSION);
      return 0;
    case plovdek::cli::CommandKind::kUsageError:
      return UsageError(parsed.error);
    case plovdek::cli::CommandKind::kBuild:
      break;
  }
  Session session;
  TakeSession(request, session);
  return Build(request, session);
}
