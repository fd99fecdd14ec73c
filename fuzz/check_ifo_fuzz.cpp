// libFuzzer target: an information file (both kinds) through the verifier's
// reader. Every finding is fine; a crash, a hang or a sanitizer report is not.
#include <cstddef>
#include <cstdint>
#include <span>

#include "check/CheckFindings.h"
#include "check/CheckReporter.h"
#include "check/IfoChecker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  plovdek::CCheckFindings findings;
  plovdek::CCheckReporter reporter(findings);
  plovdek::CIfoChecker checker(reporter);
  plovdek::IfoSetSizes sizes;
  sizes.ifoBytes = size;
  sizes.bupBytes = size;
  sizes.titleVobBytes = 1 << 20;
  const plovdek::ManagerModel manager = checker.CheckManager(bytes, sizes);
  const plovdek::TitleSetModel set = checker.CheckTitleSet(1, bytes, sizes);
  checker.CheckManagerAgainstTitleSet(manager, set, bytes, sizes);
  checker.ReadMenu(0, bytes, size);
  checker.ReadMenu(1, bytes, size);
  checker.CompareBackup("VTS_01_0.IFO", bytes, bytes.subspan(0, size / 2));
  return 0;
}
