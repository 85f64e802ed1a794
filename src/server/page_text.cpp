/*
 * Forwards the escaping of page text to the shared HTML routines.
 */
#include "server/page_text.h"

#include "html/html_format.h"

namespace vorn::tarvind {

std::string EscapeForHTML(std::string_view text) { return EscapeHTML(text); }

std::string EscapeForScript(std::string_view text) { return EscapeScript(text); }

std::string EscapeForScriptHTML(std::string_view text) { return EscapeForScript(EscapeForHTML(text)); }

// The leading :: reaches the global function; without it this one would call itself.
std::string PercentEncode(std::string_view text) { return ::PercentEncode(text); }

}  // namespace vorn::tarvind
