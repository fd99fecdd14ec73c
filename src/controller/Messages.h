// The numbered messages of the system, with their styles.
#pragma once

#include <string_view>

#include "platform/Host.h"
#include "platform/Wnd.h"

namespace plovdek {

enum MessageId : int {
  kMsgLiteral = 0,
  kMsgVideoNotFound = 110,
  kMsgOutputNotAbsolute = 116,
  kMsgOutputNotAssigned = 117,
  kMsgNoDrive = 119,
  kMsgFileSetBuilt = 120,
  kMsgNoAudio = 125,
  kMsgGopTooLong = 126,
  kMsgVerticalSize = 127,
  kMsgFrameRate = 128,
  kMsgSampleRate = 129,
  kMsgChroma = 130,
  kMsgSystemHeader = 131,
  kMsgBuildType = 143,
  kMsgChapterTimes = PLOVDEK_MESSAGE_CHAPTER_TIMES,
  kMsgChaptersMerged = PLOVDEK_MESSAGE_CHAPTERS_MERGED,
};

struct MessageText {
  int id;
  std::string_view text;
  unsigned style;
};

inline constexpr MessageText kMessageTable[] = {
    {kMsgVideoNotFound, "Video file is not found !!!", kStyleStop},
    {kMsgOutputNotAbsolute, "Enter the full path for output file\n\ne.g.  d:\\folder\\file.vob",
     kStyleStop},
    {kMsgOutputNotAssigned, "Output file name is not assigned", kStyleStop},
    {kMsgNoDrive, "You have to select a drive that will simulate DVD drive", kStyleStop},
    {kMsgFileSetBuilt, "DVD Files have been successfully built", kStyleExclamation},
    {kMsgNoAudio, "Audio file is not found!!!\n\nDo you want to proceed without audio???",
     kStyleQuestionYesNo},
    {kMsgGopTooLong, "The frame number contained in GOP is over 18.\n\nDVD spec. violation.",
     kStyleStop},
    {kMsgVerticalSize, "The vertical size is not 480 pixels.\n\nDVD spec. violation.", kStyleStop},
    {kMsgFrameRate, "The frame rate is 30 or 25 frames per second.\n\nDVD spec. violation.",
     kStyleStop},
    {kMsgSampleRate, "The audio sampling rate is not 48kHz.\n\nDVD spec. violation.", kStyleStop},
    {kMsgChroma, "The chroma format is not 4:2:0.\n\nDVD spec violation.", kStyleStop},
    {kMsgSystemHeader, "The system header format is not DVD compatible.", kStyleStop},
    {kMsgBuildType,
     "Incorrect build type\n\n1 - Building program stream\n2 - Building VOB stream\n3 - Building "
     "DVD files",
     kStyleStop},
};

// The literal messages.
inline constexpr std::string_view kImagePathMissingText =
    "Please enter or select a file name for saving the image file.\n(like d:\\myimage.img)";
inline constexpr std::string_view kImagePathMissingCaption = "Warning!!!";
inline constexpr std::string_view kImageBuiltText = "The image file is successfully built!";
inline constexpr std::string_view kImageBuiltCaption = "Good News!!!";

constexpr const MessageText* FindMessage(int id) {
  for (const MessageText& m : kMessageTable)
    if (m.id == id) return &m;
  return nullptr;
}

// Shows a numbered message with its style; returns the button pressed.
inline int ShowMessage(const CWnd& worker, int id) {
  const MessageText* m = FindMessage(id);
  return worker.MessageBox(id, m ? m->text : std::string_view("?"), {}, m ? m->style : kStyleStop);
}

// Shows a literal text with the stop icon (a refusal or failure the numbered
// messages do not cover).
inline int ShowError(const CWnd& worker, std::string_view text) {
  return worker.MessageBox(kMsgLiteral, text, {}, kStyleStop);
}

}  // namespace plovdek
