#pragma once
// DocumentExtract: the text a result list shows under a title. List type 2
// gives the first words of the document (HTML-escaped), list type 3 the
// passage around its first hit, an HTML copy of the words with the hits in
// <SPAN class="highlight">. The document's handler parses its stored text
// (or its file, for a dynamic index) through a highlight request; a
// passage's parse starts near the hit once the document is mapped
// (passage_seek.h).
//
// One extract maker per answer page, used by one query thread. The parsers
// it takes from the database go back when it is destroyed.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "server/pages/passage_seek.h"
#include "support/handler/highlight_wrapper.h"

class VornParseFile;

namespace vorn::html {
class VornTaggedOutput;
}  // namespace vorn::html

namespace vorn::search {
class CVornDatabase;
}  // namespace vorn::search

namespace vorn::tarvind {

class DocumentExtract {
 public:
  // Extract sizes in real words: the first words of list type 2 and the
  // passage of list type 3.
  static constexpr int kFirstWords = 200;
  static constexpr int kPassageWords = 45;
  // Words are counted, but one word may be any length (a page of one word
  // and 16 million hyphens): an extract also stops at this many bytes of
  // text, so that a list page stays a list page.
  static constexpr size_t kMaxExtractBytes = 2048;

  // The text cut to at most `limit` bytes at a character boundary (UTF-8
  // sequences stay whole), with " ..." after a cut; then HTML-escaped.
  static std::string BoundedHTML(std::string_view text, size_t limit = kMaxExtractBytes);

  // listType 2 or 3; any other type makes empty extracts. query marks the
  // hits of a passage (not owned; may be null).
  DocumentExtract(search::CVornDatabase* database, int listType, VornHitMarker* query);
  ~DocumentExtract();
  DocumentExtract(const DocumentExtract&) = delete;
  DocumentExtract& operator=(const DocumentExtract&) = delete;

  // The extract of text textNo; empty when the document cannot be read or
  // has no parser.
  std::string Of(int32_t textNo);

  // The highlight request the extracts are made with (tests turn the
  // passage's window off to compare it with the plain collection).
  VornHighlightWrapper& Request() { return m_request; }
  // How passages find their start near the hit (passage_seek.h).
  PassageSeek& Seek() { return m_seek; }

 private:
  VornParseFile* ParserFor(int fileType);

  search::CVornDatabase* m_database;
  int m_listType;
  VornHighlightWrapper m_request;
  PassageSeek m_seek;
  std::unique_ptr<html::VornTaggedOutput> m_taggedOutput;
  std::map<int, VornParseFile*> m_parsers;  // by document type, given back at destruction
};

}  // namespace vorn::tarvind
