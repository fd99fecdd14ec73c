#include "image/VolumeLabel.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/ByteWriter.h"

namespace plovdek {

namespace {

// OSTA CS0 compression IDs (UDF 2.1.1).
constexpr uint8_t kCompression8 = 8;
constexpr uint8_t kCompression16 = 16;
constexpr char32_t kLastLatin1 = 0xFF;
constexpr char32_t kLastUcs2 = 0xFFFF;
constexpr char32_t kReplacement = 0xFFFD;

// UTF-8 lead bytes: the payload bits they keep and the continuation bytes
// behind them.
struct Utf8Lead {
  uint8_t mask, value, payload;
  size_t continuation;
  char32_t lowest;  // the smallest code point in this form (no overlong forms)
};
constexpr std::array<Utf8Lead, 3> kUtf8Leads = {{
    {0xE0, 0xC0, 0x1F, 1, 0x80},
    {0xF0, 0xE0, 0x0F, 2, 0x800},
    {0xF8, 0xF0, 0x07, 3, 0x10000},
}};
constexpr uint8_t kContinuationMask = 0xC0;
constexpr uint8_t kContinuationValue = 0x80;
constexpr uint8_t kContinuationPayload = 0x3F;

// The one character at text[at]; advances at.
char32_t NextCharacter(std::string_view text, size_t& at) {
  const auto lead = static_cast<uint8_t>(text[at++]);
  for (const Utf8Lead& form : kUtf8Leads) {
    if ((lead & form.mask) != form.value || at + form.continuation > text.size()) continue;
    char32_t c = lead & form.payload;
    size_t k = 0;
    for (; k < form.continuation; ++k) {
      const auto next = static_cast<uint8_t>(text[at + k]);
      if ((next & kContinuationMask) != kContinuationValue) break;
      c = (c << 6) | (next & kContinuationPayload);
    }
    if (k < form.continuation || c < form.lowest) break;
    at += form.continuation;
    return c;
  }
  return lead;  // ASCII, or a stray byte taken as Latin-1
}

std::u32string Characters(std::string_view text) {
  std::u32string characters;
  for (size_t at = 0; at < text.size();) characters += NextCharacter(text, at);
  return characters;
}

}  // namespace

size_t LabelLength(std::string_view label) {
  return Characters(label).size();
}

std::string IsoVolumeLabel(std::string_view label) {
  std::string iso;
  for (char32_t c : Characters(label)) {
    if (c >= 'a' && c <= 'z')
      iso += static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
      iso += static_cast<char>(c);
    else
      iso += '_';
  }
  return iso;
}

void WriteUdfVolumeLabel(ByteWriter& w, size_t offset, size_t width, std::string_view label) {
  const std::u32string characters = Characters(label);
  const bool narrow = std::all_of(characters.begin(), characters.end(),
                                  [](char32_t c) { return c <= kLastLatin1; });
  const size_t unit = narrow ? 1 : 2;
  // The compression ID and the length byte frame the characters.
  const size_t fit = std::min(characters.size(), (width - 2) / unit);
  w.Fill(offset, width, 0);
  w.U8(offset, narrow ? kCompression8 : kCompression16);
  for (size_t i = 0; i < fit; ++i) {
    const char32_t c = characters[i] > kLastUcs2 ? kReplacement : characters[i];
    if (narrow)
      w.U8(offset + 1 + i, static_cast<uint8_t>(c));
    else
      w.Be16(offset + 1 + 2 * i, static_cast<uint16_t>(c));
  }
  w.U8(offset + width - 1, static_cast<uint8_t>(1 + fit * unit));
}

}  // namespace plovdek
