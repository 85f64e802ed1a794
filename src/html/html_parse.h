#pragma once
// VornParseHTMLFile: the HTML parser. It cuts a document into text runs,
// start tags, end tags and comments. Text runs become sections (as
// VornHTMLSection) in the fields that the open-tag path selects; tags keep
// the path, the paragraph state and the field list up to date. While the
// parser writes (it has an output and IsWrite holds), every piece is echoed
// to the output, so that the output is the document again: tags as
// VornTag::ToString writes them, text and comments as they were.
//
// The index parser (html_parse_index.h), the highlight parser
// (html_parse_highlight.h) and the spider's link parser derive from it; it
// works without a handler (no fields, the default language pack).
//
// Failures (ParseInput gives 0, with a Notify message):
//   a comment without "-->"            "Error whilst reading comment\n"
//   an end tag not followed by ">"     "End tag </%s not finished; next word is %s.\n"
//   a refused end tag (tagged_parse.h) no message
//   tags left open at the end          see VornParseTaggedFile::OnEnd
// A malformed start tag is reported ("Error in tag near '%s'.\n" with 40
// characters of what follows, or "End of file inside tag; probably
// incomplete file.\n") and skipped up to and past the next ">".
//
// HTML's own closing rules hold whatever the options (html_elements.h):
// void elements ("<br>", "<img>") are closed as soon as they are read, like
// the End-Tag-Immediately set; an end tag closes the elements inside it
// whose end is optional; and, when end tags need not match
// (VORN_TAG_IGNORE_CLOSE), a start tag closes the elements it ends by
// implication ("<p>" an open paragraph, "<li>" the item before it, "<td>"
// the cell before it). Implied ends are not echoed: the output stays the
// document.
//
// The content of a raw-text element (html_elements.h: "script", "style",
// "iframe", "noembed", "title", "textarea", "xmp", "plaintext") is read as browsers read it: no tags or comments in it, up
// to the first "</" and its name in any case that white space, "/" or ">"
// follows, or to the end of the document ("plaintext" has no end). So a
// "<script>" inside a title or a text area is text, not a script. The
// content of "title", "textarea", "xmp" and "plaintext" is text of the
// page: it makes sections, cut after white space as other text is. That of
// the others is no text of the document: it makes no section (no words, no
// paragraph), and goes to OnRawText, which echoes it as it was. The end tag
// is read as any other, but what stands between the name and the ">" is
// skipped. A self-closed "<script/>" has no content.
//
// Every tag ends a text run, and every run is a section of its own, so
// "eps<b>ilon</b>" is the sections "eps" and "ilon". A browser shows such
// runs as one word where a run ends without white space at tags of inline
// elements (html_elements.h: b, i, em, span, a, code, sub, ...) or
// comments and the text after them begins without white space: the word
// the page shows ("epsilon", "a.b" from
// "<span>a</span><span>.</span><span>b</span>") goes to OnJoinedWord as
// well, when the next run is read, unless a tag between them moved the
// text into other fields. Block elements never join (their tags are not
// inline), nor does a blank on either side of a tag. The word is looked
// for once, at its first run, at most 4 KB ahead; one longer than the
// index keeps (256 bytes), or whose letters and digits all stand in one
// run ("<code>x</code>,"), is none. A highlighting parse gives each
// section its share of such words (VornHTMLSection::JoinedShare). No
// resume point falls between the runs that a look ahead took in: a parse
// resumed there would not know the word they go on.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "html/html_section.h"
#include "html/path_fields.h"
#include "html/tagged_parse.h"

