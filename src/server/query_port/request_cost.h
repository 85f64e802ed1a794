#pragma once
// What a query-port request will cost, read from the request itself before
// any thread takes it: the scheduler's lane (query_scheduler.h) and whether
// the event loop may answer it itself follow from it.
//
// The syntax alone does not say it: a search of one common word asking for
// the first words of 100,000 titles reads every document and answers
// megabytes, while a wildcard may cost a millisecond. So a list answer
// (types 1, 4, 5) is weighed by what its page asks for (titles, and the
// extracts under them, each read from its document) and a search by its
// text (wildcards, proximity, and the number of its words: a long Boolean
// search merges many word sets).
#include <cstddef>
#include <string_view>

namespace vorn::tarvind {

enum class QueryLane { kPlain, kExpensive, kDocument };

struct RequestCost {
  // Above these a request is costly. The page of a list answer is guessed
  // at its largest: every title asked for found, each line of a title some
  // 256 bytes, each extract up to its 2,048 bytes.
  static constexpr size_t kMostPlainAnswerBytes = 128 * 1024;
  static constexpr size_t kTitleBytes = 256;
  static constexpr size_t kExtractBytes = 2048;
  static constexpr int kMostPlainWords = 16;  // over all fields
  static constexpr size_t kMostPlainSearchBytes = 512;

  int type = 0;
  int listType = 0;
  int titleCount = 0;
  bool complete = false;      // the page lines (list type, title count) are there
  bool hasOperator = false;   // a wildcard or proximity operator in a field
  int words = 0;              // words of all fields
  size_t searchBytes = 0;     // bytes of all fields

  // Reads the request's lines as the query task reads them.
  static RequestCost Of(std::string_view request);
  // Extracts the page asks for (list types 2 and 3 read a document per title).
  size_t Extracts() const;
  size_t AnswerBytes() const;
  bool IsCostly() const;
};

// The lane of a request: a document answer (type 3), a costly request
// (IsExpensiveRequest), or plain.
QueryLane LaneOfRequest(std::string_view request);
// Whether a request asks for much work or a large answer: a search (type 1)
// with a wildcard or proximity operator, more than kMostPlainWords words or
// kMostPlainSearchBytes bytes of search text; or a list answer (types 1, 4
// and 5) whose page may pass kMostPlainAnswerBytes.
bool IsExpensiveRequest(std::string_view request);
// Whether a request is answered from little work: a request of the plain
// lane that lists titles only (list type 1: the first words and the
// passages read the documents), or a dictionary page.
bool IsQuickRequest(std::string_view request);

}  // namespace vorn::tarvind
