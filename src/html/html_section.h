#pragma once
// A run of HTML text: entities are words of their own characters, and the
// marked contents wrap the hits in the output's highlight strings with
// numbered anchors.
//
// Words keep two texts apart: a word's text is what it stands for ("AT&T"),
// while its start and length cover the source ("AT&amp;T"), so indexing
// sees the characters and marking copies the source unchanged.
#include <memory>
#include <string>
#include <vector>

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

// A word the page shows as one across inline tags (html_parse.h): its text
// as the page writes it (entities and all), and where each text run of it
// starts (the first at 0).
struct JoinedWord {
  std::string text;
  std::vector<std::size_t> runs;
  bool Empty() const { return text.empty(); }
  void Clear() {
    text.clear();
    runs.clear();
    m_findable.clear();
    m_found = false;
  }

  // What a search may find of it beyond its runs' own words: the index form
  // of each of its words and pieces that no run holds, and the text
  // [from, to) it covers. Worked out once, when first asked for (the
  // sections that share the word ask in turn, within one parse).
  struct Found {
    std::string form;
    int from = 0;
    int to = 0;
  };
  const std::vector<Found>& Findable(const VornLangPackPtr& pack) const;

 private:
  mutable std::vector<Found> m_findable;
  mutable bool m_found = false;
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

  // The section's share of a word the page shows across inline tags: the
  // word, which of its runs the section holds, and where that run starts
  // in the section's contents (a run that begins a word is the section's
  // tail, one it goes on into is its head). Set by the highlighting
  // parser, for MarkJoinedWords.
  struct JoinedShare {
    std::shared_ptr<const JoinedWord> word;
    std::size_t run = 0;
    std::size_t at = 0;
  };
  void AddJoinedShare(JoinedShare share) { m_joined.push_back(std::move(share)); }
  void MarkJoinedWords(const std::function<bool(const std::string&)>& matches) override;
  bool HasJoinedWords() const override { return !m_joined.empty(); }
  bool HitGoesOn() const override { return m_hitGoesOn; }
  void AppendJoinedForms(std::vector<std::string>& forms) const override;

  // With hits: the marked contents become the source with every run of
  // hits wrapped (anchor, start, words, end; a run that goes on a hit of
  // an earlier section gets no anchor and no number), inside a link too, anchors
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
  std::vector<JoinedShare> m_joined;
  bool m_hitGoesOn = false;  // see HitGoesOn
};

}  // namespace vorn::html
