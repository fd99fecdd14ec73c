// The command line of a build: the titles it gives (each VIDEO starts one,
// the AUDIO and SUBTITLE files after it are its streams), the per-title options in their
// places, a description file instead of them, where the build writes, and
// how the tool talks. Nothing is built here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plovdek.h"

namespace plovdek::cli {

struct AudioRequest {
  std::string path;      // as given
  std::string language;  // ISO 639-1; empty: the library's default
};

struct SubtitleRequest {
  std::string path;      // as given
  std::string language;  // ISO 639-1; empty: the library's default
};

struct TitleRequest {
  std::string name;   // empty: the video file's name
  std::string video;  // as given
  std::vector<AudioRequest> audio;
  std::vector<SubtitleRequest> subtitles;
  std::vector<double> chapters;  // seconds, rising; 0 implied
  double chapterEvery = 0;
};

struct BuildRequest {
  std::vector<TitleRequest> titles;  // empty with a description
  std::string description;           // --disc FILE
  std::string output, image, label;
  bool labelGiven = false;
  int32_t end = PLOVDEK_END_LOOP;
  bool endGiven = false;
  bool check = true;  // read the built disc back
  // How the tool talks and answers.
  bool quiet = false;
  bool yesToAll = false;
  bool force = false;  // replaces what an earlier build left
  bool noAudio = false;
  bool verbose = false;
  bool jsonProgress = false;
};

enum class CommandKind { kBuild, kHelp, kVersion, kUsageError };

struct ParsedCommand {
  CommandKind kind = CommandKind::kBuild;
  std::string error;  // of kUsageError, without the tool's prefix
};

// Reads argv (argv[0] the tool) into request. Two files are a VIDEO and its
// AUDIO, as ever, unless the second is a subtitle file; of three or more,
// each after the first is told video (a title of its own), audio or
// subtitles (a stream of the title before it) by its content or, for
// subtitles, its extension. --lang gives the language of the AUDIO or
// SUBTITLE file after it.
ParsedCommand ParseBuildCommand(int argc, char** argv, BuildRequest& request);

}  // namespace plovdek::cli
