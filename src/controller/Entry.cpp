// The C interface of the library (include/plovdek.h).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "check/CheckReporter.h"
#include "check/DiscChecker.h"
#include "controller/BuildCheck.h"
#include "controller/BuildController.h"
#include "controller/BuildFailure.h"
#include "controller/DiscArguments.h"
#include "controller/DiscDescription.h"
#include "controller/TitleInfo.h"
#include "platform/File.h"
#include "platform/Host.h"
#include "platform/Messages.h"

using plovdek::CBuildController;
using plovdek::CHost;

namespace {

std::string Text(const char* s) {
  return s ? std::string(s) : std::string();
}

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

// Where each field of PlovdekBuildArgs ends: a caller built with an older,
// shorter struct passes a smaller size, and a field it does not hold whole
// counts as zero.
#define PLOVDEK_FIELD_END(field) \
  (offsetof(PlovdekBuildArgs, field) + sizeof(PlovdekBuildArgs::field))
constexpr std::array<size_t, 25> kFieldEnds = {PLOVDEK_FIELD_END(size),
                                               PLOVDEK_FIELD_END(videoPath),
                                               PLOVDEK_FIELD_END(audioPath),
                                               PLOVDEK_FIELD_END(outputFolder),
                                               PLOVDEK_FIELD_END(imagePath),
                                               PLOVDEK_FIELD_END(volumeLabel),
                                               PLOVDEK_FIELD_END(buildType),
                                               PLOVDEK_FIELD_END(hostValue),
                                               PLOVDEK_FIELD_END(chapterTimes),
                                               PLOVDEK_FIELD_END(chapterCount),
                                               PLOVDEK_FIELD_END(messageHandler),
                                               PLOVDEK_FIELD_END(messageContext),
                                               PLOVDEK_FIELD_END(progressHandler),
                                               PLOVDEK_FIELD_END(progressContext),
                                               PLOVDEK_FIELD_END(chapterInterval),
                                               PLOVDEK_FIELD_END(titleHandler),
                                               PLOVDEK_FIELD_END(titleContext),
                                               PLOVDEK_FIELD_END(flags),
                                               PLOVDEK_FIELD_END(checkResult),
                                               PLOVDEK_FIELD_END(checkCallback),
                                               PLOVDEK_FIELD_END(checkContext),
                                               PLOVDEK_FIELD_END(titles),
                                               PLOVDEK_FIELD_END(titleCount),
                                               PLOVDEK_FIELD_END(endAction),
                                               sizeof(PlovdekBuildArgs)};
static_assert(kFieldEnds[kFieldEnds.size() - 2] <= sizeof(PlovdekBuildArgs));
#undef PLOVDEK_FIELD_END

PlovdekBuildArgs CopyArgs(const PlovdekBuildArgs& given) {
  PlovdekBuildArgs args{};
  size_t whole = 0;
  for (size_t end : kFieldEnds)
    if (end <= given.size) whole = std::max(whole, end);
  std::memcpy(&args, &given, std::min(whole, sizeof args));
  return args;
}

void SetDisc(CBuildController& c, plovdek::disc::Disc disc) {
  c.disc = std::move(disc);
}

void SetOutputs(CBuildController& c, const char* outputFolder, const char* imagePath,
                uint32_t hostValue) {
  c.outputFolder = Text(outputFolder);
  c.imagePath = Text(imagePath);
  c.hostValue = hostValue;
}

// Hands the host what the analyses read of each title, once they are done.
void DescribeTitlesTo(CBuildController& c, const PlovdekBuildArgs& args) {
  if (!args.titleHandler) return;
  c.inputsRead = [&c, handler = args.titleHandler, context = args.titleContext] {
    const plovdek::disc::Disc& disc = c.disc;
    for (size_t t = 0; t < disc.titles.size(); ++t) {
      PlovdekTitleInfo info = plovdek::DescribeTitle(disc, t);
      const std::string name = plovdek::disc::DisplayName(disc.titles[t]);
      info.name = name.c_str();
      handler(context, &info);
    }
  };
}

// The build writes from the moment it has made its folders, when it takes
// its work folder.
plovdek::BuildPhase PhaseOf(const CBuildController& c) {
  return c.workFolder.empty() ? plovdek::BuildPhase::kReadingInputs
                              : plovdek::BuildPhase::kWritingOutputs;
}

// Runs the build and reports a failure once through the build's host;
// returns the status.
int Run(CBuildController& controller, int32_t buildType) {
  plovdek::BuildFailure failure;
  try {
    controller.RunBuild(buildType);
    return controller.status;
  } catch (...) {
    failure = plovdek::ClassifyFailure(std::current_exception(), PhaseOf(controller));
  }
  if (!failure.text.empty()) plovdek::ShowError(controller, failure.text);
  return failure.status;
}

// The check of the disc when the caller asks for it: each finding to its
// callback, the counts to its result.
void AskForCheck(CBuildController& c, const PlovdekBuildArgs& args) {
  if (!args.checkResult) return;
  c.check.enabled = true;
  if (!args.checkCallback) return;
  c.check.onFinding = [&args](const plovdek::CheckFinding& f, const std::string& text) {
    const PlovdekCheckFinding finding = ToC(f, text);
    args.checkCallback(args.checkContext, &finding);
  };
}

void ReportCheck(const plovdek::BuildCheck::Outcome& outcome, PlovdekCheckResult& result) {
  if (result.size < sizeof(PlovdekCheckResult)) return;
  result.errors = outcome.errors;
  result.warnings = outcome.warnings;
  result.infos = outcome.infos;
  result.readable = outcome.ran && outcome.readable ? 1 : 0;
}

}  // namespace

