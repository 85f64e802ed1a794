#include "server/pages/offered_word.h"

#include "format/limits.h"
#include "search/query/query_boolean.h"
#include "search/query/query_context.h"
#include "search/query/query_parser.h"
#include "search/query/query_word.h"
#include "search/readers/search_host.h"
#include "support/project/field_defs.h"

namespace vorn::tarvind {
namespace {

using search::CVornSearch;

// Whether the tree looks the word up: a word node of exactly that word, or
// an OR one of whose sides is one (a quoted word is looked up as typed and
// without the punctuation at its edges).
bool LooksUp(const CVornSearch* node, const std::string& word) {
  if (node == nullptr) return false;
  switch (node->GetKind()) {
    case CVornSearch::kWordNode:
      return static_cast<const search::CVornSearchWord*>(node)->GetWord() == word;
    case CVornSearch::kOrNode: {
      const auto* either = static_cast<const search::CVornSearchBoolean*>(node);
      return LooksUp(either->GetLeft(), word) || LooksUp(either->GetRight(), word);
    }
    default:
      return false;
  }
}

bool Finds(const std::string& query, const std::string& word, int16_t database, int field) {
  search::CVornParseSearch parser;
  const std::unique_ptr<CVornSearch> tree = parser.Parse(query, field, database);
  return LooksUp(tree.get(), word);
}

}  // namespace

std::string WordQueryText(const std::string& word, int16_t database, int field, bool quoted) {
  // The query looks no longer word up: the dictionary keeps it, no search
  // finds it.
  if (word.empty() || word.size() > vorn::format::kTableSection1Lengths) return {};
  // A field of numbers or dates reads no words: its entries are what is
  // typed there.
  if (search::QueryFieldRule(database, field) & (FIELDRULE_NUMFIELD | FIELDRULE_DATE)) return word;
  if (!quoted && Finds(word, word, database, field)) return word;
  const std::string inQuotes = "'" + word + "'";
  if (Finds(inQuotes, word, database, field)) return inQuotes;
  return {};
}

bool QueryFindsPages(const std::string& query, int16_t database, int field) {
  if (search::VornGetDatabase(database) == nullptr) return false;
  search::CVornParseSearch parser;
  const std::unique_ptr<CVornSearch> tree = parser.Parse(query, field, database);
  return tree != nullptr && tree->GetCount(CVornSearch::kFresh) > 0;
}

}  // namespace vorn::tarvind
