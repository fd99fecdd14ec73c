#include "image/ImageBuilder.h"

#include <stdexcept>

namespace plovdek {

CImageBuilder::~CImageBuilder() = default;

void CImageBuilder::BuildImage(const std::string&, const std::string&, const std::string&) {
  throw std::logic_error("the disc image is not built yet");
}

}  // namespace plovdek
