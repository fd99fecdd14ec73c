// The C interface of the library (include/plovdek.h).
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "controller/BuildController.h"
#include "controller/Messages.h"
#include "platform/File.h"
#include "platform/Host.h"

using plovdek::CBuildController;
using plovdek::CFileException;
using plovdek::CHost;

namespace {

std::string Text(const char* s) {
  return s ? std::string(s) : std::string();
}

}  // namespace

extern "C" PLOVDEK_API void Function(const char* videoPath, const char* audioPath,
                                     const char* outputFolder, const char* imagePath,
                                     const char* volumeLabel, int32_t buildType,
                                     uint32_t hostValue) {
  const CHost host = CHost::Registered();
  try {
    auto controller = std::make_unique<CBuildController>(host);
    controller->videoPath = Text(videoPath);
    controller->audioPath = Text(audioPath);
    controller->outputFolder = Text(outputFolder);
    controller->imagePath = Text(imagePath);
    controller->volumeLabel = Text(volumeLabel);
    controller->hostValue = hostValue;
    try {
      controller->RunBuild(buildType);
    } catch (const CFileException& e) {
      plovdek::ShowError(*controller, e.what());
    } catch (const std::bad_alloc&) {
      plovdek::ShowError(*controller, "The build stopped: out of memory.");
    } catch (const std::exception& e) {
      plovdek::ShowError(*controller, std::string("The build stopped: ") + e.what());
    }
  } catch (...) {
    // A failure while reporting a failure: nothing may cross the C boundary.
  }
}

extern "C" PLOVDEK_API void SetMessageHandler(PlovdekMessageHandler handler, void* context) {
  plovdek::RegisterMessageHandler(handler, context);
}

extern "C" PLOVDEK_API void SetProgressHandler(PlovdekProgressHandler handler, void* context) {
  plovdek::RegisterProgressHandler(handler, context);
}
