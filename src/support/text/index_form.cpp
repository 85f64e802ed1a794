#include "support/text/index_form.h"

#include "support/text/sections.h"

namespace {

constexpr auto kMarker = static_cast<unsigned char>(VornSection::kExpressionBlank);

// Length of the UTF-8 character at key[i], or 0 when no whole character
// starts there. A no-break space (C2 A0) never stays in a key, since the
// word cutter takes it for white space: C2 A0 in a key is a stray byte
// followed by a marker.
std::size_t Utf8CharacterAt(std::string_view key, std::size_t i) {
  const auto lead = static_cast<unsigned char>(key[i]);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (i + length > key.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(key[i + k]);
    if (next < 0x80 || next > 0xBF) return 0;
  }
  if (lead == 0xC2 && static_cast<unsigned char>(key[i + 1]) == kMarker) return 0;
  return length;
}

// Calls mark(i) for each marker of the key, in order.
template <class Mark>
void ForEachMarker(std::string_view key, const VornLangPack& pack, Mark mark) {
  for (std::size_t i = 0; i < key.size();) {
    if (pack.IsUtf8()) {
      if (const std::size_t length = Utf8CharacterAt(key, i)) {
        i += length;
        continue;
      }
    }
    if (static_cast<unsigned char>(key[i]) == kMarker) mark(i);
    ++i;
  }
}

// A section over the text with the caller's pack, which outlives it (the
// pointer does not own the pack).
VornSection SectionOf(std::string_view text, const VornLangPack& pack) {
  return VornSection(nullptr, std::string(text), VornLangPackPtr(VornLangPackPtr(), &pack));
}

}  // namespace

std::vector<std::string> IndexWordsOf(std::string_view text, const VornLangPack& pack) {
  VornSection section = SectionOf(text, pack);
  std::vector<std::string> words;
  for (VornWord* word = section.GetFirstWord(); word != nullptr; word = section.GetNextWord(word)) {
    std::string index = word->GetStriptWord();
    pack.ToIndex(index);
    words.push_back(std::move(index));
  }
  return words;
}

std::string IndexExpressionOf(std::string_view text, const VornLangPack& pack, int* words) {
  VornSection section = SectionOf(text, pack);
  return section.MakeExpression(words);
}

bool IsExpressionKey(std::string_view key, const VornLangPack& pack) {
  bool found = false;
  ForEachMarker(key, pack, [&](std::size_t) { found = true; });
  return found;
}

std::string ExpressionKeyText(std::string_view key, const VornLangPack& pack) {
  std::string text(key);
  std::size_t last = std::string::npos;
  ForEachMarker(key, pack, [&](std::size_t i) {
    text[i] = ' ';
    last = i;
  });
  if (last != std::string::npos && last + 1 == text.size()) text.pop_back();
  return text;
}
