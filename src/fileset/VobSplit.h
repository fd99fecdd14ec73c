// What the scan of a title VOB and its split share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "fileset/TitleVobScan.h"
#include "platform/File.h"

namespace plovdek {

// The work file under which an interrupted split of an earlier build may
// have left a whole title.
inline constexpr const char* kSplitRemnant = "Vts_00_1.vob";

// Reads one sector; a short read at the end of the file leaves zeros.
size_t ReadSector(CFile& file, std::array<uint8_t, kSectorSize>& block);

}  // namespace plovdek
