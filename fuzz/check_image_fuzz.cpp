// Feeds arbitrary bytes to the verifier's disc image reader as an image in
// memory: whatever the lengths and offsets say, it must neither fault nor
// read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "check/ImageChecker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plovdek::CCheckFindings findings;
  plovdek::CImageChecker checker;
  checker.findings = &findings;
  checker.CheckImageBytes(std::span<const uint8_t>(data, size), "fuzz.iso");
  return 0;
}
