#pragma once
// Hits: word positions (and spans of positions) of query terms in texts, as
// proximity searches exchange them, and the highlight records that mark
// proximity hits in a shown document.
//
// A hit is one position, or the span of several, in one text: word numbers
// (positions count from 1, as the indexer gives them) with the sentence and
// paragraph numbers of the span's ends. A hit list keeps its hits ordered by
// text, then word start; two hits with the same text, word start and word
// end are one hit.
//
// The lists stay in memory (16 bytes a hit).
//
// Threads: lists and records belong to one query thread.
#include <cstddef>
#include <cstdint>
#include <vector>

class VornSection;
class VornWord;

namespace vorn::search {

struct VornHit {
  uint32_t text = 0;
  uint16_t paragraphStart = 0;
  uint16_t sentenceStart = 0;
  uint16_t wordStart = 0;
  uint16_t paragraphEnd = 0;
  uint16_t sentenceEnd = 0;
  uint16_t wordEnd = 0;

  // A single position.
  static VornHit At(uint32_t text, uint16_t word, uint16_t sentence = 0, uint16_t paragraph = 0) {
    return VornHit{text, paragraph, sentence, word, paragraph, sentence, word};
  }
  // The span of two hits: the text of a, the least start and greatest end of
  // each unit.
  static VornHit Merge(const VornHit& a, const VornHit& b);
  bool SameHit(const VornHit& other) const {
    return text == other.text && wordStart == other.wordStart && wordEnd == other.wordEnd;
  }
  // List order: text, then word start, then word end.
  bool operator<(const VornHit& other) const {
    if (text != other.text) return text < other.text;
    if (wordStart != other.wordStart) return wordStart < other.wordStart;
    return wordEnd < other.wordEnd;
  }
};

class CVornLocationList {
 public:
  CVornLocationList() = default;

  std::size_t GetCount() const { return m_hits.size(); }
  bool IsEmpty() const { return m_hits.empty(); }
  // Null past the end.
  const VornHit* GetAt(std::size_t i) const { return i < m_hits.size() ? &m_hits[i] : nullptr; }
  const std::vector<VornHit>& GetHits() const { return m_hits; }

  // Inserts the hit in order; a hit already present (same text, word start
  // and end) is dropped. Returns 1 when it was inserted.
  int Add(const VornHit& hit);
  // Merges every hit of the other list in (a sorted merge; duplicates go).
  void Append(const CVornLocationList& other);
  // Replaces the hits by a batch in any order (sorted once; duplicates go).
  void Assign(std::vector<VornHit> hits);
  void RemoveAll() { m_hits.clear(); }
  // The ascending distinct text numbers of the hits.
  std::vector<uint32_t> GetTexts() const;

 private:
  std::vector<VornHit> m_hits;
};

// The words of a shown document that one term of a proximity search
// matched (or, once joined, that a combination of terms matched), with
// their bounds in words, sentences and paragraphs. A record holds (locks)
// the sections its words lie in, so they stay valid while it waits for the
// other terms in later sections.
class VornHighlightRecord {
 public:
  // A record of one word of the section; owner is the section word that
  // gives its numbers (the compound word that holds a part, or the word).
  VornHighlightRecord(VornSection* section, VornWord* word, VornWord* owner, int term);
  // A record of the section's first `count` words.
  VornHighlightRecord(VornSection* section, int count, int term);
  // A copy holds the sections again.
  VornHighlightRecord(const VornHighlightRecord& other);
  VornHighlightRecord(VornHighlightRecord&& other) noexcept;
  VornHighlightRecord& operator=(const VornHighlightRecord& other);
  VornHighlightRecord& operator=(VornHighlightRecord&& other) noexcept;
  // Lets go of the sections (the last holder frees a section).
  ~VornHighlightRecord();

  int GetTerm() const { return m_term; }
  void SetTerm(int term) { m_term = term; }
  int FirstWord() const { return m_firstWord; }
  int LastWord() const { return m_lastWord; }
  int FirstSentence() const { return m_firstSentence; }
  int LastSentence() const { return m_lastSentence; }
  int FirstParagraph() const { return m_firstParagraph; }
  int LastParagraph() const { return m_lastParagraph; }
  const std::vector<VornWord*>& GetWords() const { return m_words; }
  // Adds the other record's words and sections and widens the bounds.
  void Join(const VornHighlightRecord& other);
  // Flags every word of the record.
  void MarkWords() const;

 private:
  void HoldSection(VornSection* section);
  void ReleaseSections();
  void AddWord(VornSection* section, VornWord* word, const VornWord* owner);

  std::vector<VornWord*> m_words;
  std::vector<VornSection*> m_sections;
  int m_term = 0;
  int m_firstWord = 0, m_lastWord = -1;
  int m_firstSentence = 0, m_lastSentence = -1;
  int m_firstParagraph = 0, m_lastParagraph = -1;
};

// The records that one MarkSectionHits pass appends to.
class VornHighlightRecords {
 public:
  void Add(VornHighlightRecord&& record);
  void Add(const VornHighlightRecord& record);
  std::vector<VornHighlightRecord>& Items() { return m_items; }
  const std::vector<VornHighlightRecord>& Items() const { return m_items; }
  std::size_t GetCount() const { return m_items.size(); }
  bool IsEmpty() const { return m_items.empty(); }
  void RemoveAll() { m_items.clear(); }

 private:
  std::vector<VornHighlightRecord> m_items;
};

}  // namespace vorn::search
