#pragma once
// Parsing of tag-structured text, independent of HTML: an input whose word
// breaks know about tags, the reading of start tags and comments, and a
// parser base that keeps the path of open tags and closes end tags against
// it.
//
// The open-tag path is a string of the open elements in opening order, each
// written "<" name ">" ("<html><body><p>"); the field rules of a document
// type select fields by it (field_defs.h), through a TagPathMatcher that
// follows the path as it grows and shrinks.
//
// The path is bounded: at most kMaxOpenTags elements and kMaxPathLength
// characters. Elements opened beyond that are only counted; each later end
// tag closes the innermost of them first. Documents nested that deep gain
// nothing from a longer path, and a path that grows with the document makes
// every tag cost more than the last.
//
// Work count: the parser adds up the steps it takes (characters read,
// elements looked at, matcher steps, text handed on), so tests can bound
// the work a document costs without timing it (GetWork).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/tag.h"
#include "html/tag_options.h"
#include "html/tag_path_matcher.h"
#include "support/handler/parse_file.h"
#include "support/handler/parse_input.h"

namespace vorn::html {

// Whether `text` starts with the tag name `name` (lower case), in any case,
// ended as a name ends: white space, "/", ">" or the end of the text.
bool StartsWithTagName(std::string_view text, std::string_view name);
// Where the content of a raw-text element `name` (lower case: a script, a
// style sheet) ends in `text`: the first "</" name, in any case, that white
// space, "/" or ">" follows. npos when none does.
std::size_t FindRawTextEnd(std::string_view text, std::string_view name);

// Words of a tagged text also break at "<>()|?*,=/", each of which is a word
// of its own; while an attribute value is read only white space and "<>"
// end it, so "=" and "/" belong to an unquoted value.
class VornTaggedInput : public VornInput {
 public:
  VornTaggedInput() = default;

  const char* GetWhiteSpace() const override { return " \n\r\t"; }
  const char* GetBreakWordAt() const override {
    return m_readingValue ? " \n\r\t<>" : " \n\r\t<>()|?*,=/";
  }
  const char* GetBreakIsWord() const override { return "<>()|?*,=/"; }

  void SetReadingValue(int on) { m_readingValue = on; }
  int IsReadingValue() const { return m_readingValue; }
  // The text left begins with prefix.
  bool StartsWith(std::string_view prefix) const { return Left().starts_with(prefix); }
  // The text left, for looking ahead without reading.
  std::string_view Rest() const { return Left(); }
  // The text up to the next "<" that starts markup (StartsMarkup, tag.h;
  // the cursor stops on it; a "<" that starts none is text), or, when that is
  // more than max characters away, a piece of at most max characters that
  // ends after white space followed by a word, so words and runs of white
  // space stay whole. A word longer than max is cut, but not inside a UTF-8
  // character or an entity. Reads no further than it returns (plus one).
  std::string GetTextPiece(std::size_t max);
  // Whether the cursor stands on a "<" that starts markup.
  bool AtMarkup() const { return StartsMarkup(Left()); }
  // The content of an element whose text is not markup (a script, a style
  // sheet, a title): the text up to the first "</" name (name in lower
  // case, matched in any case) that white space, "/" or ">" follows, where
  // the cursor stops and `ended` is set; else up to the end of the input
  // (always so for an empty name). At most max characters a call, taken as
  // they are (no entity, no tag, no case folding); with `words` a piece cut
  // short ends as GetTextPiece's do, so that words stay whole. Looks no
  // further than the piece plus the end tag's length.
  std::string GetRawTextPiece(std::string_view name, std::size_t max, bool& ended, bool words = false);

 private:
  int m_readingValue = 0;
};

class VornParseTaggedFile : public VornParseFile {
 public:
  static constexpr int kMaxOpenTags = 256;
  static constexpr std::size_t kMaxPathLength = 4096;

  // The handler may be null (a parser used on its own).
  explicit VornParseTaggedFile(VornTHWrapper* handler = nullptr);
  ~VornParseTaggedFile() override;

  // A VornTaggedOutput reading its highlight strings from the handler.
  VornOutput* CreateOutput() override;
  // A VornTaggedInput.
  VornInput* CreateInput() override;
  // End of a document: 1 when no tag is left open. Otherwise Notify "File
  // '<name>' ended with the following tags unclosed:\n<path>\n" (the last
  // 50 characters of the path, "..." before them when it is longer), and
  // the result is 1 only with VORN_TAG_IGNORE_EOF_CLOSE.
  int OnEnd() override;
  // The base's, then the path is emptied and no link is open.
  void OnTextStart() override;

  // A start tag was read: "<" name ">" joins the path (the name
  // lower-cased under VORN_TAG_IGNORE_CASE), or, past the bounds, the
  // count of deeper elements.
  virtual void OnTag(VornTag& tag);
  // An element was closed (the path no longer holds it); non-zero to go on.
  virtual int OnEndTag(const std::string& name);
  // A comment was read.
  virtual void OnMarkup(VornTaggedComment& /*comment*/) {}

