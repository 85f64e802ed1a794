#pragma once
// The frame program's page: the project's toolbar over the highlighted
// document, for result links of projects that have a toolbar. The link
// carries the document request (qtype, dbid, resNo, pageNo, listType,
// titleCount, docNo) and the toolbar's URL and height ("toolbarURL",
// "tbsize").
//
// The document frame asks the gateway beside this program ("Gallun.exe":
// both live in the CGI root) for the document; the toolbar frame gets the
// same request values in its query string, so a static toolbar page can
// page through the list. The document frame is named "searchmain", the name
// the highlighted document gives its own window.
#include <string>

#include "gateway/cgi_params.h"

namespace vorn::gallun {

// The gateway's file name in the CGI root.
inline constexpr char kGatewayName[] = "Gallun.exe";
// The toolbar height when the link gives none or one that is not a height.
inline constexpr char kDefaultToolbarSize[] = "80";

// A height for a frameset row: digits, optionally followed by "%", or "*";
// anything else gives kDefaultToolbarSize.
std::string FrameRowSize(const std::string& text);

// Whether the URL may be a frame's source: a page of this site. That is a
// relative URL that names no other host ("//host", "/\host" and "\host"
// do), or an http or https URL whose host is `ownHost` (the request's
// "HTTP_HOST", compared without regard to case). Other schemes
// (javascript:, data:, ...) would run a visitor's link text as script in
// this site, other hosts would show a foreign page as part of it. Blanks
// and control bytes, which browsers drop from URLs, are never accepted.
bool IsSafeFrameURL(const std::string& url, const std::string& ownHost);

// The document request of the parameters as a query string
// ("qtype=3&dbid=..."), values percent-encoded, missing ones left out.
std::string DocumentQuery(const ParamMap& params);

// The whole CGI answer (header included). Without a usable toolbar URL the
// frameset holds the document alone. `ownHost` as for IsSafeFrameURL.
std::string BuildFramePage(const ParamMap& params, const std::string& ownHost);

}  // namespace vorn::gallun
