// What a build read of a title's inputs, as the C interface hands it to a
// host (PlovdekTitleInfo): the analyses' results, and the few fields read
// beside them from the inputs' first bytes (the video's bit rate and scan,
// each audio stream's bit rate and length).
#pragma once

#include <string>

#include "disc/Disc.h"
#include "plovdek.h"

namespace plovdek {

// The description of title `index` (from 0) of the disc, once its analyses
// are done; an input that cannot be read again leaves the fields read from
// it 0. The name is left null: its text must outlive the handler's call.
PlovdekTitleInfo DescribeTitle(const disc::Disc& disc, size_t index);

}  // namespace plovdek