  // Reads one start tag after its "<": the name, then attributes up to ">"
  // ("/" makes it self-closed until another attribute follows). Null for
  // an empty name, a name holding "<" or ">", or an attribute that cannot
  // be read (an unclosed quote, the end of the input).
  static std::unique_ptr<VornTag> ParseTag(VornTaggedInput& input, std::uint32_t options);
  // The same into tag (Reset first; its storage is reused), with strings
  // the reader reuses from tag to tag; false where the other gives null.
  struct TagScratch {
    std::string attribute;
    std::string value;
  };
  static bool ParseTag(VornTaggedInput& input, std::uint32_t options, VornTag& tag, TagScratch& scratch);
  // Reads a comment after its "<!--" up to and past the next "-->"; null
  // when there is no "-->" (the input is then at its end).
  static std::unique_ptr<VornTaggedComment> ReadComment(VornTaggedInput& input);

  // Closes an end tag against the path:
  //   - elements deeper than the bounds are open: the innermost of them is
  //     taken to be this one; OnEndTag's result is returned;
  //   - the element is the innermost open one: it is removed, OnEndTag's
  //     result is returned;
  //   - elements are open inside it whose end is optional (IsEndOptional)
  //     and none other: they are closed as implied (innermost first), then
  //     the element as the innermost one;
  //   - other elements are open inside it: 0 (path unchanged) without
  //     VORN_TAG_IGNORE_CLOSE; with it and VORN_TAG_AUTO_CLOSE they are
  //     closed first (innermost first); with it alone they stay open (but
  //     those whose end is optional) and only the element goes; then 1 when
  //     OnEndTag gives non-zero;
  //   - it is not open: OnEndTag's result with VORN_TAG_IGNORE_CLOSE (path
  //     unchanged), else 0.
  int CloseTag(const std::string& name);
  // CloseTag with nothing written meanwhile; afterwards the write flag is
  // 1 when IsWrite held before the call, else 0.
  void CloseTagQuietly(const std::string& name);
  // Closes, innermost first, every element opened at or after path
  // position pos. 0 as soon as an OnEndTag gives 0, else 1.
  int CloseInnerTags(std::size_t pos);
  // Closes, innermost first, the open elements from number `first` (0 the
  // outermost) on, as implied by what follows: IsClosingImplied holds
  // meanwhile. 0 as soon as an OnEndTag gives 0, else 1.
  int CloseImplied(int first);
  // An element with this name (as on the path) needs no end tag: its
  // parent's end closes it. None in this class.
  virtual bool IsEndOptional(std::string_view /*name*/) const { return false; }
  // A subclass's class of an element name, kept with each open element
  // (GetOpenClass) so that walking the path needs no name comparisons. 0
  // in this class.
  virtual std::uint32_t ClassifyElement(std::string_view /*name*/) const { return 0; }
  // A closing runs that the document did not write (CloseImplied).
  bool IsClosingImplied() const { return m_implied; }

  std::uint32_t GetOptions() const { return m_options; }
  void SetOptions(std::uint32_t options) { m_options = options; }
  bool IsIgnoreCase() const { return (m_options & VORN_TAG_IGNORE_CASE) != 0; }
  const std::string& GetTagPath() const { return m_path; }
  // Elements on the path, and the name of element i (0 the outermost).
  int GetOpenCount() const { return static_cast<int>(m_open.size()); }
  std::string_view GetOpenName(int i) const;
  std::uint32_t GetOpenClass(int i) const { return m_openClass[static_cast<std::size_t>(i)]; }
  // Elements opened beyond the bounds and not closed yet.
  std::size_t GetDeeperCount() const { return m_deeper; }
  // The matcher that follows the path; its patterns are set by subclasses.
  const TagPathMatcher& GetPathMatcher() const { return m_matcher; }
  void SetPathPatterns(const std::vector<std::string>& patterns);

  // Steps taken since the text started (see the file comment).
  std::uint64_t GetWork() const { return m_work; }
  void AddWork(std::uint64_t steps) { m_work += steps; }
  // An "A" element is open (set and cleared by the highlight parser; new
  // sections carry it).
  int IsInLink() const { return m_inLink; }
  void SetInLink(int inLink) { m_inLink = inLink; }

  // Where the start tag of an open element stands in the input: from its
  // "<" to past its ">" (both 0 when not known). The tokenizer names the
  // tag it hands on (SetTagSource); each element opened keeps it.
  struct TagSource {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool Known() const { return end > begin; }
  };
  void SetTagSource(TagSource source) { m_tagSource = source; }
  // Of each element on the path, outermost first.
  const std::vector<TagSource>& GetOpenSources() const { return m_openSources; }

  // ASCII lower case.
  static void ToLower(std::string& text);

 private:
  void Push(std::string_view name);
  void Pop();
  // The innermost open element of that name; -1.
  int FindOpen(std::string_view name);

  std::string m_path;
  std::vector<std::size_t> m_open;  // where each element starts in m_path
  std::vector<std::uint32_t> m_openClass;
  std::vector<TagSource> m_openSources;
  TagSource m_tagSource;
  std::string m_lowered;  // reused by OnTag
  std::size_t m_deeper = 0;
  TagPathMatcher m_matcher;
  std::uint32_t m_options = 0;
  int m_inLink = 0;
  bool m_implied = false;
  std::uint64_t m_work = 0;
};

}  // namespace vorn::html
