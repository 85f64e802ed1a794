// Fuzz target of the web gateway's reading of a request: the first byte
// picks the method (even: GET, the rest is QUERY_STRING; odd: POST, the rest
// is the body, with a CONTENT_LENGTH that the second byte may make too
// short, too long or negative). The parameters go the gateway's way: the
// request values, the wildcard-expansion form (type 6) turned into a search,
// then the query-port lines of the type. Beyond "no crash": the lines hold
// no CR and no NUL, a search sends its fixed lines and one line per field,
// and the request stays in proportion to the input.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_checks.h"
#include "gateway/cgi_params.h"
#include "gateway/query_request.h"
#include "gateway/wildcard_form.h"

using namespace vorn::gallun;
using vorn_fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  vorn_fuzz::SlownessCheck slowness(size);
  const bool post = (data[0] & 1) != 0;
  const std::string input(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::string length = std::to_string(input.size());
  switch (data[1] % 4) {
    case 1: length = std::to_string(input.size() / 2); break;
    case 2: length = std::to_string(input.size() * 2 + 10); break;
    case 3: length = "-" + length; break;
    default: break;
  }
  size_t readAt = 0;
  CgiSource source;
  source.getenv = [&](const char* name, std::string& value) {
    if (std::strcmp(name, "REQUEST_METHOD") == 0) {
      value = post ? "POST" : "GET";
      return true;
    }
    if (!post && std::strcmp(name, "QUERY_STRING") == 0) {
      value = input;
      return true;
    }
    if (post && std::strcmp(name, "CONTENT_LENGTH") == 0) {
      value = length;
      return true;
    }
    return false;
  };
  source.read = [&](char* buffer, size_t n) {
    const size_t count = std::min(n, input.size() - readAt);
    std::memcpy(buffer, input.data() + readAt, count);
    readAt += count;
    return count;
  };

  ParamMap params;
  if (ReadCgiInput(source, params) != kCgiInputOk) return 0;
  for (const auto& [name, value] : params) {
    Require(value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos, "values hold no line breaks");
  }
  RequestParams request;
  if (!ReadRequestParams(params, request)) return 0;
  int type = LeadingNumber(request.qtype);
  if (type == 6) {
    if (!BuildCheckboxGroups(params)) return 0;
    MarkWildcardWords(params);
    params["qtype"] = "1";
    ReadRequestParams(params, request);
    type = 1;
  }
  std::string text;
  if (!BuildQueryRequest(type, request, params, text)) return 0;
  Require(!text.empty() && text.back() == '\n', "the request ends with a line end");
  Require(text.find_first_of(std::string("\r\0", 2)) == std::string::npos, "the lines hold no CR or NUL");
  if (type == 1) {
    // Seven fixed lines, then one per field up to maxfieldno.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    Require(lines == 7u + static_cast<size_t>(LeadingNumber(params["maxfieldno"])) + 1u, "one line per field");
  }
  // The wildcard markers add a few bytes a word, the empty fields a line
  // each: never more than a small multiple of what came in.
  Require(text.size() <= 8 * size + 4096, "the request in proportion to the input");
  return 0;
}
