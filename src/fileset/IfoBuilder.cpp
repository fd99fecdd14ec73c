#include "fileset/IfoBuilder.h"

#include <stdexcept>

namespace plovdek {

CIfoBuilder::~CIfoBuilder() = default;

void CIfoBuilder::BuildFileSet(const std::string&) {
  throw std::logic_error("the information files are not built yet");
}

}  // namespace plovdek
