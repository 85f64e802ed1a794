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
// A list past its window of hits in memory spills the others to temporary
// files (16 bytes a hit), so a large search takes bounded memory.
//
// Threads: lists and records belong to one query thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "search/results/temp_files.h"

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

// Spilling: a list holds at most kWindowSpan - 1 hits in memory. When an
// insertion would pass that, or a hit outside the window is asked for, the
// window moves: its first hit becomes hit floor(i / span) * span of the list
// (plus half a span when i lies in the upper half of its span), and it holds
// the 3/4 span of hits from there, the others lying in a spill file
// (CVornFileTempSplit). A list that never passed the window is a plain
// array: no file, no extra work. A failed move of the window (the spill
// file cannot be written or read back) makes an insertion throw
// std::bad_alloc and GetAt give null; the list is then unusable (every
// later read fails the same way), so a failure never reads as fewer hits.
class CVornLocationList {
 public:
  static constexpr uint32_t kWindowSpan = 200000;

  CVornLocationList();
  // Copies every hit, those in the spill file too (std::bad_alloc when the
  // file cannot be copied).
  CVornLocationList(const CVornLocationList& other);
  CVornLocationList& operator=(const CVornLocationList& other);
  CVornLocationList(CVornLocationList&& other) noexcept;
  CVornLocationList& operator=(CVornLocationList&& other) noexcept;
  ~CVornLocationList();

  std::size_t GetCount() const { return m_base + m_hits.size() + m_above; }
  bool IsEmpty() const { return GetCount() == 0; }
  // True once the list has passed its window.
  bool IsSpilled() const { return m_spill != nullptr; }
  // Null past the end, and when the window cannot be moved to i.
  const VornHit* GetAt(std::size_t i) const {
    const std::size_t k = i - m_base;  // wraps below the window
    return k < m_hits.size() ? &m_hits[k] : GetAtMoving(i);
  }
  // The hits from i on that are in memory together: at least hit i, when
  // there is one; empty past the end. The window moves to i when needed
  // (std::bad_alloc when it cannot). Valid until the list is next used.
  std::span<const VornHit> HeldFrom(std::size_t i) const {
    const std::size_t k = i - m_base;
    if (k < m_hits.size()) return {m_hits.data() + k, m_hits.size() - k};
    return HeldFromMoving(i);
  }
  // Every hit of a list that has not spilled (small lists: those of one
  // shown document).
  const std::vector<VornHit>& GetHits() const { return m_hits; }

  // Inserts the hit in order; a hit already present (same text, word start
  // and end) is dropped. Returns 1 when it was inserted.
  int Add(const VornHit& hit) {
    // Hits mostly arrive in order: the end of a list in memory first.
    if (m_above == 0 && m_hits.size() < m_room && !m_hits.empty() && m_hits.back() < hit) {
      m_hits.push_back(hit);
      return 1;
    }
    return AddInPlace(hit);
  }
  // Merges every hit of the other list in (a sorted merge; duplicates go).
  void Append(const CVornLocationList& other);
  // Replaces the hits by a batch in any order (sorted once; duplicates go).
  void Assign(std::vector<VornHit> hits);
  // Appends hits that are in order, distinct, and sort after every hit of
  // the list.
  void AppendInOrder(std::vector<VornHit>&& hits);
  void RemoveAll();
  // The ascending distinct text numbers of the hits.
  std::vector<uint32_t> GetTexts() const;
  // The most hits a list holds in memory.
  std::size_t GetWindowLimit() const { return m_span - 1; }

  // The window span of the lists made from now on (kWindowSpan unless
  // changed; at least 4). For tests: set it while no query runs.
  static void SetWindowSpan(uint32_t span);
  static uint32_t GetWindowSpan();

 private:
  int AddInPlace(const VornHit& hit);
  // Appends a hit that sorts after every other.
  void PushBack(const VornHit& hit);
  // The index where the hit belongs (the first hit not before it).
  std::size_t FindPlace(const VornHit& hit) const;
  const VornHit* GetAtMoving(std::size_t i) const;
  std::span<const VornHit> HeldFromMoving(std::size_t i) const;
  // Moves the window for index i (see above). False when the spill file
  // failed: the list is then unusable.
  bool MoveTo(std::size_t i) const;

  // The window: hits m_base .. m_base + size - 1; m_above hits after it.
  mutable std::vector<VornHit> m_hits;
  mutable std::unique_ptr<CVornFileTempSplit> m_spill;
  mutable uint32_t m_base = 0;
  mutable uint32_t m_above = 0;
  uint32_t m_span;
  // Hits the window may hold before an insertion moves it: span - 1; 0
  // once the spill file failed.
  mutable uint32_t m_room;
};

// Walks a hit list text by text, the texts in ascending order: the hits of
// one text together, as a part of the list's window when they lie in it
// (always, for a list that has not spilled), else gathered. What a call
// gives stays valid until the next call, or until the list is used
// otherwise. std::bad_alloc when the spill file fails.
class VornHitsByText {
 public:
  explicit VornHitsByText(const CVornLocationList& list) : m_list(list) {}
  // The hits of the next text; empty at the end.
  std::span<const VornHit> Next();
  // The hits of `text` (empty when it has none). The texts asked for
  // ascend, and follow those that Next gave.
  std::span<const VornHit> Of(uint32_t text);

 private:
  // The hits of `text` from the current place on, which holds one.
  std::span<const VornHit> Run(uint32_t text);

  const CVornLocationList& m_list;
  std::size_t m_at = 0;
  std::vector<VornHit> m_gathered;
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
