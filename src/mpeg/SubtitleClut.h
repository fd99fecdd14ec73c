// The colour lookup table of a title with subtitles (its program chain's
// PGC_CLUT) and the entries a rendered subtitle's four pixel values take
// there: the multiplexer names them in each unit's SET_COLOR, the title
// set's information file writes the table, the verifier reads both.
#pragma once

#include <array>
#include <cstdint>

namespace plovdek::spu {

// Entries of the table, 0 to 15.
inline constexpr uint8_t kClutTransparent = 0;  // the background (shown at contrast 0)
inline constexpr uint8_t kClutFill = 1;         // the letters
inline constexpr uint8_t kClutOutline = 2;      // their outline
inline constexpr uint8_t kClutAntiAlias = 3;    // one tone at the outline's outer edge

// Each entry as a program chain stores it: 0, Y, Cr, Cb (ITU-R BT.601
// levels, Y 16 to 235, Cr and Cb 128 for grey). Black and white are the
// levels' ends; the anti-alias tone is the grey between them. The entries
// past the four are the palette titles without subtitles carry.
inline constexpr uint32_t kClutBlack = 0x00108080;
inline constexpr uint32_t kClutWhite = 0x00EB8080;
inline constexpr uint32_t kClutGrey = 0x007D8080;
inline constexpr std::array<uint32_t, 16> kSubtitleClut = {
    kClutBlack, kClutWhite, kClutBlack, kClutGrey,  // transparent, fill, outline, anti-alias
    0x0051F05A, 0x00902235, 0x00286DF0, 0x00CA4892, 0x00AAAEA4, 0x00DE8948,
    0x00AEB76D, 0x0049A6DC, 0x00616389, 0x0098BC51, 0x0037B389, 0x00718947,
};

}  // namespace plovdek::spu
