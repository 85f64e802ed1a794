#pragma once
// The dictionary answers (query types 10 and 11): one page of a field's
// dictionary as plain lines, for the dictionary window of a search form.
//
//   <number of pages>\n<page number>\n
//   then per entry: <word>\n<number of documents>\n
//
// Type 10 asks for a page by number, type 11 for the page that holds a word
// (the first entry at or after it). Each entry is written as the search
// that finds it, which the dictionary window puts into the field: a word
// that holds the query's syntax in single quotes ('tcp/ip'), words of
// several words (a section's expression) in double quotes. An entry no
// search finds is passed over (the page holds fewer lines): a word with a
// wildcard character, an expression holding a double quote or longer than
// a query can name. An empty dictionary, or a word past its end, gives "0\n0\n"; a
// page that starts past the end gives nothing at all.
#include <string>

namespace vorn::search {
class CVornDatabase;
}  // namespace vorn::search

namespace vorn::tarvind {

struct DictionaryRequest {
  int mode = 10;       // 10 a page by number, 11 the page of a word
  int field = 0;       // field number
  int pageSize = 0;    // entries per page (at least 1)
  int pageNo = 0;      // mode 10
  std::string word;    // mode 11
};

// The most entries a page holds: a larger page size asked for is this one
// (pages are then numbered by it), so that no request makes an answer of
// any size.
inline constexpr int kMaxDictionaryPageSize = 1000;

// Appends the answer to out. A page size below 1 or a negative page number
// gives "0\n0\n"; another mode gives nothing (and a trace line).
void BuildDictionaryAnswer(search::CVornDatabase* database, const DictionaryRequest& request, std::string& out);

}  // namespace vorn::tarvind
