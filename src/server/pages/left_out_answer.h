#pragma once
// Why a search finds nothing, when it is the word store's doing: the indexer
// keeps the words a full word store left out in WORDS/LEFTOUT.LST
// (docs/formats/left-out-words.md); a search that finds nothing and names
// one of them is answered so, not as a word that does not exist.
#include <string>

namespace vorn::search {
class CVornDatabase;
class CVornSearch;
}  // namespace vorn::search

namespace vorn::tarvind {

// The first word of the query tree that the textbase's list of left-out
// words holds; "" when there is none (or no list, or no tree). The list is
// read once per textbase and kept until its file changes.
std::string LeftOutWordOf(const search::CVornDatabase* database, const search::CVornSearch* tree);

// The answer's text for such a word (IDS_SEARCH_WORD_LEFT_OUT).
std::string LeftOutAnswer(const std::string& word);

}  // namespace vorn::tarvind
