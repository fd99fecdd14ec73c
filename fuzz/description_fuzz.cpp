// A disc description of any bytes: read into a disc or into faults with their
// lines, never a crash.
#include "FuzzInput.h"
#include "controller/DiscDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plovdek::fuzz::InputFile file("disc.toml");
  const plovdek::DiscDescription description =
      plovdek::ReadDiscDescription(file.Hold({}, data, size));
  for (const plovdek::DescriptionFault& fault : description.faults) (void)fault.Text();
  return 0;
}
