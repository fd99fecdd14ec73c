// What --verbose says: the title as the build read it (PlovdekTitleInfo),
// and the time of each stage once the build ends.
#pragma once

#include <string>
#include <vector>

#include "BuildProgress.h"
#include "plovdek.h"

namespace plovdek::cli {

// The lines of one title, without the tool's prefix: "video: 720 x 480,
// 4:3, ..." and "audio: AC-3, 48 kHz, ...", or "audio 1: ...", "audio 2:
// ..." for each of several streams; on a disc of several titles, a first
// line "title 2 of 3: NAME". Fields past info->size are taken as 0.
std::vector<std::string> TitleLines(const PlovdekTitleInfo& info);
// "times: reading the inputs 0.02 s, multiplexing 1.20 s, ..., in all 1.30 s".
std::string StageTimesLine(const std::vector<StageTime>& times);
// A stage's name as a person reads it: "multiplexing".
const char* StageName(int stage);
// A stage's name in the JSON progress lines: "multiplex".
const char* StageKey(int stage);
// Seconds as a clock shows them: "0:05", "1:02:03".
std::string ClockTime(double seconds);

}  // namespace plovdek::cli