namespace vorn::html {

// A set of tag names, looked up without copying the name. Entries compare
// exactly as written.
class VornTagSet {
 public:
  VornTagSet() = default;
  explicit VornTagSet(const std::vector<std::string>& names) { Assign(names); }
  void Assign(const std::vector<std::string>& names) {
    m_names.clear();
    m_names.insert(names.begin(), names.end());
  }
  void Add(std::string name) { m_names.insert(std::move(name)); }
  void Clear() { m_names.clear(); }
  bool Contains(std::string_view name) const { return !m_names.empty() && m_names.find(name) != m_names.end(); }
  bool IsEmpty() const { return m_names.empty(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_set<std::string, Hash, std::equal_to<>> m_names;
};

class VornParseHTMLFile : public VornParseTaggedFile {
 public:
  // Text runs longer than this are read and handed on in pieces cut after
  // white space (VornTaggedInput::GetTextPiece): a page of one 50 MB line
  // would otherwise be one section of millions of words, held whole by
  // whoever reads it, and a reader that wants its first words would read
  // all of it.
  static constexpr std::size_t kMaxSectionText = 65536;

  explicit VornParseHTMLFile(VornTHWrapper* handler = nullptr);
  ~VornParseHTMLFile() override;

  // The tokenizer loop over a VornTaggedInput (any other input gives 0):
  // OnStart, then text runs, comments, end tags and start tags until the
  // input ends or the parser is told to stop (1), then OnEnd's result.
  int ParseInput(VornInput* input) override;
  // A VornHTMLSection on the output, with the parser's language pack and
  // its in-link flag.
  VornSection* CreateSection(std::string text) override;
  // Path; echo; use-new-lines when the lower-cased name is Newline-Breaking;
  // a new paragraph unless it is Non-Breaking; the field list of the new
  // path unless the tag is self-closed.
  void OnTag(VornTag& tag) override;
  // Echo "</" name ">"; the field list of the path as it now stands; 1.
  int OnEndTag(const std::string& name) override;
  // Echo of the comment.
  void OnMarkup(VornTaggedComment& comment) override;
  // A piece of a script's or style sheet's content (see the file comment):
  // echoed. Never called with an empty text.
  virtual void OnRawText(const std::string& text);
  // The base's; then the field rules of the document type are taken up
  // again (they may have changed since the last text).
  void OnTextStart() override;
  // HTML elements whose end is optional (html_elements.h).
  bool IsEndOptional(std::string_view name) const override;
  // The element's class of html_elements.h.
  std::uint32_t ClassifyElement(std::string_view name) const override;

  // Tags that never stay open (closed as soon as they are read, quietly;
  // their end tags close nothing and are only echoed).
  VornTagSet& EndTagImmediately() { return m_endTagImmediately; }
  // Tags after which a new line in the text ends a paragraph (until the
  // next start tag).
  VornTagSet& NewlineBreaking() { return m_newlineBreaking; }
  // Tags that do not start a new paragraph.
  VornTagSet& NonBreaking() { return m_nonBreaking; }

  // Resuming part-way through a text (VornParseFile): after a start tag
  // that left its element open; the replayed input is the start tags of
  // the elements open there, in their own bytes, then the text from there.
  bool CanResume() const override { return true; }
  void SetResumeListener(ResumeListener* listener) override { m_listener = listener; }
  void ResumeAfter(std::size_t replayed, const Position& position) override;
  // The path, the fields, the write and link flags, the raw-text element.
  void AppendResumeState(std::string& out) const override;
  // The sources of the open elements' start tags.
  bool GetResumeTags(std::vector<std::pair<std::size_t, std::size_t>>& out) const override;

  // The parser has an output and IsWrite holds.
  bool IsWriting() const { return GetOutput() != nullptr && IsWrite(); }
  // The raw-text element whose content is being read (lower case); empty
  // outside one.
  std::string_view GetRawElement() const { return m_rawElement; }
  // Its content is text of the page (a title, a text area).
  bool IsInLiteralText() const { return !m_rawElement.empty() && m_rawLiteral; }
  // The longest text a section gets (at least 1).
  void SetMaxSectionText(std::size_t n) { m_maxSectionText = n > 0 ? n : 1; }
  std::size_t GetMaxSectionText() const { return m_maxSectionText; }

 protected:
  // A word the page shows across inline tags (see the file comment), in
  // the fields of its first run, called before the section of the run
  // that ends it is made. The base does nothing.
  virtual void OnJoinedWord(const JoinedWord& /*word*/, const CVornFieldList& /*fields*/) {}
  // Writes text to the output when writing.
  void Echo(const std::string& text);
  // The fields that the current path selects; empty without a handler.
  CVornFieldList PathFields();
  // The fields that select this attribute of the current path.
  CVornFieldList AttributeFields(std::string_view attribute);
  // A pattern of the subclass's own (see PathFieldRules), matched against
  // the path as it grows: its number for PathMatches.
  int AddPathPattern(std::string pattern);
  bool PathMatches(int pattern) const { return GetPathMatcher().Matches(pattern); }
  // The input being parsed (null outside ParseInput), for looking ahead.
  const VornTaggedInput* GetTaggedInput() const { return m_input; }
  // Tells the listener of a section (see ResumeListener).
  void NoteSection(VornSection& section) {
    if (m_listener != nullptr) m_listener->OnSectionWords(section);
  }

 private:
  int ParseTagged(VornTaggedInput* input);
  void EchoWhiteSpace(VornTaggedInput& input);
  // One "<...>" after the "<": 0 ends the parse with failure.
  int ReadMarkup(VornTaggedInput& input);
  // One piece of raw text (see the file comment).
  void ReadRawText(VornTaggedInput& input);
  // Closes what a start tag of this class ends by implication.
  void CloseImpliedBy(std::uint32_t startClass);
  // A text run: its section, and a word the page shows across the inline
  // tags after it (see the file comment).
  void OnText(std::string& text, const VornTaggedInput& input);
  // How many runs of the word hold a word character of the pack.
  std::size_t RunsWithLetters(const JoinedWord& word) const;
  // Inside a template, or a title inside svg or math: text that is no text
  // of the page (echoed, never a section).
  bool InInertText() const;

  PathFieldRules m_rules;
  std::size_t m_maxSectionText = kMaxSectionText;
  const VornTaggedInput* m_input = nullptr;
  VornTagSet m_endTagImmediately;
  VornTagSet m_newlineBreaking;
  VornTagSet m_nonBreaking;
  std::string m_lowerName;  // reused for set look-ups
  std::string m_echoTag;    // reused for the echo of a start tag
  // Every start tag is read into this one object, so reading a tag costs no
  // allocation once the first tags have sized its strings.
  VornTag m_tag;
  TagScratch m_tagScratch;
  ResumeListener* m_listener = nullptr;
  std::size_t m_replayed = 0;
  bool m_resuming = false;
  std::size_t m_inputTotal = 0;  // bytes of the input being parsed
  std::size_t m_tagBegin = 0;    // where the markup being read starts
  bool m_startTagOpened = false;  // the markup just read opened an element
  // The element whose content is being read as raw text ("script" or
  // "style"); empty outside one.
  std::string_view m_rawElement;
  bool m_rawEnded = false;  // the next markup is the end tag of raw text
  bool m_rawLiteral = false;  // the raw text is text of the page
  // A template, svg or math element was opened (or the parse resumed): the
  // open elements are looked at for inert text.
  bool m_mayBeInert = false;

  // The word the page shows across inline tags after the last run (see
  // the file comment): its text, where each run of it starts, the fields
  // of its first run; how many runs to come go on with it.
  JoinedWord m_joined;
  CVornFieldList m_joinFields;
  std::size_t m_chainLeft = 0;
  // While highlighting: the word the runs go on (shared by their sections),
  // which of its runs the last was, and the shares for the next section.
  std::shared_ptr<const JoinedWord> m_chain;
  std::size_t m_chainRun = 0;
  std::vector<VornHTMLSection::JoinedShare> m_shares;
  Position m_resumePosition;
};

}  // namespace vorn::html
