#include "gateway/query_request.h"

#include <cstdio>

namespace gallun {
namespace {

std::string Lookup(const ParamMap& params, const char* name, const char* fallback) {
  const auto found = params.find(name);
  return found == params.end() ? std::string(fallback) : found->second;
}

bool Present(const ParamMap& params, const char* name, std::string& value) {
  const auto found = params.find(name);
  if (found == params.end() || found->second.empty()) return false;
  value = found->second;
  return true;
}

bool ListHead(const RequestParams& r, std::string& text) {
  for (const std::string* value : {&r.qtype, &r.dbid, &r.resNo, &r.pageNo, &r.listType, &r.titleCount}) {
    if (value->empty()) return false;
    text += *value + "\n";
  }
  return true;
}

bool SearchLines(const ParamMap& params, std::string& text) {
  const auto max = params.find("maxfieldno");
  if (max == params.end()) return false;
  const int maxField = LeadingNumber(max->second);
  if (maxField < 0 || maxField > kMaxFieldNumber) return false;
  text += max->second + "\n";
  bool any = false;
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
  return any;
}

}  // namespace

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

bool BuildQueryRequest(int type, const RequestParams& request, const ParamMap& params, std::string& text) {
  text.clear();
  std::string value;
  switch (type) {
    case 1:
      return ListHead(request, text) && SearchLines(params, text);
    case 3:
    case 5:
      if (!ListHead(request, text) || !Present(params, "docNo", value)) return false;
      text += value + "\n";
      return true;
    case 4:
      return ListHead(request, text);
    case 10:
    case 11: {
      if (request.qtype.empty() || request.dbid.empty()) return false;
      text = request.qtype + "\n" + request.dbid + "\n";
      std::string field, size;
      if (!Present(params, "fieldNo", field) || !Present(params, "pageSize", size)) return false;
      text += field + "\n" + size + "\n";
      if (type == 10) {
        if (request.pageNo.empty()) return false;
        text += request.pageNo + "\n";
      } else {
        if (!Present(params, "word", value)) return false;
        text += value + "\n";
      }
      return true;
    }
    default:
      return false;
  }
}

bool AnswersHTML(int type) { return type != 10 && type != 11; }

}  // namespace gallun
