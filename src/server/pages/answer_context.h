#pragma once
// What the answer pages of one request read: the project's open textbase,
// the query tree and result list, the request's numbers, and the addresses
// of the programs that the pages link to. The query object fills one for
// each answer (answer_pages.cpp); tests fill it by hand.
#include <string>

#include "search/results/result_list.h"

namespace vorn::search {
class CVornDatabase;
class CVornSearch;
}  // namespace vorn::search

namespace vorn::tarvind {

struct AnswerContext {
  // The project's open textbase (not owned): titles, documents, document
  // handlers, field definitions and configuration.
  search::CVornDatabase* database = nullptr;
  // The query tree that marks the hits (not owned); null: nothing marked.
  search::CVornSearch* tree = nullptr;
  // The documents found, in the order they are shown.
  search::CVornResultList list;
  // A word of the search, left out by the full word store, when it found
  // nothing ("" for none).
  std::string leftOutWord;
  // The project's index name (the "dbid" of every link).
  std::string indexName;

  int resNo = 0;       // stored result list (0: none)
  int pageNo = 0;      // 0-based
  int listType = 1;    // 1 titles, 2 with first words, 3 with passages
  int titleCount = 0;  // items per page
  int position = 0;    // the document of a document answer

  // The web gateway ("Gallun.exe" under the CGI root) and the frame program
  // that links go to when the project has a toolbar.
  std::string gatewayURL;
  std::string frameURL;
};

// The path of a template of the project: its configuration folder + "/" +
// name; empty without a database.
std::string ProjectTemplatePath(const search::CVornDatabase* database, const std::string& name);

}  // namespace vorn::tarvind
