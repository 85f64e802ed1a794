/*
 * Builds complete HTML pages for searches that end in an error. ParseErrorPage cuts an excerpt of
 * the search around the place where the parse stopped, takes the wording from ParseErrorReason,
 * and hands both to ErrorPage, which adds the page frame and the link back. Plain text is escaped
 * where it is joined into markup, so the helpers that return plain text must not escape it
 * themselves.
 */
#include "server/pages/error_page.h"

#include <algorithm>

#include "search/query/query_parser.h"
#include "server/pages/page_text.h"

namespace vorn::tarvind {
namespace {

// The bytes of the search shown on each side of the place it stopped.
constexpr size_t kShownAround = 60;

// The start of the UTF-8 character at or before `at`.
size_t CharacterStart(const std::string& text, size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  // The end of the text is returned unchanged, since the loop needs at < text.size(). In the bytes
  // 61 C3 A9, 2 points at a continuation byte and moves back to 1.
  return at;
}

}  // namespace

// The name serves as both folder and file name: root "/docs" and index "my index" give
// "/docs/my%20index/my%20index.html". The root is used as given, without encoding.
std::string SearchFormURL(const std::string& htmlRoot, const std::string& indexName) {
  const std::string name = PercentEncode(indexName);
  return htmlRoot + "/" + name + "/" + name + ".html";
}

// Only the title and formURL are escaped here. textHTML goes in unchanged, so the caller must
// escape any visitor's text inside it.
std::string ErrorPage(const std::string& title, const std::string& textHTML, const std::string& formURL) {
  std::string page = "<!DOCTYPE html>\n<HTML>\n<HEAD>\n<META charset=\"utf-8\">\n<TITLE>" + EscapeForHTML(title) +
                     "</TITLE>\n</HEAD>\n<BODY>\n<H3>" + EscapeForHTML(title) + "</H3>\n" + textHTML + "\n";
  if (!formURL.empty()) page += "<P><A HREF=\"" + EscapeForHTML(formURL) + "\">Back to the search form</A></P>\n";
  return page + "</BODY>\n</HTML>\n";
}

// The reasons are plain text holding quotes, so they need escaping before they go into a page.
// Each is worded to follow a colon in the middle of a sentence.
std::string ParseErrorReason(int code) {
  using Parser = search::CVornParseSearch;
  switch (code) {
    case Parser::kErrOperatorWord: return "AND, OR or NOT stands where no word comes before it, or with nothing after it";
    case Parser::kErrOpenParen: return "a \"(\" is not closed by a \")\"";
    case Parser::kErrProximityOperand: return "a nearness operator (/w, /s, /p, ^, NEAR) lacks a word on one side";
    case Parser::kErrBarNoGroup: return "a \"|\" is not followed by \"(\"";
    case Parser::kErrUnit: return "a nearness operator lacks its unit (w, s or p)";
    case Parser::kErrDistance: return "a nearness operator lacks its distance";
    case Parser::kErrSingleQuote: return "a single quote is not closed";
    case Parser::kErrDoubleQuote: return "a double quote is not closed";
    case Parser::kErrOpenBrace: return "a \"{\" is not closed by a \"}\"";
    case Parser::kErrCloseBrace: return "a \"}\" has no \"{\" before it";
    case Parser::kErrOperatorAfterProximity: return "AND, OR or NOT follows a nearness operator";
    case Parser::kErrBraceProximity: return "a number list stands beside a nearness operator";
    case Parser::kErrGroupPositions: return "a group in parentheses cannot be joined by nearness";
    case Parser::kErrWildcardField: return "this field takes no wildcards";
    case Parser::kErrTooLong:
      return "the search is too long: a field's search may be at most " +
             std::to_string(Parser::kMaxQueryLength) + " bytes";
    case Parser::kErrTooDeep:
      return "the search nests too deep: at most " + std::to_string(Parser::kMaxDepth) + " levels of parentheses";
    default: return "its words and operators do not make a search";
  }
}

std::string ParseErrorPage(const std::string& logged, const std::string& text, int position, int code,
                           const std::string& formURL) {
  // A negative position becomes 0 and one past the end becomes text.size(), so the substr calls
  // below stay in range. With 200 ASCII bytes and position 100, at is 100, from is 40 and to is
  // 160; the page says byte 101 and puts "..." on both sides.
  const size_t at = CharacterStart(text, std::min(static_cast<size_t>(std::max(position, 0)), text.size()));
  const size_t from = CharacterStart(text, at > kShownAround ? at - kShownAround : 0);
  const size_t to = CharacterStart(text, std::min(text.size(), at + kShownAround));
  std::string where = "<P>The search stopped making sense ";
  // This case replaces the opening sentence and shows no excerpt, because the limit is what
  // matters here, not the place.
  if (code == search::CVornParseSearch::kErrTooLong) {
    // One code stands for both limits: a search within the byte limit
    // stopped at its term past the last one taken.
    using Parser = search::CVornParseSearch;
    const bool tooManyTerms = text.size() <= Parser::kMaxQueryLength && position > 0;
    where = tooManyTerms ? "<P>The search has more than " + std::to_string(Parser::kMaxTerms) +
                               " terms: a field's search may have at most " + std::to_string(Parser::kMaxTerms) +
                               " terms (words, quoted texts and numbers).</P>"
                         : "<P>The search has " + std::to_string(text.size()) + " bytes: " +
                               EscapeForHTML(ParseErrorReason(code)) + ".</P>";
  } else {
    where += at >= text.size() ? std::string("at its end") : "at byte " + std::to_string(at + 1);
    where += ": " + EscapeForHTML(ParseErrorReason(code)) + ".</P>\n<P><CODE>" + (from > 0 ? "..." : "") +
             EscapeForHTML(text.substr(from, at - from)) + "<B>&#x25B6;</B>" + EscapeForHTML(text.substr(at, to - at)) +
             (to < text.size() ? "..." : "") + "</CODE></P>";
  }
  // The logged text is still plain and is escaped here; where is already markup, and escaping it
  // again would show its tags.
  return ErrorPage("Search not understood", "<P>" + EscapeForHTML(logged) + "</P>\n" + where, formURL);
}

}  // namespace vorn::tarvind
