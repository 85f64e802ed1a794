#include "search/query/query_hits.h"

#include <algorithm>
#include <iterator>

#include "support/text/sections.h"

namespace vorn::search {

VornHit VornHit::Merge(const VornHit& a, const VornHit& b) {
  VornHit span;
  span.text = a.text;
  span.paragraphStart = std::min(a.paragraphStart, b.paragraphStart);
  span.sentenceStart = std::min(a.sentenceStart, b.sentenceStart);
  span.wordStart = std::min(a.wordStart, b.wordStart);
  span.paragraphEnd = std::max(a.paragraphEnd, b.paragraphEnd);
  span.sentenceEnd = std::max(a.sentenceEnd, b.sentenceEnd);
  span.wordEnd = std::max(a.wordEnd, b.wordEnd);
  return span;
}

// ------------------------------------------------------------------- list

int CVornLocationList::Add(const VornHit& hit) {
  // Hits mostly arrive in order: try the end first.
  if (m_hits.empty() || m_hits.back() < hit) {
    m_hits.push_back(hit);
    return 1;
  }
  const auto at = std::lower_bound(m_hits.begin(), m_hits.end(), hit);
  if (at != m_hits.end() && at->SameHit(hit)) return 0;
  m_hits.insert(at, hit);
  return 1;
}

void CVornLocationList::Append(const CVornLocationList& other) {
  if (other.m_hits.empty()) return;
  if (m_hits.empty()) {
    m_hits = other.m_hits;
    return;
  }
  std::vector<VornHit> merged;
  merged.reserve(m_hits.size() + other.m_hits.size());
  std::set_union(m_hits.begin(), m_hits.end(), other.m_hits.begin(), other.m_hits.end(), std::back_inserter(merged));
  m_hits = std::move(merged);
}

void CVornLocationList::Assign(std::vector<VornHit> hits) {
  // Batches often come in order already (the spans of a proximity step).
  if (!std::is_sorted(hits.begin(), hits.end())) std::sort(hits.begin(), hits.end());
  hits.erase(std::unique(hits.begin(), hits.end(), [](const VornHit& a, const VornHit& b) { return a.SameHit(b); }),
             hits.end());
  m_hits = std::move(hits);
}

std::vector<uint32_t> CVornLocationList::GetTexts() const {
  std::vector<uint32_t> texts;
  for (const VornHit& hit : m_hits) {
    if (texts.empty() || texts.back() != hit.text) texts.push_back(hit.text);
  }
  return texts;
}

// ------------------------------------------------------- highlight records

VornHighlightRecord::VornHighlightRecord(VornSection* section, VornWord* word, VornWord* owner, int term)
    : m_term(term) {
  AddWord(section, word, owner);
}

VornHighlightRecord::VornHighlightRecord(VornSection* section, int count, int term) : m_term(term) {
  for (int i = 0; i < count; ++i) {
    if (VornWord* word = section->GetWordAt(i)) AddWord(section, word, word);
  }
}

VornHighlightRecord::VornHighlightRecord(const VornHighlightRecord& other)
    : m_words(other.m_words),
      m_term(other.m_term),
      m_firstWord(other.m_firstWord),
      m_lastWord(other.m_lastWord),
      m_firstSentence(other.m_firstSentence),
      m_lastSentence(other.m_lastSentence),
      m_firstParagraph(other.m_firstParagraph),
      m_lastParagraph(other.m_lastParagraph) {
  for (VornSection* section : other.m_sections) HoldSection(section);
}

VornHighlightRecord::VornHighlightRecord(VornHighlightRecord&& other) noexcept
    : m_words(std::move(other.m_words)),
      m_sections(std::move(other.m_sections)),
      m_term(other.m_term),
      m_firstWord(other.m_firstWord),
      m_lastWord(other.m_lastWord),
      m_firstSentence(other.m_firstSentence),
      m_lastSentence(other.m_lastSentence),
      m_firstParagraph(other.m_firstParagraph),
      m_lastParagraph(other.m_lastParagraph) {
  other.m_sections.clear();
  other.m_words.clear();
}

VornHighlightRecord& VornHighlightRecord::operator=(const VornHighlightRecord& other) {
  if (&other == this) return *this;
  VornHighlightRecord copy(other);
  return *this = std::move(copy);
}

VornHighlightRecord& VornHighlightRecord::operator=(VornHighlightRecord&& other) noexcept {
  if (&other == this) return *this;
  ReleaseSections();
  m_words = std::move(other.m_words);
  m_sections = std::move(other.m_sections);
  other.m_sections.clear();
  other.m_words.clear();
  m_term = other.m_term;
  m_firstWord = other.m_firstWord;
  m_lastWord = other.m_lastWord;
  m_firstSentence = other.m_firstSentence;
  m_lastSentence = other.m_lastSentence;
  m_firstParagraph = other.m_firstParagraph;
  m_lastParagraph = other.m_lastParagraph;
  return *this;
}

VornHighlightRecord::~VornHighlightRecord() { ReleaseSections(); }

void VornHighlightRecord::HoldSection(VornSection* section) {
  section->Lock();
  m_sections.push_back(section);
}

void VornHighlightRecord::ReleaseSections() {
  // The last holder of a section lets its output print it (or frees it).
  std::vector<VornSection*> sections;
  sections.swap(m_sections);
  for (VornSection* section : sections) section->UnLock();
}

void VornHighlightRecord::AddWord(VornSection* section, VornWord* word, const VornWord* owner) {
  if (m_sections.empty() || m_sections.back() != section) HoldSection(section);
  const int number = section->GetWordNumber(owner);
  const int sentence = section->GetWordSentence(owner);
  const int paragraph = section->GetWordParagraph(owner);
  if (m_words.empty()) {
    m_firstWord = m_lastWord = number;
    m_firstSentence = m_lastSentence = sentence;
    m_firstParagraph = m_lastParagraph = paragraph;
  } else {
    m_firstWord = std::min(m_firstWord, number);
    m_lastWord = std::max(m_lastWord, number);
    m_firstSentence = std::min(m_firstSentence, sentence);
    m_lastSentence = std::max(m_lastSentence, sentence);
    m_firstParagraph = std::min(m_firstParagraph, paragraph);
    m_lastParagraph = std::max(m_lastParagraph, paragraph);
  }
  m_words.push_back(word);
}

void VornHighlightRecord::Join(const VornHighlightRecord& other) {
  for (VornSection* section : other.m_sections) {
    if (std::find(m_sections.begin(), m_sections.end(), section) == m_sections.end()) HoldSection(section);
  }
  m_words.insert(m_words.end(), other.m_words.begin(), other.m_words.end());
  if (other.m_words.empty()) return;
  if (m_words.size() == other.m_words.size()) {
    m_firstWord = other.m_firstWord;
    m_lastWord = other.m_lastWord;
    m_firstSentence = other.m_firstSentence;
    m_lastSentence = other.m_lastSentence;
    m_firstParagraph = other.m_firstParagraph;
    m_lastParagraph = other.m_lastParagraph;
    return;
  }
  m_firstWord = std::min(m_firstWord, other.m_firstWord);
  m_lastWord = std::max(m_lastWord, other.m_lastWord);
  m_firstSentence = std::min(m_firstSentence, other.m_firstSentence);
  m_lastSentence = std::max(m_lastSentence, other.m_lastSentence);
  m_firstParagraph = std::min(m_firstParagraph, other.m_firstParagraph);
  m_lastParagraph = std::max(m_lastParagraph, other.m_lastParagraph);
}

void VornHighlightRecord::MarkWords() const {
  for (VornWord* word : m_words) word->Mark();
}

void VornHighlightRecords::Add(VornHighlightRecord&& record) { m_items.push_back(std::move(record)); }
void VornHighlightRecords::Add(const VornHighlightRecord& record) { m_items.push_back(record); }

}  // namespace vorn::search
