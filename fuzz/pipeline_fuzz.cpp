// A whole build of a file set and its image from any video bytes, without
// audio: the analysis, the multiplexer, the information files and the image.
#include <stdexcept>
#include <string>

#include "FuzzInput.h"
#include "controller/BuildController.h"
#include "platform/File.h"

namespace {

// Empties the output folder between inputs.
void Clear(const std::string& folder) {
  for (const char* sub : {"VIDEO_TS/", "AUDIO_TS/", ""})
    for (const std::string& name : plovdek::ListFolder(folder + sub))
      ::unlink((folder + sub + name).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plovdek::fuzz::InputFile file("video");
  static const std::string folder = plovdek::fuzz::WorkFolder();
  plovdek::CBuildController controller(plovdek::fuzz::QuietHost());
  controller.disc.titles.emplace_back();
  controller.disc.titles.front().videoPath = file.Hold({}, data, size);
  controller.outputFolder = folder + "out/";
  controller.imagePath = folder + "dvd.iso";
  controller.disc.label = "FUZZ";
  try {
    controller.RunBuild(4);
  } catch (const std::runtime_error&) {
    // A refusal or a failure the entry point reports. A logic error (a
    // layout that does not add up, a field read outside its structure) is a
    // fault and goes on to end the run.
  }
  Clear(folder + "out/");
  ::unlink((folder + "dvd.iso").c_str());
  return 0;
}
