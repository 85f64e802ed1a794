/*
 * Reads a CGI request into a map of decoded form fields. ReadCgiInput takes the raw text from the
 * input for POST or from QUERY_STRING for GET and HEAD, bounds its size and hands it to
 * ParseQueryString, which decodes it piece by piece. Environment and input are reached through
 * CgiSource, so a caller can supply its own in place of the process's. FormWithinLimits is a
 * separate check, for a map already filled.
 */
#include "gateway/cgi_params.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdlib>

namespace vorn::gallun {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Letters count beyond 15 on purpose: escapes such as "%g1" in links and
// forms already in use decode to the same byte they always have.
int EscapeDigit(char c) {
  if (IsAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace

std::string DecodeFormText(std::string_view piece) {
  std::string text(piece);
  // Comes before the escapes are decoded, so a plus sign written as %2B survives.
  for (char& c : text) {
    if (c == '+') c = ' ';
  }
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A % without two letters or digits after it stays as it is: "50%" and "%4" come out
    // unchanged.
    if (c == '%' && i + 2 < text.size()) {
      const char a = text[i + 1];
      const char b = text[i + 2];
      if ((IsAsciiLetter(a) || IsAsciiDigit(a)) && (IsAsciiLetter(b) || IsAsciiDigit(b))) {
        // Digits past f can exceed a byte, and the mask wraps them: "%g1" gives 16 * 16 + 1 = 257,
        // kept as 1.
        out += static_cast<char>((16 * EscapeDigit(a) + EscapeDigit(b)) & 0xFF);
        i += 2;
        continue;
      }
    }
    out += c;
  }
  // A line break or NUL would shift the lines the query port reads.
  for (char& c : out) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return out;
}

// Splits at & before decoding, so an escaped %26 stays inside its value. A repeated name keeps its
// last value, and an empty body stores an empty value under the empty name.
void ParseQueryString(std::string_view body, ParamMap& params) {
  size_t start = 0;
  while (true) {
    const size_t amp = body.find('&', start);
    const std::string piece = DecodeFormText(body.substr(start, amp == std::string_view::npos ? amp : amp - start));
    const size_t eq = piece.find('=');
    if (eq == std::string::npos) {
      params[std::string()] = piece;
    } else {
      params[piece.substr(0, eq)] = piece.substr(eq + 1);
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
}

// Text without leading digits gives 0, and whatever follows the digits is ignored.
int LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && IsAsciiDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    // Held at INT_MAX + 1 so that long input cannot overflow and INT_MIN stays reachable:
    // "99999999999" ends as 2147483647, with a minus as -2147483648.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

CgiSource ProcessCgiSource() {
  CgiSource source;
  source.getenv = [](const char* name, std::string& value) {
    const char* text = std::getenv(name);
    if (text == nullptr) return false;
    value = text;
    return true;
  };
  source.read = [](char* buffer, size_t size) -> size_t {
    while (true) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      // An interrupted read is tried again; other errors return 0, which ReadCgiInput takes as the
      // end of the input.
      if (errno != EINTR) return 0;
    }
  };
  return source;
}

bool IsHeadRequest(const CgiSource& source) {
  std::string method;
  return source.getenv("REQUEST_METHOD", method) && method == "HEAD";
}

// Leaves params untouched unless it returns kCgiInputOk.
int ReadCgiInput(const CgiSource& source, ParamMap& params) {
  std::string method;
  if (!source.getenv("REQUEST_METHOD", method)) return kCgiNoMethod;
  std::string body;
  if (method == "POST") {
    std::string lengthText;
    if (!source.getenv("CONTENT_LENGTH", lengthText)) return kCgiNoContentLength;
    const int length = LeadingNumber(lengthText);
    // Checked before the resize, so the stated length alone cannot cause a huge allocation.
    if (length > 0 && static_cast<size_t>(length) > kMaxPostBody) return kCgiTooLarge;
    const size_t wanted = length <= 0 ? 0 : static_cast<size_t>(length);
    // Read what arrives, up to the stated length: a short body is not an error.
    body.resize(wanted);
    size_t got = 0;
    while (got < wanted) {
      const size_t n = source.read(body.data() + got, wanted - got);
      if (n == 0) break;
      got += n;
    }
    body.resize(got);
    // Cuts the raw body at its first NUL; an escaped %00 is not seen here and becomes a space in
    // decoding.
    const size_t zero = body.find('\0');
    if (zero != std::string::npos) body.resize(zero);
  } else if (method == "GET" || method == "HEAD") {
    // An unset variable is an error, an empty one is not.
    if (!source.getenv("QUERY_STRING", body)) return kCgiNoQueryString;
    if (body.size() > kMaxPostBody) return kCgiTooLarge;
  } else {
    return kCgiUnknownMethod;
  }
  ParseQueryString(body, params);
  return kCgiInputOk;
}

}  // namespace vorn::gallun

namespace vorn::gallun {

// Sets *why only when it returns false, and why must not be null then.
bool FormWithinLimits(const ParamMap& params, std::string* why) {
  size_t boxes = 0;
  for (const auto& [name, value] : params) {
    if (value.size() > kMaxFormValue) {
      *why = "the form's value " + name.substr(0, 16) + " has " + std::to_string(value.size()) +
             " bytes; a search reads at most 2048 bytes of a field";
      return false;
    }
    // "chk12" with a value counts as a ticked box; "chk", "chkno" and names with empty values do
    // not.
    if (name.size() > 3 && name.compare(0, 3, "chk") == 0 && name != "chkno" && !value.empty()) ++boxes;
  }
  if (boxes > kMaxTickedBoxes) {
    *why = "the form has " + std::to_string(boxes) + " ticked words; a search takes at most 256 words a field, and " +
           std::to_string(kMaxTickedBoxes) + " in all";
    return false;
  }
  return true;
}

}  // namespace vorn::gallun
