#pragma once
// The options a new project's HTML document type is written with, by every
// program that writes a project (the server's project wizard, vornproject):
// the tags of inline elements start no paragraph ("Paragraph Non-Breaking
// Tags", key "Non-Breaking Tags" of the type's section in the
// configuration), so that in "<p>a <code>b</code> c</p>" the words a, b and
// c stand next to each other as the page shows them. A configuration that
// names no list keeps the handler's empty default (every tag starts a
// paragraph); one that names its own keeps it.
#include <string>
#include <vector>

class CVornFileCFG;

// The key of the list in a document type's section.
inline constexpr const char* kNonBreakingTagsKey = "Non-Breaking Tags";

// The inline elements of HTML (b, i, code, span, a, sub, ...), in lower case.
const std::vector<std::string>& ShippedNonBreakingTags();

// Writes the shipped list into the section of document type n (from 0) of
// a saved configuration, unless that section names a list of its own; 0
// when the write fails.
int WriteShippedHtmlOptions(const CVornFileCFG& cfg, int n);
