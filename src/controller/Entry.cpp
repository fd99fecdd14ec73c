// The C interface of the library (include/plovdek.h).
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "check/CheckReporter.h"
#include "check/DiscChecker.h"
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

namespace {

PlovdekCheckFinding ToC(const plovdek::CheckFinding& f, const std::string& text) {
  PlovdekCheckFinding c{};
  c.severity = static_cast<int32_t>(f.severity);
  c.file = f.file.c_str();
  c.place = static_cast<int32_t>(f.place);
  c.offset = f.offset;
  c.field = f.field.c_str();
  c.found = f.found.c_str();
  c.expected = f.expected.c_str();
  c.text = text.c_str();
  return c;
}

int RunCheck(const PlovdekCheckArgs& args, PlovdekCheckResult* result) {
  const CHost host = CHost::Registered();
  plovdek::CCheckFindings findings([&](const plovdek::CheckFinding& f) {
    const std::string text = plovdek::FindingSentence(f);
    if (args.callback) {
      const PlovdekCheckFinding c = ToC(f, text);
      args.callback(args.callbackContext, &c);
    } else {
      host.Show(
          0, text, "plovdek check",
          f.severity == plovdek::CheckSeverity::kError ? plovdek::kStyleStop : plovdek::kStyleOk);
    }
  });
  plovdek::CDiscChecker checker(findings);
  checker.progress = [&](int percent) { host.Progress(plovdek::ProgressStage::kCheck, percent); };
  if (args.plotPath) checker.plotPath = args.plotPath;
  bool readable = false;
  host.Progress(plovdek::ProgressStage::kCheck, 0);
  try {
    readable = checker.Check(args.path);
  } catch (const CFileException& e) {
    plovdek::CheckFinding f;
    f.file = e.path();
    f.field = "file";
    f.found = e.reason();
    f.text = std::string("cannot be read: ") + e.what();
    findings.Add(f);
  } catch (const std::bad_alloc&) {
    plovdek::CheckFinding f;
    f.field = "memory";
    f.text = "The check stopped: out of memory.";
    findings.Add(f);
  } catch (const std::exception& e) {
    plovdek::CheckFinding f;
    f.field = "check";
    f.text = std::string("The check stopped: ") + e.what();
    findings.Add(f);
  }
  const int errors = findings.Count(plovdek::CheckSeverity::kError);
  if (result && result->size >= sizeof(PlovdekCheckResult)) {
    result->errors = errors;
    result->warnings = findings.Count(plovdek::CheckSeverity::kWarning);
    result->infos = findings.Count(plovdek::CheckSeverity::kInfo);
    result->readable = readable ? 1 : 0;
  }
  return errors > 0 || !readable ? 1 : 0;
}

}  // namespace

extern "C" PLOVDEK_API int PlovdekCheck(const PlovdekCheckArgs* args, PlovdekCheckResult* result) {
  if (!args || args->size < sizeof(PlovdekCheckArgs) || !args->path) return 2;
  try {
    return RunCheck(*args, result);
  } catch (...) {
    return 1;  // a failure while reporting a failure: nothing may cross the C boundary
  }
}
