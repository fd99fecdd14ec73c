// libFuzzer target: a title VOB through the verifier's stream checks (packs,
// navigation packs, buffers, video and audio streams), against a small
// title set model taken from the first bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "check/CheckFindings.h"
#include "check/CheckReporter.h"
#include "check/NavigationChecker.h"
#include "check/TitleStreamReader.h"
#include "check/VobChecker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  char path[] = "/tmp/check_vob_fuzz_XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return 0;
  const ssize_t written = ::write(fd, data + 4, size - 4);
  ::close(fd);
  if (written == static_cast<ssize_t>(size - 4)) {
    plovdek::TitleSetModel model;
    model.number = 1;
    model.ifoName = "VTS_01_0.IFO";
    model.videoSystem = data[0] & 1;
    model.aspect = data[1] & 3;
    model.hasAngleCells = data[2] & 1;
    for (uint32_t k = 0; k < (data[3] & 15); ++k) model.vobuStarts.push_back(k * 20);
    plovdek::CCheckFindings findings;
    plovdek::CCheckReporter reporter(findings);
    plovdek::CheckDiscFile part{"VIDEO_TS/VTS_01_1.VOB", path, 0, size - 4, 0};
    plovdek::CTitleStreamReader reader({part});
    plovdek::CVobChecker vob(reporter, model, {});
    vob.Run(reader);
    // Navigation times count frames of the title set's television system.
    const uint32_t timeCodeFrame = model.videoSystem == 1 ? 3600 : 3003;
    plovdek::CNavigationChecker(reporter, model, vob.vobus(), timeCodeFrame).Run();
  }
  ::unlink(path);
  return 0;
}
