#pragma once
// How a word of the textbase is offered to a visitor (the wildcard page's
// boxes, the dictionary window's entries): as the query text that finds it
// when it is put into a search field. A stored word may hold the query's
// own syntax ("tcp/ip", "nextval(regclass", "valueerror(\"this", "and"):
// such a word is offered in single quotes, as a visitor would type it; a
// word that no query names (one holding "*", "?" or "!", which make it a
// wildcard, a single quote that would end the quoted text, or more bytes
// than a query looks up) is not offered at all.
#include <cstdint>
#include <string>

namespace vorn::tarvind {

// The query text that finds `word` (a stored word, in index form) in the
// field of the database: the word itself when the query reads it as that
// word, else the word in single quotes; empty when neither does. Each
// candidate is read by the query parser of the database and field, so the
// answer follows the parser's rules and the field's. `quoted`: only the
// quoted form is offered (a word the page is told to quote).
std::string WordQueryText(const std::string& word, int16_t database, int field, bool quoted = false);

// Whether the query text finds a page in the field of the database (its
// tree evaluated; false when it does not parse or the database is not open).
bool QueryFindsPages(const std::string& query, int16_t database, int field);

}  // namespace vorn::tarvind
