#pragma once
// The pages of requests the server answers without a result: a search
// that does not parse, a link to a search that has expired. A visitor
// reads them in the browser (the gateway passes them on as they are), so
// each has a title, says what happened and where, and links back to the
// project's search form.
#include <string>

namespace vorn::tarvind {

// The project's search form as the form writer places it:
// "<HTML root>/<index name>/<index name>.html" (the name percent-encoded).
std::string SearchFormURL(const std::string& htmlRoot, const std::string& indexName);

// A titled page: `title` as its title and heading, `textHTML` (HTML
// already) under it, then a link back to `formURL` (none when empty).
std::string ErrorPage(const std::string& title, const std::string& textHTML, const std::string& formURL);

// What a query parser's error code means, for a visitor ("a double quote
// is not closed").
std::string ParseErrorReason(int code);

// The page of a search whose field does not parse: `logged` (the log's
// text, which names the field), then where the parse stopped in `text`
// (the field's search, as typed; `position` bytes of it read) and why.
std::string ParseErrorPage(const std::string& logged, const std::string& text, int position, int code,
                           const std::string& formURL);

}  // namespace vorn::tarvind
