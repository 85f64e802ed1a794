#pragma once
// The options of the HTML handler for one document type: what they are
// called, what they default to, how they are read from and written to the
// document type's section of the project configuration, and what a parser
// takes from them.
//
// The options are fourteen properties numbered 0-13 (VornHTMLOption). While
// "Normal HTML Options" is on, the closing rules (4-8) and the tags to end
// immediately (13) take fixed values whatever the section says.
#include <cstdint>
#include <string>
#include <vector>

class INIWorker;
class VornProperty;
class VornPropertyArray;

namespace vorn::html {

enum VornHTMLOption : int {
  kHighlightStartOption = 0,      // string
  kHighlightEndOption = 1,        // string
  kHighlightAnchorOption = 2,     // string, one number (FormatAnchor)
  kNormalHTMLOption = 3,          // boolean
  kIgnoreLettercaseOption = 4,    // boolean -> VORN_TAG_IGNORE_CASE
  kIgnoreTagCloseOption = 5,      // boolean -> VORN_TAG_IGNORE_CLOSE
  kIgnoreEOFCloseOption = 6,      // boolean -> VORN_TAG_IGNORE_EOF_CLOSE
  kAutoCloseOption = 7,           // boolean -> VORN_TAG_AUTO_CLOSE
  kIgnoreCloseWithAttrsOption = 8,  // boolean -> VORN_TAG_IGNORE_CLOSE_WITH_ATTRIBUTES
  kNonBreakingTagsOption = 9,     // list of tag names
  kNewlineBreakingTagsOption = 10,  // list of tag names
  kLinkTagsOption = 11,           // list of "tag&attribute"
  kBaseTagOption = 12,            // string "tag&attribute"; kept, not used
  kEndTagImmediatelyOption = 13,  // list of tag names
  kHTMLOptionCount = 14,
};

class VornHTMLOptions {
 public:
  // The key under which option n is stored, and its caption; null for a
  // number outside 0-13.
  static const char* Key(int n);
  static const char* Caption(int n);
  // "?", "!doctype", "br", "hr", "img", "meta", "li", "area", "input".
  static const std::vector<std::string>& DefaultEndTagImmediately();

  // Empties the array and builds options 0-13 from the section the worker
  // points at; a missing key gives the default. With "Normal HTML Options"
  // on, 4-8 and 13 are not read: 4-7 take their fixed values locked, 8 its
  // fixed value unlocked, 13 the default list. Never raises.
  static void Read(VornPropertyArray& options, const INIWorker& section);
  // Writes every option with the value it holds to the section, in one
  // atomic write. 1 on success, 0 when the file cannot be written (nothing
  // raised).
  static int Save(const VornPropertyArray& options, const INIWorker& section);
  // A change asked for by an editor: 0 refused, 1 taken, 2 taken and other
  // options changed with it (see the .cpp for the rules).
  static int Change(VornPropertyArray& options, const VornProperty& changed);

  // The parser option word: VORN_TAG_* bits from options 4-8.
  static std::uint32_t OptionWord(const VornPropertyArray& options);
  // A string or a list option's value; empty when the option is missing.
  static std::string String(const VornPropertyArray& options, int n);
  static std::vector<std::string> List(const VornPropertyArray& options, int n);
  static int Boolean(const VornPropertyArray& options, int n);
};

}  // namespace vorn::html
