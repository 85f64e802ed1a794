#pragma once
// Reading a CGI request into a map of form parameters.
//
// Every value that reaches the map is safe to send as one line of the query
// port: a CR, LF or NUL that decoding produced is replaced by a blank.
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/web_text.h"

namespace vorn::gallun {

// Form parameters: name to value, names compared case-sensitively; a later
// piece with the same name replaces an earlier one.
using ParamMap = std::map<std::string, std::string>;

// The largest form a search can use, and so the largest one read. A
// search is at most what the query port takes in one request, 256 KB of
// lines (kMaxRequestBytes), of which each field's search is read up to
// 2048 bytes and 256 terms. A browser sends a byte as up to three ("%E2"),
// so a form of a whole request is at most 768 KB: a larger body, or query
// string, is refused unread (kMaxPostBody, with a margin).
inline constexpr size_t kMaxPostBody = 1024 * 1024;
// The largest value of one parameter. A field's search is read up to 2048
// bytes; on the word-list form (query type 6) the fields come back with
// the 4-byte keep-word marker after each wildcard term, at most one a byte
// of the search: 10 KB. A box names one field, one term and one word.
inline constexpr size_t kMaxFormValue = 16 * 1024;
// The most ticked boxes of a word-list form: each ticked word is a term of
// its field's search, which takes 256; the form writer's forms search at
// most a few fields.
inline constexpr size_t kMaxTickedBoxes = 1024;
// What the query port takes in one request; a longer one it refuses.
inline constexpr size_t kMaxRequestBytes = 256 * 1024;

// Decodes one piece of a form body: every "+" becomes a blank, then "%xy"
// where x and y are both letters or digits becomes one byte (a digit counts
// its value, a letter its place in the alphabet plus 9, A = 10 ... Z = 35,
// either case; 16 x first + second, modulo 256). A "%" not so followed stays
// as it is. CR, LF and NUL in the result become blanks.
std::string DecodeFormText(std::string_view piece);

// Cuts the body at every "&"; each piece is decoded and split at its first
// "=" (no "=": empty name, the whole piece as value) and stored.
void ParseQueryString(std::string_view body, ParamMap& params);

// The decimal number at the start of the text, after optional blanks and a
// sign; 0 when there is none. Saturates at the limits of int.
int LeadingNumber(std::string_view text);

// Where the request comes from: the environment and the POST body.
struct CgiSource {
  // The variable's value; false when it is not set.
  std::function<bool(const char* name, std::string& value)> getenv;
  // Reads up to `size` bytes into `buffer`; the count read, 0 at the end.
  std::function<size_t(char* buffer, size_t size)> read;
};
// The process's environment and standard input.
CgiSource ProcessCgiSource();

// Result codes of ReadCgiInput.
enum CgiInputResult : int {
  kCgiInputOk = 0,
  kCgiNoMethod = 1,         // REQUEST_METHOD missing
  kCgiNoContentLength = 2,  // POST without CONTENT_LENGTH
  kCgiNoQueryString = 3,    // GET without QUERY_STRING
  kCgiUnknownMethod = 4,    // any method but exactly "POST", "GET" or "HEAD"
  kCgiTooLarge = 5,         // a body or query string longer than kMaxPostBody
};

// Reads the request's body and parses it into params. A POST body is the
// next CONTENT_LENGTH bytes of the input (a negative or unreadable length is
// an empty body; fewer when the input ends first), taken up to its first
// zero byte. A HEAD request is read as the GET it stands for. A stated
// length, or a query string, of more than kMaxPostBody bytes is
// kCgiTooLarge, and nothing of the body is read.
int ReadCgiInput(const CgiSource& source, ParamMap& params);

// Whether every value is within kMaxFormValue bytes and a word-list form
// (ticked boxes: "chk<n>" values) within kMaxTickedBoxes; false with *why,
// in words a visitor can read.
bool FormWithinLimits(const ParamMap& params, std::string* why);

// Whether the request is a HEAD: its answer is the header the GET would
// give, without a body.
bool IsHeadRequest(const CgiSource& source);

// The escaping the pages share, from the settings library's platform layer.
using vorn::platform::EscapeHTML;
using vorn::platform::PercentEncode;

}  // namespace vorn::gallun
