#include "server/pages/dictionary_answer.h"

#include <algorithm>
#include <cstdint>

#include "format/limits.h"
#include "search/readers/database.h"
#include "search/readers/dict_reader.h"
#include "server/log/server_log.h"
#include "server/pages/offered_word.h"
#include "support/text/index_form.h"

namespace vorn::tarvind {
namespace {

// A heading or paragraph of one word is stored twice: as the word and as an
// expression of one word. Its texts are among the word's, so the word's
// line stands for both and the expression is not listed again.
bool IsWordsOwnExpression(const std::string& entry, const VornLangPack& pack, search::CVornDictFile& words) {
  if (!IsExpressionKey(entry, pack)) return false;
  const std::string word = ExpressionKeyText(entry, pack);
  if (word.empty() || word.find(' ') != std::string::npos) return false;
  return words.SeekKey(word) && words.GetWord() == word;
}

// Whether a click on the entry finds what it names. The dictionary window
// puts an expression into the search field in double quotes, and the
// search looks the quoted text up by the key the indexer stores for it. A
// text that holds a double quote itself ends the quoted query early (the
// rest is no query at all), a key longer than the longest word a query can
// name is never looked up, and a text whose key comes out otherwise finds
// nothing: such entries are not offered.
bool IsSearchableExpression(const std::string& entry, const VornLangPack& pack) {
  if (entry.size() > vorn::format::kTableSection1Lengths) return false;
  const std::string text = ExpressionKeyText(entry, pack);
  if (text.find('"') != std::string::npos) return false;
  return IndexExpressionOf(text, pack) == entry;
}

// An entry as the search that finds it: a word as the query reads it (in
// single quotes when it holds the query's syntax), an expression in double
// quotes; empty when no search finds it.
std::string QueryOfEntry(const std::string& entry, search::CVornDatabase& database, int field,
                         search::CVornDictFile& words) {
  const VornLangPack& pack = database.GetLangPack();
  if (!IsExpressionKey(entry, pack)) return WordQueryText(entry, database.GetDatabaseNumber(), field);
  if (IsSearchableExpression(entry, pack) && !IsWordsOwnExpression(entry, pack, words)) {
    return search::CVornDictFile::FormatDictionaryWord(entry, pack);
  }
  return {};
}

// The entry as shown. The dictionary stores a key that began with "=" with
// the "=" moved to its end ("=value" as "value="), so an entry that ends
// with "=" may stand for either: the one a search finds is shown.
std::string ShownEntry(const std::string& entry, search::CVornDatabase& database, int field,
                       search::CVornDictFile& words) {
  const std::string shown = QueryOfEntry(entry, database, field, words);
  if (entry.size() < 2 || entry.back() != '=') return shown;
  const int16_t number = database.GetDatabaseNumber();
  if (!shown.empty() && QueryFindsPages(shown, number, field)) return shown;
  const std::string moved = QueryOfEntry("=" + entry.substr(0, entry.size() - 1), database, field, words);
  if (!moved.empty() && QueryFindsPages(moved, number, field)) return moved;
  return {};
}

// Positions the dictionary at a word as a client may send it: a word or
// words as typed, or an entry as the answers list it (an expression in
// double quotes, found by the key the indexer stores for it; a word in
// single quotes).
int SeekListedWord(search::CVornDictFile& dictionary, const std::string& word) {
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
    const std::string key = IndexExpressionOf(word.substr(1, word.size() - 2), dictionary.GetLangPack());
    if (!key.empty()) return dictionary.SeekKey(key);
  }
  // A word the answers list in single quotes ('tcp/ip'): the word inside.
  if (word.size() >= 3 && word.front() == '\'' && word.back() == '\'') {
    return dictionary.SeekWord(word.substr(1, word.size() - 2));
  }
  return dictionary.SeekWord(word);
}

}  // namespace

void BuildDictionaryAnswer(search::CVornDatabase* database, const DictionaryRequest& request, std::string& out) {
  if (request.mode != 10 && request.mode != 11) {
    TARVIND_TRACE("Invalid dictionary query");
    return;
  }
  if (database == nullptr || request.field < 0 || request.pageSize < 1 || request.pageNo < 0) {
    out += "0\n0\n";
    return;
  }
  search::CVornDictFile dictionary(static_cast<unsigned>(request.field), *database);
  const int32_t count = dictionary.GetCount();
  const int32_t size = std::min(request.pageSize, kMaxDictionaryPageSize);
  if (count <= 0) {
    out += "0\n0\n";
    return;
  }
  int32_t pageNo = request.pageNo;
  int positioned = 0;
  if (request.mode == 10) {
    const int64_t start = static_cast<int64_t>(size) * pageNo;
    if (start >= count) return;  // past the last page: nothing
    positioned = dictionary.SeekEntry(static_cast<int32_t>(start));
  } else {
    positioned = SeekListedWord(dictionary, request.word);
    if (positioned) pageNo = dictionary.GetEntryNumber() / size;
  }
  if (!positioned) {
    out += "0\n0\n";
    return;
  }
  // Whole pages: 10 entries at 5 a page are 2 pages.
  const int64_t pages = (static_cast<int64_t>(count) + size - 1) / size;
  out += std::to_string(pages) + "\n" + std::to_string(pageNo) + "\n";
  search::CVornDictFile words(static_cast<unsigned>(request.field), *database);
  for (int32_t i = 0; i < size && dictionary.IsValidEntry(); ++i) {
    const std::string shown = ShownEntry(dictionary.GetWord(), *database, request.field, words);
    if (!shown.empty()) out += shown + "\n" + std::to_string(dictionary.GetEntryCount()) + "\n";
    if (!dictionary.MoveNext()) break;
  }
}

}  // namespace vorn::tarvind
