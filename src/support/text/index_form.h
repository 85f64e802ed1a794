#pragma once
// How a typed text meets the index.
//
// The indexer stores each real word of a section as its stripped text (see
// VornWord::GetStriptWord) mapped through the pack, and, for fields that keep
// expressions, the section's expression (VornSection::MakeExpression). A
// query, a dictionary look-up or a wildcard term that goes through these
// cuts and maps its text with the same code and the same pack, so any word
// copied from a page finds that page: "sécurité" under a pack whose letters
// are ASCII is stored and looked up as "sécurit", "__init__" as "init".
#include <string>
#include <string_view>
#include <vector>

#include "support/text/language_pack.h"

// Each real word of the text in index form, in order; none for a text of
// white space and punctuation only.
std::vector<std::string> IndexWordsOf(std::string_view text, const VornLangPack& pack);

// The expression the indexer stores for a section that holds the text;
// words receives the number of real words it covers.
std::string IndexExpressionOf(std::string_view text, const VornLangPack& pack, int* words = nullptr);

// Whether a stored key is an expression: it holds the marker 0xA0 (see
// VornSection::kExpressionBlank) outside any character. In UTF-8 text 0xA0
// is also the last byte of characters such as "à" (C3 A0) or "Р" (D0 A0):
// those belong to words. In single-byte text every 0xA0 is a marker.
bool IsExpressionKey(std::string_view key, const VornLangPack& pack);

// A stored key as text to show: every marker a blank, without the blank
// that ends a one-word expression. A word's key is returned as it is.
std::string ExpressionKeyText(std::string_view key, const VornLangPack& pack);
