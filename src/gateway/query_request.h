#pragma once
// The lines a request sends to the search server's query port, per query
// type, built from the form parameters. Every line ends with "\n"; values
// hold no line breaks (see cgi_params.h).
//
//   1  qtype, dbid, resNo, pageNo, listType, titleCount, maxfieldno, then
//      f000 .. f<maxfieldno> (missing fields as empty lines)
//   3  qtype, dbid, resNo, pageNo, listType, titleCount, docNo
//   4  qtype, dbid, resNo, pageNo, listType, titleCount
//   5  qtype, dbid, resNo, pageNo, listType, titleCount, docNo
//   10 qtype, dbid, fieldNo, pageSize, pageNo
//   11 qtype, dbid, fieldNo, pageSize, word
#include <string>

#include "gateway/cgi_params.h"

namespace vorn::gallun {

// The highest field number a search may name (field numbers are 8-bit on
// the server, 255 meaning none).
inline constexpr int kMaxFieldNumber = 254;

// The request parameters after their defaults: "pageNo" "0", "listType"
// "1", "titleCount" "20" when missing; a parameter present with an empty
// value stays empty.
struct RequestParams {
  std::string qtype, dbid, resNo, pageNo, listType, titleCount;
};
// False when "qtype" is missing.
bool ReadRequestParams(const ParamMap& params, RequestParams& out);

// The request text of a query type. False (text unspecified) when the type
// is not forwarded or a parameter it needs is missing, empty or out of
// range: type 1 also needs "maxfieldno" between 0 and kMaxFieldNumber and at
// least one non-empty field. On failure *why (when given) says which, in
// words a visitor can read (no value of the request in it).
bool BuildQueryRequest(int type, const RequestParams& request, const ParamMap& params, std::string& text,
                       std::string* why = nullptr);

// Whether the answer of the type is an HTML page (types 10 and 11 answer
// plain lines).
bool AnswersHTML(int type);
// Whether the answer of the type is a shown document (type 3): a page of
// another site, served sandboxed (kDocumentHeader).
bool ShowsDocument(int type);

}  // namespace vorn::gallun
