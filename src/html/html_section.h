#pragma once
// A run of HTML text: entities are words of their own characters, and the
// marked contents wrap the hits in the output's highlight strings with
// numbered anchors.
//
// Words keep two texts apart: a word's text is what it stands for ("AT&T"),
// while its start and length cover the source ("AT&amp;T"), so indexing
// sees the characters and marking copies the source unchanged.
#include <string>

#include "html/html_format.h"
#include "support/text/sections.h"

namespace vorn::html {

// The strings that wrap a run of hits. An output that wraps hits
// (VornTaggedOutput) holds one; sections on any other output use the
// defaults.
struct VornHighlightMarks {
  std::string start = "<FONT COLOR=\"red\">";
  std::string end = "</FONT>";
  // One number, see FormatAnchor; inside a link its LinkAnchorFormat.
  std::string anchor = "<A NAME=\"HLN%d\"/>";
  int anchorsOn = 1;

  // The marks of the output when it is a VornTaggedOutput, else the
  // defaults above.
  static const VornHighlightMarks& Of(const VornOutput* output);
};

class VornHTMLSection : public VornSection {
 public:
  // Longest entity name looked for after "&" ("thetasym", "#x10FFFF").
  static constexpr int kMaxEntityName = 32;

  VornHTMLSection(VornOutput* output, std::string text, VornLangPackPtr langPack, int inLink);
  // A copy of another section with its words (and marks), each character
  // that HTML needs as an entity written as one: the text of a plain
  // section becomes HTML that shows the same characters.
  explicit VornHTMLSection(const VornSection* other, int inLink = 0);
  ~VornHTMLSection() override;

  // The section was made while an "A" element was open: its anchors are
  // written in a form that may stand inside a link (LinkAnchorFormat: a
  // SPAN around each run).
  int IsInLink() const { return m_inLink; }
  void SetInLink(int inLink) { m_inLink = inLink; }

  // With hits: the marked contents become the source with every run of
  // hits wrapped (anchor, start, words, end), inside a link too, anchors
  // numbered on from the section's highlight count, which ends at the last
  // number used. Without hits the section stays unmarked: GetContents
  // gives the source.
  void MarkContents() override;
  // The marked source from word firstWord to word lastWord (clamped), with
  // anchors numbered from firstWord + 1; the section is not changed.
  std::string GetPartMarkContents(int firstWord, int lastWord) override;
  // Runs of one character class that stop before "&"; a known entity
  // ("&amp;", "&#233;", "&rsquo;") is a run of its own whose text is its
  // character and whose class is that character's, so it joins the word
  // around it as the character written out would. An entity of "<" or ">"
  // ends the words on both sides, as markup would (see sections.cpp). A
  // reference the text cannot hold (a code past 255 in single-byte text,
  // "&#0;") is a run of punctuation with its source as its text.
  VornWord* CreateWord(const char*& cursor, VornWord::WordType& type) override;
  // The copy's text has & < > and " as entities; its length is that text's.
  VornWord* CreateCopyWord(const VornWord& word, std::string& text, int offset) override;

 private:
  // The anchor format of this section's runs; empty when anchors are off.
  LinkAnchor AnchorFormat(const VornHighlightMarks& marks) const;
  VornWord* CopyEncoded(const VornWord& word, int at, std::string& text);

  int m_inLink = 0;
};

}  // namespace vorn::html
