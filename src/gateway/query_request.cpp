/*
 * Turns form parameters into the text sent to the query port: bare values, one a line, so their
 * order and number carry the meaning. ReadRequestParams fills the common values first;
 * BuildQueryRequest then picks the lines by query type. The helpers append as they go and stop at
 * the first value that fails, leaving its reason. After a failure the text may hold a partial
 * request, so callers must go by the returned bool.
 */
#include "gateway/query_request.h"

#include <cstdio>
#include <utility>

namespace vorn::gallun {
namespace {

// The fallback serves an absent parameter only; "pageNo=" stays empty, and ListHead then refuses
// it.
std::string Lookup(const ParamMap& params, const char* name, const char* fallback) {
  const auto found = params.find(name);
  return found == params.end() ? std::string(fallback) : found->second;
}

bool Present(const ParamMap& params, const char* name, std::string& value, std::string& why) {
  const auto found = params.find(name);
  if (found == params.end() || found->second.empty()) {
    why = std::string("the request has no ") + name;
    return false;
  }
  value = found->second;
  return true;
}

// The table's order is the order of the lines sent. Since dbid and resNo default to empty, leaving
// them out of the form fails here.
bool ListHead(const RequestParams& r, std::string& text, std::string& why) {
  const std::pair<const std::string*, const char*> values[] = {{&r.qtype, "qtype"},   {&r.dbid, "dbid"},
                                                               {&r.resNo, "resNo"},   {&r.pageNo, "pageNo"},
                                                               {&r.listType, "listType"}, {&r.titleCount, "titleCount"}};
  for (const auto& [value, name] : values) {
    if (value->empty()) {
      why = std::string("the request has no ") + name;
      return false;
    }
    text += *value + "\n";
  }
  return true;
}

bool SearchLines(const ParamMap& params, std::string& text, std::string& why) {
  const auto max = params.find("maxfieldno");
  if (max == params.end()) {
    why = "the search form sent no maxfieldno";
    return false;
  }
  const int maxField = LeadingNumber(max->second);
  if (maxField < 0 || maxField > kMaxFieldNumber) {
    why = "the field count maxfieldno is not between 0 and " + std::to_string(kMaxFieldNumber);
    return false;
  }
  text += max->second + "\n";
  bool any = false;
  // The bound is the highest field number, not a count: maxfieldno 2 gives three lines, for f000,
  // f001 and f002. An absent field still gets its empty line, or the later fields would move up to
  // a wrong number.
  for (int n = 0; n <= maxField; ++n) {
    char name[8];
    std::snprintf(name, sizeof name, "f%03d", n);
    const auto field = params.find(name);
    if (field != params.end()) {
      text += field->second;
      any = any || !field->second.empty();
    }
    text += "\n";
  }
  if (!any) why = "the search has no text in any field";
  return any;
}

}  // namespace

// Without qtype, out is left untouched. Otherwise every member is overwritten, so it can be called
// again after the parameters change, as the word-list form does.
bool ReadRequestParams(const ParamMap& params, RequestParams& out) {
  const auto qtype = params.find("qtype");
  if (qtype == params.end()) return false;
  out.qtype = qtype->second;
  out.dbid = Lookup(params, "dbid", "");
  out.resNo = Lookup(params, "resNo", "");
  out.pageNo = Lookup(params, "pageNo", "0");
  out.listType = Lookup(params, "listType", "1");
  out.titleCount = Lookup(params, "titleCount", "20");
  return true;
}

// The type selects the layout, while the first line sent is request.qtype as text; the caller
// keeps the two in step.
bool BuildQueryRequest(int type, const RequestParams& request, const ParamMap& params, std::string& text,
                       std::string* why) {
  text.clear();
  std::string value;
  std::string reason;
  bool built = false;
  switch (type) {
    case 1:
      built = ListHead(request, text, reason) && SearchLines(params, text, reason);
      break;
    case 3:
    case 5:
      built = ListHead(request, text, reason) && Present(params, "docNo", value, reason);
      if (built) text += value + "\n";
      break;
    case 4:
      built = ListHead(request, text, reason);
      break;
    case 10:
    case 11: {
      std::string field, size;
      built = Present(params, "dbid", value, reason) && Present(params, "fieldNo", field, reason) &&
              Present(params, "pageSize", size, reason);
      if (!built) break;
      // Four lines are common to both types; the fifth is the page number for type 10 and the word
      // for type 11.
      text = request.qtype + "\n" + request.dbid + "\n" + field + "\n" + size + "\n";
      if (type == 10) {
        // An absent pageNo has already become "0", so only an empty one fails.
        built = !request.pageNo.empty();
        if (!built) reason = "the request has no pageNo";
        text += request.pageNo + "\n";
      } else {
        built = Present(params, "word", value, reason);
        text += value + "\n";
      }
      break;
    }
    // Type 6 ends here too: HandleRequest has turned it into type 1 before calling.
    default:
      reason = "query type " + std::to_string(type) + " is not one the gateway passes on (1, 3, 4, 5, 6, 10, 11)";
      break;
  }
  if (!built && why != nullptr) *why = reason;
  return built;
}

bool AnswersHTML(int type) { return type != 10 && type != 11; }

// Type 5 also sends a docNo but keeps the ordinary header.
bool ShowsDocument(int type) { return type == 3; }

}  // namespace vorn::gallun
