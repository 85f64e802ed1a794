/*
 * Keeps hits ordered and distinct behind a window that slides over a spill file, and walks them
 * text by text. Indexes count from the start of the whole list; a read or insertion outside the
 * window goes through MoveTo, which changes the window even on a const list, so pointers and spans
 * taken earlier die with it. A failed move leaves the list marked by a room of 0 until it is
 * cleared or assigned. The highlight records below pair each section they hold with one Lock and
 * one UnLock, through copies, moves and joins.
 */
#include "search/query/query_hits.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>
#include <utility>

#include "support/text/sections.h"

namespace vorn::search {

// The hits may overlap or come in either order: words 5-9 merged with word 7 give 5-9. Both must
// lie in one text, since only a's number is kept.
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

namespace {

std::atomic<uint32_t> g_windowSpan{CVornLocationList::kWindowSpan};

bool SameHit(const VornHit& a, const VornHit& b) { return a.SameHit(b); }

}  // namespace

// Below 4 the window length, span / 4 * 3 in whole numbers, would be 0.
void CVornLocationList::SetWindowSpan(uint32_t span) { g_windowSpan.store(std::max<uint32_t>(span, 4)); }

uint32_t CVornLocationList::GetWindowSpan() { return g_windowSpan.load(std::memory_order_relaxed); }

// The span is fixed here, so a later SetWindowSpan leaves this list's window arithmetic alone.
CVornLocationList::CVornLocationList() : m_span(GetWindowSpan()), m_room(m_span - 1) {}

CVornLocationList::CVornLocationList(const CVornLocationList& other)
    : m_hits(other.m_hits),
      m_base(other.m_base),
      m_above(other.m_above),
      m_span(other.m_span),
      m_room(other.m_room) {
  // Each list needs its own file, because moving one window rewrites what is held in memory and on
  // disk. A room of 0 is copied too: the copy of a failed list fails as well.
  if (other.m_spill) {
    m_spill = std::make_unique<CVornFileTempSplit>(*other.m_spill);
    if (!m_spill->IsUsable()) throw std::bad_alloc();
  }
}

CVornLocationList& CVornLocationList::operator=(const CVornLocationList& other) {
  // The copy is made in full first, so when it throws this list still has its old hits.
  if (&other != this) *this = CVornLocationList(other);
  return *this;
}

// The source ends as an empty list that can be filled again: no hits, no file, and its room back
// to span - 1 even if it had failed.
CVornLocationList::CVornLocationList(CVornLocationList&& other) noexcept
    : m_hits(std::move(other.m_hits)),
      m_spill(std::move(other.m_spill)),
      m_base(std::exchange(other.m_base, 0)),
      m_above(std::exchange(other.m_above, 0)),
      m_span(other.m_span),
      m_room(std::exchange(other.m_room, other.m_span - 1)) {
  other.m_hits.clear();
}

CVornLocationList& CVornLocationList::operator=(CVornLocationList&& other) noexcept {
  if (&other == this) return *this;
  m_hits = std::move(other.m_hits);
  other.m_hits.clear();
  m_spill = std::move(other.m_spill);
  m_base = std::exchange(other.m_base, 0);
  m_above = std::exchange(other.m_above, 0);
  m_span = other.m_span;
  m_room = std::exchange(other.m_room, other.m_span - 1);
  return *this;
}

CVornLocationList::~CVornLocationList() = default;

// With the span of 200000, index 150000 lies in the upper half, so the base is 100000 and the
// window holds hits 100000 to 249999. Index 100000 does not pass the half and gives base 0.
// Starting at or before i keeps its neighbours in memory, and filling only 3/4 of the span leaves
// room for insertions before the next move.
bool CVornLocationList::MoveTo(std::size_t i) const {
  if (m_room == 0) return false;
  const std::size_t count = GetCount();
  const uint32_t half = m_span / 2;
  std::size_t base = i / m_span * m_span;
  if (i % m_span > half) base += half;
  if (!m_spill) m_spill = std::make_unique<CVornFileTempSplit>(static_cast<uint32_t>(sizeof(VornHit)));
  if (m_spill->MoveWindow(m_hits, static_cast<uint32_t>(base), m_span / 4 * 3) == 0) {
    // What the window held is lost: nothing is read from this list again,
    // but it keeps its count, so it never passes for a shorter one.
    m_hits.clear();
    m_base = 0;
    m_above = static_cast<uint32_t>(count);
    m_room = 0;
    return false;
  }
  m_base = m_spill->GetWindowStart();
  m_above = m_spill->GetItemsAbove();
  // A large batch taken over by AppendInOrder leaves its whole allocation behind after the move;
  // it is given back here, or the memory would not be bounded.
  if (m_hits.capacity() > 2 * std::size_t{m_span}) m_hits.shrink_to_fit();
  return true;
}

// An index past the end is refused before MoveTo, so it never moves the window or starts a spill
// file.
const VornHit* CVornLocationList::GetAtMoving(std::size_t i) const {
  if (i >= GetCount() || !MoveTo(i)) return nullptr;
  return &m_hits[i - m_base];
}

std::span<const VornHit> CVornLocationList::HeldFromMoving(std::size_t i) const {
  if (i >= GetCount()) return {};
  // An empty span means the end of the list, so a failure has to throw or a walk would stop early
  // and pass for complete.
  if (!MoveTo(i)) throw std::bad_alloc();
  return {m_hits.data() + (i - m_base), m_hits.size() - (i - m_base)};
}

// Gives GetCount() when every hit sorts before this one.
std::size_t CVornLocationList::FindPlace(const VornHit& hit) const {
  // In the window when it lies there (always for a list in memory).
  if (!m_hits.empty() && (m_base == 0 || m_hits.front() < hit) && (m_above == 0 || !(m_hits.back() < hit))) {
    return m_base + static_cast<std::size_t>(std::lower_bound(m_hits.begin(), m_hits.end(), hit) - m_hits.begin());
  }
  std::size_t low = 0;
  std::size_t high = GetCount();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    // A probe outside the window moves it, so the search may leave the window elsewhere; the
    // result is still right because it counts from the start of the list.
    const VornHit* probe = GetAt(middle);
    if (probe == nullptr) throw std::bad_alloc();
    if (*probe < hit) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// The place is found first, then the window is brought to it. Sentence and paragraph numbers do
// not count in the comparison, so of two equal hits the one already present stays, with its own
// numbers.
int CVornLocationList::AddInPlace(const VornHit& hit) {
  if (m_room == 0) throw std::bad_alloc();
  const std::size_t count = GetCount();
  const std::size_t place = FindPlace(hit);
  if (place < count) {
    const VornHit* there = GetAt(place);
    if (there == nullptr) throw std::bad_alloc();
    if (there->SameHit(hit)) return 0;
  }
  // A place just behind the last held hit still counts as inside, since inserting there keeps the
  // order. A full window moves even when the place lies in it, to make room.
  if (place < m_base || place > m_base + m_hits.size() || m_hits.size() >= m_room) {
    if (!MoveTo(place)) throw std::bad_alloc();
  }
  m_hits.insert(m_hits.begin() + static_cast<std::ptrdiff_t>(place - m_base), hit);
  return 1;
}

void CVornLocationList::PushBack(const VornHit& hit) {
  // With hits above the window its end is not the list's end, so the window goes there first. For
  // a list of 199999 hits at the default span, the move sets the base to 100000 and keeps 99999 in
  // memory.
  if (m_above != 0 || m_hits.size() >= m_room) {
    if (!MoveTo(GetCount())) throw std::bad_alloc();
  }
  m_hits.push_back(hit);
}

void CVornLocationList::AppendInOrder(std::vector<VornHit>&& hits) {
  if (hits.empty()) return;
  if (IsEmpty() && !m_spill && m_room != 0) {
    m_hits = std::move(hits);
    // The batch may be larger than the window; moving to 0 spills the rest at once.
    if (m_hits.size() > m_room && !MoveTo(0)) throw std::bad_alloc();
    return;
  }
  for (const VornHit& hit : hits) PushBack(hit);
}

void CVornLocationList::Append(const CVornLocationList& other) {
  if (other.IsEmpty()) return;
  if (IsEmpty()) {
    *this = other;
    return;
  }
  if (!m_spill && !other.m_spill && m_hits.size() + other.m_hits.size() <= m_room) {
    std::vector<VornHit> merged;
    merged.reserve(m_hits.size() + other.m_hits.size());
    // Where both lists have the same hit, set_union takes this list's, and so does the merge
    // through windows below.
    std::set_union(m_hits.begin(), m_hits.end(), other.m_hits.begin(), other.m_hits.end(),
                   std::back_inserter(merged));
    m_hits = std::move(merged);
    return;
  }
  // Merged through the windows of both into a new list.
  CVornLocationList merged;
  std::size_t a = 0;
  std::size_t b = 0;
  std::span<const VornHit> mine = HeldFrom(a);
  std::span<const VornHit> theirs = other.HeldFrom(b);
  VornHit last;
  // The last hit is copied, because the reference points into a window that the next HeldFrom may
  // move.
  auto take = [&](const VornHit& hit) {
    if (!merged.IsEmpty() && !(last < hit)) return;  // the same hit again
    merged.PushBack(hit);
    last = hit;
  };
  while (!mine.empty() || !theirs.empty()) {
    // On a tie this list goes first; the other's equal hit is then dropped by take.
    if (theirs.empty() || (!mine.empty() && !(theirs.front() < mine.front()))) {
      take(mine.front());
      mine = HeldFrom(++a);
    } else {
      take(theirs.front());
      theirs = other.HeldFrom(++b);
    }
  }
  *this = std::move(merged);
}

void CVornLocationList::Assign(std::vector<VornHit> hits) {
  // Batches often come in order already (the spans of a proximity step).
  if (!std::is_sorted(hits.begin(), hits.end())) std::sort(hits.begin(), hits.end());
  // The order compares the same three values as SameHit, so equal hits are neighbours by now and
  // unique finds them all.
  hits.erase(std::unique(hits.begin(), hits.end(), SameHit), hits.end());
  RemoveAll();
  AppendInOrder(std::move(hits));
}

// Also makes a failed list usable again, by restoring its room.
void CVornLocationList::RemoveAll() {
  m_hits.clear();
  m_spill.reset();
  m_base = 0;
  m_above = 0;
  m_room = m_span - 1;
}

std::vector<uint32_t> CVornLocationList::GetTexts() const {
  std::vector<uint32_t> texts;
  for (std::span<const VornHit> held = HeldFrom(0); !held.empty();) {
    for (const VornHit& hit : held) {
      // Hits are ordered by text, so comparing with the last number is enough, also for a text
      // that goes on in the next window.
      if (texts.empty() || texts.back() != hit.text) texts.push_back(hit.text);
    }
    held = HeldFrom(m_base + m_hits.size());  // held reached the window's end
  }
  return texts;
}

// ------------------------------------------------------------ by text

namespace {

// The end of the hits of `text` at the start of `held`.
const VornHit* EndOfText(std::span<const VornHit> held, uint32_t text) {
  return std::upper_bound(held.data(), held.data() + held.size(), text,
                          [](uint32_t t, const VornHit& hit) { return t < hit.text; });
}

}  // namespace

std::span<const VornHit> VornHitsByText::Next() {
  const std::span<const VornHit> held = m_list.HeldFrom(m_at);
  if (held.empty()) return {};
  return Run(held.front().text);
}

// The place only moves forward. With hits in texts 3, 3 and 7, Of(5) skips to index 2 and gives
// nothing, and Of(7) then finds its hit there; asking for 3 again would find none.
std::span<const VornHit> VornHitsByText::Of(uint32_t text) {
  for (;;) {
    const std::span<const VornHit> held = m_list.HeldFrom(m_at);
    if (held.empty()) return {};
    const VornHit* at = std::lower_bound(held.data(), held.data() + held.size(), text,
                                         [](const VornHit& hit, uint32_t t) { return hit.text < t; });
    m_at += static_cast<std::size_t>(at - held.data());
    if (at == held.data() + held.size()) continue;  // all before it: the next window
    if (at->text != text) return {};
    return Run(text);
  }
}

std::span<const VornHit> VornHitsByText::Run(uint32_t text) {
  std::span<const VornHit> held = m_list.HeldFrom(m_at);
  const VornHit* end = EndOfText(held, text);
  std::size_t n = static_cast<std::size_t>(end - held.data());
  m_at += n;
  // The run is complete when another text follows it in the window or the list ends with it.
  // Otherwise the window's end cut it off, and more may follow.
  if (end != held.data() + held.size() || m_at == m_list.GetCount()) return {held.data(), n};
  // The text's hits go on past the window: gathered.
  m_gathered.assign(held.begin(), held.end());
  for (held = m_list.HeldFrom(m_at); !held.empty(); held = m_list.HeldFrom(m_at)) {
    end = EndOfText(held, text);
    n = static_cast<std::size_t>(end - held.data());
    m_gathered.insert(m_gathered.end(), held.data(), end);
    m_at += n;
    if (end != held.data() + held.size()) break;
  }
  return m_gathered;
}

// ------------------------------------------------------- highlight records

VornHighlightRecord::VornHighlightRecord(VornSection* section, VornWord* word, VornWord* owner, int term)
    : m_term(term) {
  AddWord(section, word, owner);
}

VornHighlightRecord::VornHighlightRecord(VornSection* section, int count, int term) : m_term(term) {
  for (int i = 0; i < count; ++i) {
    // Places without a word are skipped; if no word is found, the record has no sections and keeps
    // its empty bounds.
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
  // Locked once more for the copy, because each record unlocks its sections when it goes.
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
  // The locks pass over with the pointers; a pointer left here would be unlocked twice.
  other.m_sections.clear();
  other.m_words.clear();
}

VornHighlightRecord& VornHighlightRecord::operator=(const VornHighlightRecord& other) {
  if (&other == this) return *this;
  // The copy locks the new sections before the old ones are let go, so a section that both records
  // hold never loses its last lock in between.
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
  // The record is emptied before the first UnLock, so it no longer names a section that the call
  // may free.
  sections.swap(m_sections);
  for (VornSection* section : sections) section->UnLock();
}

// The word is what gets marked, the owner gives the numbers: a part of a compound word numbered 12
// is stored itself, with the bounds 12 to 12.
void VornHighlightRecord::AddWord(VornSection* section, VornWord* word, const VornWord* owner) {
  // Only the last section is compared. Returning to an earlier one locks it again and lists it
  // again, so locks and unlocks still match.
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

// Keeps this record's term. The other record stays as it is, with its own locks.
void VornHighlightRecord::Join(const VornHighlightRecord& other) {
  for (VornSection* section : other.m_sections) {
    if (std::find(m_sections.begin(), m_sections.end(), section) == m_sections.end()) HoldSection(section);
  }
  m_words.insert(m_words.end(), other.m_words.begin(), other.m_words.end());
  if (other.m_words.empty()) return;
  // Equal sizes after the insertion mean this record had no words. Its bounds are then replaced,
  // since the initial first word 0 would otherwise win every minimum.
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

// Moving a record in hands over its locks; the copying overload below locks the sections again.
void VornHighlightRecords::Add(VornHighlightRecord&& record) { m_items.push_back(std::move(record)); }
void VornHighlightRecords::Add(const VornHighlightRecord& record) { m_items.push_back(record); }

}  // namespace vorn::search
