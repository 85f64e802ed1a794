/*
 * Estimates what a request will cost by reading its text, without running it. RequestCost::Of
 * walks the lines once and fills a record with the type, the page numbers and totals over the
 * search fields; the record's const methods turn these into an estimated answer size and a costly
 * verdict. The free functions at the end each parse the request anew and share no state, so they
 * may be called in any order.
 */
#include "server/query_port/request_cost.h"

#include <algorithm>

#include "server/loop/socket_io.h"

namespace vorn::tarvind {
namespace {

// The lines of a list request: type, project, resNo, pageNo, listType,
// titleCount; a search then has its highest field number and the fields.
constexpr size_t kListTypeLine = 4;
constexpr size_t kTitleCountLine = 5;
constexpr size_t kFirstFieldLine = 7;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool HasExpensiveOperator(std::string_view text) {
  if (text.find_first_of("*?!/^|") != std::string_view::npos) return true;
  // "near" as a word, in any case, between blanks or parentheses: "(near"
  // and "near(" as well.
  const auto edge = [](char c) { return IsBlank(c) || c == '(' || c == ')'; };
  // Adding to `at` instead of subtracting from size() keeps texts under four bytes out of the
  // loop; the unsigned difference would wrap. "nearby" fails the end test, as 'b' is no edge.
  for (size_t at = 0; at + 4 <= text.size(); ++at) {
    const bool start = at == 0 || edge(text[at - 1]);
    const bool end = at + 4 == text.size() || edge(text[at + 4]);
    if (!start || !end) continue;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (std::equal(text.begin() + at, text.begin() + at + 4, "near", [&](char c, char n) { return lower(c) == n; })) {
      return true;
    }
  }
  return false;
}

// Runs of letters, digits and other word bytes between blanks, parentheses
// and quotes.
int CountWords(std::string_view text) {
  int words = 0;
  bool inWord = false;
  for (const char c : text) {
    const bool separator = IsBlank(c) || c == '(' || c == ')' || c == '"' || c == '\'' || c == ',';
    if (!separator && !inWord) ++words;
    inWord = !separator;
  }
  return words;
}

bool IsListAnswer(int type) { return type == 1 || type == 4 || type == 5; }

}  // namespace

RequestCost RequestCost::Of(std::string_view request) {
  RequestCost cost;
  size_t line = 0;
  size_t start = 0;
  // The second condition gives an empty request one pass; a final line end adds no further line.
  while (start < request.size() || (start == request.size() && line == 0)) {
    size_t end = request.find('\n', start);
    if (end == std::string_view::npos) end = request.size();
    const std::string_view text = request.substr(start, end - start);
    if (line == 0) {
      cost.type = ParseLenientNumber(text);
    } else if (line == kListTypeLine) {
      cost.listType = ParseLenientNumber(text);
    } else if (line == kTitleCountLine) {
      cost.titleCount = ParseLenientNumber(text);
      // A count without its line end may be cut short, so it is not complete and IsQuickRequest
      // turns it down.
      cost.complete = end < request.size();
    } else if (line >= kFirstFieldLine && cost.type == 1) {
      cost.hasOperator = cost.hasOperator || HasExpensiveOperator(text);
      cost.words += CountWords(text);
      cost.searchBytes += text.size();
    }
    ++line;
    start = end + 1;
    // Only a search's lines after the page lines matter.
    if (line > kTitleCountLine && cost.type != 1) break;
  }
  return cost;
}

size_t RequestCost::Extracts() const {
  // A negative count becomes 0 before the cast, which would make it huge.
  return listType == 2 || listType == 3 ? static_cast<size_t>(std::max(titleCount, 0)) : 0;
}

size_t RequestCost::AnswerBytes() const {
  return static_cast<size_t>(std::max(titleCount, 0)) * kTitleBytes + Extracts() * kExtractBytes;
}

bool RequestCost::IsCostly() const {
  if (!IsListAnswer(type)) return false;
  if (type == 1 && (hasOperator || words > kMostPlainWords || searchBytes > kMostPlainSearchBytes)) return true;
  // Titles alone: 512 give 131072 bytes and stay plain, 513 are costly. With extracts a title
  // weighs 2304 bytes, so 57 (131328) are costly.
  return AnswerBytes() > kMostPlainAnswerBytes;
}

bool IsExpensiveRequest(std::string_view request) { return RequestCost::Of(request).IsCostly(); }

bool IsQuickRequest(std::string_view request) {
  const RequestCost cost = RequestCost::Of(request);
  if (cost.type == 10 || cost.type == 11) return true;
  if (cost.type != 1 && cost.type != 4) return false;
  return cost.complete && cost.listType == 1 && !cost.IsCostly();
}

QueryLane LaneOfRequest(std::string_view request) {
  const RequestCost cost = RequestCost::Of(request);
  // Decided before the cost, since IsCostly is false for type 3 and would leave it in the plain
  // lane.
  if (cost.type == 3) return QueryLane::kDocument;
  return cost.IsCostly() ? QueryLane::kExpensive : QueryLane::kPlain;
}

}  // namespace vorn::tarvind
