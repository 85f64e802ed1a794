/*
 * Forwards the answer pages' escaping to the platform and html helpers.
 */
#include "server/pages/page_text.h"

#include "html/html_format.h"
#include "platform/web_text.h"

namespace vorn::tarvind {

std::string EscapeForHTML(std::string_view text) { return platform::EscapeHTML(text); }

std::string EscapeForScript(std::string_view text) { return html::EscapeScript(text); }

// HTML comes first because the browser undoes the layers in reverse: the script literal, then the
// HTML.
std::string EscapeForScriptHTML(std::string_view text) { return EscapeForScript(EscapeForHTML(text)); }

std::string PercentEncode(std::string_view text) { return platform::PercentEncode(text); }

}  // namespace vorn::tarvind