extern "C" PLOVDEK_API void Function(const char* videoPath, const char* audioPath,
                                     const char* outputFolder, const char* imagePath,
                                     const char* volumeLabel, int32_t buildType,
                                     uint32_t hostValue) {
  const CHost host = CHost::Registered();
  try {
    auto controller = std::make_unique<CBuildController>(host);
    PlovdekBuildArgs args{};
    args.videoPath = videoPath;
    args.audioPath = audioPath;
    args.volumeLabel = volumeLabel;
    plovdek::disc::Disc disc;
    std::string refusal;
    plovdek::DiscOfArguments(args, disc, refusal);  // one title: nothing to refuse
    SetDisc(*controller, std::move(disc));
    SetOutputs(*controller, outputFolder, imagePath, hostValue);
    controller->writeTimeMap = false;
    Run(*controller, buildType);
  } catch (...) {
    // A failure while reporting a failure: nothing may cross the C boundary.
  }
}

namespace {

// The host of a build through PlovdekBuildArgs.
CHost HostOf(const PlovdekBuildArgs& args) {
  CHost host = CHost::Registered();
  // Function's hosts keep the words they have always had; these calls speak
  // in plain sentences that name the file and the value at fault.
  host.UseWording(plovdek::MessageWording::kPlain);
  if (args.messageHandler) host.UseMessageHandler(args.messageHandler, args.messageContext);
  if (args.progressHandler) host.SetCancellingProgress(args.progressHandler, args.progressContext);
  return host;
}

int Refuse(const CHost& host, const std::string& text) {
  host.Show(plovdek::kMsgLiteral, text, {}, plovdek::kStyleStop);
  return PLOVDEK_STATUS_REFUSED;
}

// Builds the disc with the outputs, handlers and check of args.
int BuildDisc(const CHost& host, const PlovdekBuildArgs& args, plovdek::disc::Disc disc) {
  auto controller = std::make_unique<CBuildController>(host);
  SetDisc(*controller, std::move(disc));
  SetOutputs(*controller, args.outputFolder, args.imagePath, args.hostValue);
  controller->forceImageSize = (args.flags & PLOVDEK_BUILD_FLAG_FORCE) != 0;
  controller->writeTimeMap = true;
  DescribeTitlesTo(*controller, args);
  AskForCheck(*controller, args);
  const int status = Run(*controller, args.buildType);
  if (args.checkResult) ReportCheck(controller->check.outcome, *args.checkResult);
  return status;
}

// The disc a description file gives, with the label of args where it gives
// none; false once its faults are told.
bool ReadDescription(const CHost& host, const std::string& path, const PlovdekBuildArgs& args,
                     plovdek::disc::Disc& disc) {
  plovdek::DiscDescription description = plovdek::ReadDiscDescription(path);
  for (const plovdek::DescriptionFault& fault : description.faults)
    host.Show(PLOVDEK_MESSAGE_DESCRIPTION, fault.Text(), {}, plovdek::kStyleStop);
  if (!description.faults.empty()) return false;
  disc = std::move(description.disc);
  if (!description.labelGiven) disc.label = Text(args.volumeLabel);
  return true;
}

}  // namespace

