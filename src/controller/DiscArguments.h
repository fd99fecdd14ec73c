// The disc a caller of the C interface asks for: the one title of
// PlovdekBuildArgs' first fields (videoPath, audioPath, the chapters) or the
// titles of its titles array, with the label and the end action.
#pragma once

#include <string>

#include "disc/Disc.h"
#include "plovdek.h"

namespace plovdek {

// The disc of args (read whole: fields past the caller's size already 0).
// False when args ask for what cannot be built, with the refusal in words
// that name the field, the title and the value at fault: both forms at
// once, a count with a null array, more titles or streams than a disc
// holds, a title without video, a stream without a file, a language that is
// no ISO 639-1 code, an end action that is none of PLOVDEK_END_* or goes to
// a menu the disc does not have.
bool DiscOfArguments(const PlovdekBuildArgs& args, disc::Disc& disc, std::string& refusal);

// Whether args give titles of their own, in either form (the description
// of PlovdekBuildFromDescription gives them instead); the refusal says which.
bool GivesTitles(const PlovdekBuildArgs& args, std::string& refusal);

}  // namespace plovdek