extern "C" PLOVDEK_API int PlovdekBuild(const PlovdekBuildArgs* given) {
  if (!given) return PLOVDEK_STATUS_REFUSED;
  try {
    const PlovdekBuildArgs args = CopyArgs(*given);
    const CHost host = HostOf(args);
    plovdek::disc::Disc disc;
    std::string refusal;
    if (!plovdek::DiscOfArguments(args, disc, refusal)) return Refuse(host, refusal);
    return BuildDisc(host, args, std::move(disc));
  } catch (...) {
    return PLOVDEK_STATUS_OUTPUT_ERROR;
  }
}

extern "C" PLOVDEK_API int PlovdekBuildFromDescription(const char* descriptionPath,
                                                       const PlovdekBuildArgs* given) {
  if (!given) return PLOVDEK_STATUS_REFUSED;
  try {
    const PlovdekBuildArgs args = CopyArgs(*given);
    const CHost host = HostOf(args);
    std::string refusal;
    if (Text(descriptionPath).empty()) return Refuse(host, "No description file is given.");
    if (plovdek::GivesTitles(args, refusal)) return Refuse(host, refusal);
    if (args.endAction != PLOVDEK_END_LOOP)
      return Refuse(host, "endAction is given, and the description gives the end (end = ...).");
    plovdek::disc::Disc disc;
    if (!ReadDescription(host, descriptionPath, args, disc)) return PLOVDEK_STATUS_REFUSED;
    return BuildDisc(host, args, std::move(disc));
  } catch (...) {
    return PLOVDEK_STATUS_OUTPUT_ERROR;
  }
}

extern "C" PLOVDEK_API uint32_t PlovdekVersion(void) {
  return PLOVDEK_VERSION_NUMBER;
}

extern "C" PLOVDEK_API void PlovdekSetMessageHandler(PlovdekMessageHandler handler, void* context) {
  plovdek::RegisterMessageHandler(handler, context);
}

extern "C" PLOVDEK_API void PlovdekSetProgressHandler(PlovdekProgressHandler handler,
                                                      void* context) {
  plovdek::RegisterProgressHandler(handler, context);
}

extern "C" PLOVDEK_API void SetMessageHandler(PlovdekMessageHandler handler, void* context) {
  PlovdekSetMessageHandler(handler, context);
}

extern "C" PLOVDEK_API void SetProgressHandler(PlovdekProgressHandler handler, void* context) {
  PlovdekSetProgressHandler(handler, context);
}

namespace {

unsigned StyleOf(plovdek::CheckSeverity severity) {
  switch (severity) {
    case plovdek::CheckSeverity::kError:
      return plovdek::kStyleStop;
    case plovdek::CheckSeverity::kWarning:
      return plovdek::kStyleExclamation;
    default:
      return plovdek::kStyleOk;
  }
}

// The counts, as far as the caller's struct holds them: the fields up to
// readable came first, unprinted later.
constexpr size_t kFirstResultSize = offsetof(PlovdekCheckResult, readable) + sizeof(int32_t);
constexpr size_t kUnprintedEnd = offsetof(PlovdekCheckResult, unprinted) + sizeof(int32_t);

void FillResult(const plovdek::CCheckFindings& findings, bool readable,
                PlovdekCheckResult* result) {
  if (!result || result->size < kFirstResultSize) return;
  result->errors = findings.Count(plovdek::CheckSeverity::kError);
  result->warnings = findings.Count(plovdek::CheckSeverity::kWarning);
  result->infos = findings.Count(plovdek::CheckSeverity::kInfo);
  result->readable = readable ? 1 : 0;
  if (result->size >= kUnprintedEnd) result->unprinted = findings.Unlisted();
}

int RunCheck(const PlovdekCheckArgs& args, PlovdekCheckResult* result) {
  const CHost host = CHost::Registered();
  plovdek::CCheckFindings findings([&](const plovdek::CheckFinding& f) {
    const std::string text = plovdek::FindingSentence(f);
    if (args.callback) {
      const PlovdekCheckFinding c = ToC(f, text);
      args.callback(args.callbackContext, &c);
    } else {
      host.Show(0, text, "plovdek check", StyleOf(f.severity));
    }
  });
  plovdek::CDiscChecker checker(findings);
  checker.progress = [&](int percent) { host.Progress(plovdek::ProgressStage::kCheck, percent); };
  if (args.plotPath) checker.plotPath = args.plotPath;
  host.Progress(plovdek::ProgressStage::kCheck, 0);
  const bool readable = plovdek::CheckDisc(checker, findings, args.path);
  FillResult(findings, readable, result);
  if (checker.plotRefused()) return 2;
  return findings.Count(plovdek::CheckSeverity::kError) > 0 || !readable ? 1 : 0;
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
