// The proximity node: construction, the file form and highlighting. The
// hit-list evaluation lives in query_proximity_eval.cpp.
#include "search/query/query_proximity.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <ostream>
#include <set>
#include <unordered_map>
#include <utility>

#include "search/query/query_distance.h"
#include "search/query/query_file.h"
#include "support/util/binary_io.h"
#include "support/text/sections.h"

namespace vorn::search {

CVornSearchProximity::CVornSearchProximity(std::vector<std::unique_ptr<CVornSearch>> terms,
                                           const ProximityRule& rule, std::string text)
    : CVornSearchProxPossible(terms.empty() ? -1 : terms.front()->GetDatabase(),
                              terms.empty() ? kNoField : terms.front()->GetField()),
      m_terms(std::move(terms)),
      m_rule(rule) {
  for (auto& term : m_terms) term->SetKept(0);
  CheckFields();
  MakeText(std::move(text));
}

CVornSearchProximity::CVornSearchProximity(const CVornSearch& left, const CVornSearch& right,
                                           const ProximityRule& rule, std::string text)
    : CVornSearchProxPossible(left.GetDatabase(), left.GetField()), m_rule(rule) {
  AddTerm(left);
  AddTerm(right);
  MakeText(std::move(text));
}

CVornSearchProximity::CVornSearchProximity(int16_t database) : CVornSearchProxPossible(database) {}

CVornSearchProximity::CVornSearchProximity(const CVornSearchProximity& other)
    : CVornSearchProxPossible(other), m_rule(other.m_rule) {
  for (const auto& term : other.m_terms) m_terms.push_back(term->Clone());
}

CVornSearchProximity::~CVornSearchProximity() = default;

std::unique_ptr<CVornSearch> CVornSearchProximity::Clone() const {
  return std::make_unique<CVornSearchProximity>(*this);
}

void CVornSearchProximity::Assign(const CVornSearch& other) {
  if (&other == this) return;
  CVornSearch::Assign(other);
  if (const auto* source = dynamic_cast<const CVornSearchProximity*>(&other)) {
    m_terms.clear();
    for (const auto& term : source->m_terms) m_terms.push_back(term->Clone());
    m_rule = source->m_rule;
    m_pending.RemoveAll();
  }
}

void CVornSearchProximity::MakeText(std::string text) {
  if (text.empty() && m_terms.size() >= 2) {
    const char* unit = m_rule.unit == ProximityRule::kSentences    ? " Sentences"
                       : m_rule.unit == ProximityRule::kParagraphs ? " Paragraphs"
                                                                   : " Words";
    text = m_terms[0]->GetText() + "," + m_terms[1]->GetText() + "," + std::to_string(m_rule.distance) + unit;
  }
  SetText(std::move(text));
}

void CVornSearchProximity::CheckFields() {
  for (const auto& term : m_terms) {
    if (term->GetField() != GetField() || !term->IsProxPossible()) m_invalid = 1;
  }
}

void CVornSearchProximity::AddTerm(const CVornSearch& term) { AddTerm(term.Clone()); }

void CVornSearchProximity::AddTerm(std::unique_ptr<CVornSearch> term) {
  if (!term) return;
  term->SetKept(0);
  if (m_terms.empty()) {
    SetDatabase(term->GetDatabase());
    SetField(term->GetField());
  }
  m_terms.push_back(std::move(term));
  CheckFields();
  DropKept();
}

void CVornSearchProximity::SetRule(const ProximityRule& rule) {
  m_rule = rule;
  DropKept();
}

int CVornSearchProximity::PrepareTerms() {
  for (auto& term : m_terms) term->PrepareTerms();
  return 0;
}

int CVornSearchProximity::EstimateCost() const {
  unsigned cost = 0;
  unsigned i = 1;
  for (const auto& term : m_terms) {
    const auto c = static_cast<unsigned>(term->EstimateCost());
    cost += c + i * c / 10;
    ++i;
  }
  return cost > static_cast<unsigned>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                        : static_cast<int>(cost);
}

void CVornSearchProximity::CountWords(uint16_t& n) const {
  for (const auto& term : m_terms) static_cast<const CVornSearchProxPossible&>(*term).CountWords(n);
}

ProximityRule CVornSearchProximity::EffectiveRule() const {
  ProximityRule rule = m_rule;
  if (rule.unit == ProximityRule::kAdjacent) {
    uint16_t words = 0;
    CountWords(words);
    rule.distance = words == 0 ? 0 : static_cast<uint16_t>(words - 1);
  } else if (rule.unit == ProximityRule::kWords && !m_terms.empty()) {
    // n terms need at least n words.
    rule.distance = std::max<uint16_t>(rule.distance, static_cast<uint16_t>(m_terms.size() - 1));
  }
  return rule;
}

// ------------------------------------------------------------------ files

int CVornSearchProximity::Save(std::ostream& file) const {
  using namespace query_file;
  if (!WriteInt(file, GetKind()) || !WriteU8(file, GetField()) || !WriteU16(file, m_rule.distance) ||
      !WriteU8(file, m_rule.unit) || !WriteU8(file, m_rule.ordered) || !WriteU16(file, m_rule.reserved) ||
      !WriteU8(file, m_rule.reserved2) || !WriteInt(file, static_cast<int>(m_terms.size()))) {
    return 0;
  }
  for (const auto& term : m_terms) {
    if (!term->Save(file)) return 0;
  }
  return 1;
}

int CVornSearchProximity::Load(std::istream& file, int16_t database, QueryLoadState& state) {
  using namespace query_file;
  uint8_t field = 0;
  ProximityRule rule;
  int count = 0;
  if (!ReadU8(file, field) || !ReadU16(file, rule.distance) || !ReadU8(file, rule.unit) ||
      !ReadU8(file, rule.ordered) || !ReadU16(file, rule.reserved) || !ReadU8(file, rule.reserved2) ||
      !ReadInt(file, count)) {
    return 0;
  }
  if (count < 1 || count > QueryLoadLimits::kMaxTerms) return 0;
  m_terms.clear();
  for (int i = 0; i < count; ++i) {
    auto term = CreateFromFile(file, database, state);
    if (!term || !term->IsProxPossible()) return 0;
    m_terms.push_back(std::move(term));
  }
  m_rule = rule;
  SetField(field);
  TakeLoadDatabase(database);
  m_invalid = 0;
  CheckFields();
  MakeText({});
  return 1;
}

// ------------------------------------------------------------ highlighting
//
// Every term reports its records of each section (MarkSectionHits). A record
// takes part in a hit when some choice of one record per term that includes
// it passes the distance test as evaluation applies it: for the units words,
// sentences and paragraphs that means the records lie within one window of
// `distance` units (one sentence for words) and, when ordered, follow each
// other in term order; for adjacent words that each term's record begins
// right after the previous one ends, in one sentence. Records stay pending
// while a later section could still complete a hit with them.

namespace {

struct Item {
  const VornHighlightRecord* record;
  long start;  // bounds in the distance unit of the operator
  long end;
  bool fresh;
};

long UnitStart(const VornHighlightRecord& r, uint8_t unit) {
  switch (unit) {
    case ProximityRule::kSentences: return r.FirstSentence();
    case ProximityRule::kParagraphs: return r.FirstParagraph();
    default: return r.FirstWord();
  }
}

long UnitEnd(const VornHighlightRecord& r, uint8_t unit) {
  switch (unit) {
    case ProximityRule::kSentences: return r.LastSentence();
    case ProximityRule::kParagraphs: return r.LastParagraph();
    default: return r.LastWord();
  }
}

bool OneSentence(const VornHighlightRecord& r) { return r.FirstSentence() == r.LastSentence(); }

}  // namespace

bool CVornSearchProximity::GetMarkableWords(std::vector<std::string>& words) const {
  for (const std::unique_ptr<CVornSearch>& term : m_terms) {
    if (!term || !term->GetMarkableWords(words)) return false;
  }
  return true;
}

void CVornSearchProximity::MarkSection(VornSection* section, const CVornFieldList& fields) {
  MarkTerms(section, fields, nullptr, 0);
}

void CVornSearchProximity::MarkSectionHits(VornSection* section, VornHighlightRecords& records, int term,
                                           const CVornFieldList& fields) {
  MarkTerms(section, fields, &records, term);
}

void CVornSearchProximity::MarkTerms(VornSection* section, const CVornFieldList& fields, VornHighlightRecords* out,
                                     int term) {
  if (section == nullptr || m_invalid || m_terms.empty()) return;
  VornHighlightRecords fresh;
  for (std::size_t i = 0; i < m_terms.size(); ++i) {
    static_cast<CVornSearchProxPossible&>(*m_terms[i]).MarkSectionHits(section, fresh, static_cast<int>(i), fields);
  }
  DropStalePending(*section);
  if (fresh.IsEmpty()) return;
  Combine(fresh, out, term);
}

void CVornSearchProximity::DropStalePending(const VornSection& section) {
  // Combine takes only groups with a record of this section, and those lie
  // at or after the section's start, so a pending record can still take part
  // in a hit only when it lies within the distance of that start and, where
  // a hit must keep to one sentence (words, adjacent words), does not end in
  // an earlier sentence. This holds as much for the records of a proximity
  // node that is a term of another one as for the top node's.
  const ProximityRule rule = EffectiveRule();
  const long here = rule.unit == ProximityRule::kSentences    ? section.GetSentencePosition()
                    : rule.unit == ProximityRule::kParagraphs ? section.GetParagraphPosition()
                                                              : section.GetWordPosition();
  const bool oneSentence = rule.unit == ProximityRule::kWords || rule.unit == ProximityRule::kAdjacent;
  const long sentence = section.GetSentencePosition();
  auto& pending = m_pending.Items();
  pending.erase(std::remove_if(pending.begin(), pending.end(),
                               [&](const VornHighlightRecord& r) {
                                 return here - UnitEnd(r, rule.unit) > rule.distance ||
                                        (oneSentence && r.LastSentence() < sentence);
                               }),
                pending.end());
}

void CVornSearchProximity::Combine(VornHighlightRecords& fresh, VornHighlightRecords* out, int term) {
  const ProximityRule rule = EffectiveRule();
  const std::size_t oldCount = m_pending.GetCount();
  for (auto& record : fresh.Items()) m_pending.Add(std::move(record));
  fresh.RemoveAll();
  const auto& all = m_pending.Items();
  const std::size_t terms = m_terms.size();

  std::vector<Item> items;
  items.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const VornHighlightRecord& r = all[i];
    if (r.GetTerm() < 0 || static_cast<std::size_t>(r.GetTerm()) >= terms) continue;
    // A record that spans sentences takes part in no word or adjacency hit.
    if ((rule.unit == ProximityRule::kWords || rule.unit == ProximityRule::kAdjacent) && !OneSentence(r)) continue;
    items.push_back(Item{&r, UnitStart(r, rule.unit), UnitEnd(r, rule.unit), i >= oldCount});
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });

  std::set<const VornHighlightRecord*> taking;
  // A group of records that forms hits: marked, or joined into one record
  // for the proximity node above this one.
  auto take = [&](const std::vector<const Item*>& group) {
    bool anyFresh = false;
    for (const Item* item : group) anyFresh = anyFresh || item->fresh;
    if (!anyFresh) return;
    if (out == nullptr) {
      for (const Item* item : group) taking.insert(item->record);
      return;
    }
    VornHighlightRecord joined(*group.front()->record);
    for (std::size_t i = 1; i < group.size(); ++i) joined.Join(*group[i]->record);
    joined.SetTerm(term);
    out->Add(std::move(joined));
  };

  if (rule.unit == ProximityRule::kAdjacent) {
    // Chains: term k's record begins right after term k-1's ends, in one
    // sentence. Reachability from the first term forward and from the last
    // term backward, over exact word positions.
    const std::size_t n = items.size();
    std::unordered_map<long, std::vector<std::size_t>> byLast, byFirst;
    for (std::size_t i = 0; i < n; ++i) {
      byLast[items[i].record->LastWord()].push_back(i);
      byFirst[items[i].record->FirstWord()].push_back(i);
    }
    auto follows = [&](const Item& a, const Item& b) {  // b right after a
      return b.record->GetTerm() == a.record->GetTerm() + 1 && b.record->FirstSentence() == a.record->LastSentence();
    };
    std::vector<char> forward(n, 0), backward(n, 0);
    // Sorted by start: a predecessor (it ends before) comes first.
    for (std::size_t i = 0; i < n; ++i) {
      if (items[i].record->GetTerm() == 0) {
        forward[i] = 1;
        continue;
      }
      const auto found = byLast.find(items[i].record->FirstWord() - 1);
      if (found == byLast.end()) continue;
      for (std::size_t j : found->second) {
        if (forward[j] && follows(items[j], items[i])) {
          forward[i] = 1;
          break;
        }
      }
    }
    auto successor = [&](std::size_t i, bool needForward) -> std::size_t {
      const auto found = byFirst.find(items[i].record->LastWord() + 1);
      if (found == byFirst.end()) return n;
      for (std::size_t j : found->second) {
        if (backward[j] && (!needForward || forward[j]) && follows(items[i], items[j])) return j;
      }
      return n;
    };
    for (std::size_t i = n; i-- > 0;) {
      if (static_cast<std::size_t>(items[i].record->GetTerm()) + 1 == terms) {
        backward[i] = 1;
      } else {
        backward[i] = successor(i, false) != n ? 1 : 0;
      }
    }
    // Each chain from a record of the first term is one hit.
    for (std::size_t i = 0; i < n; ++i) {
      if (!backward[i] || items[i].record->GetTerm() != 0) continue;
      std::vector<const Item*> chain{&items[i]};
      for (std::size_t at = i; static_cast<std::size_t>(items[at].record->GetTerm()) + 1 < terms;) {
        at = successor(at, true);
        if (at == n) break;
        chain.push_back(&items[at]);
      }
      if (chain.size() == terms) take(chain);
    }
  } else {
    // Windows of `distance` units that begin at a record's start (the start
    // of a hit is the start of one of its records).
    const long distance = rule.distance;
    for (std::size_t a = 0; a < items.size(); ++a) {
      if (rule.ordered && items[a].record->GetTerm() != 0) continue;
      const long from = items[a].start;
      const long to = from + distance;
      std::vector<const Item*> inside;
      for (std::size_t j = a; j < items.size() && items[j].start <= to; ++j) {
        if (items[j].end > to) continue;
        if (rule.unit == ProximityRule::kWords &&
            items[j].record->FirstSentence() != items[a].record->FirstSentence()) {
          continue;
        }
        inside.push_back(&items[j]);
      }
      if (!rule.ordered) {
        std::vector<char> seen(terms, 0);
        std::size_t found = 0;
        for (const Item* item : inside) {
          char& s = seen[static_cast<std::size_t>(item->record->GetTerm())];
          if (!s) {
            s = 1;
            ++found;
          }
        }
        if (found == terms) take(inside);
        continue;
      }
      // Ordered: the records that lie on a chain of terms 0, 1, ... whose
      // words follow each other inside the window.
      std::vector<const Item*> byStart = inside;
      std::sort(byStart.begin(), byStart.end(), [](const Item* x, const Item* y) {
        return x->record->FirstWord() < y->record->FirstWord();
      });
      std::vector<long> minEnd(terms, std::numeric_limits<long>::max());
      std::set<const Item*> reach;
      for (const Item* item : byStart) {
        const auto k = static_cast<std::size_t>(item->record->GetTerm());
        if (k == 0 || minEnd[k - 1] < item->record->FirstWord()) {
          reach.insert(item);
          minEnd[k] = std::min<long>(minEnd[k], item->record->LastWord());
        }
      }
      std::vector<const Item*> byEnd = inside;
      std::sort(byEnd.begin(), byEnd.end(), [](const Item* x, const Item* y) {
        return x->record->LastWord() > y->record->LastWord();
      });
      std::vector<long> maxStart(terms, std::numeric_limits<long>::min());
      std::vector<const Item*> chain;
      for (const Item* item : byEnd) {
        const auto k = static_cast<std::size_t>(item->record->GetTerm());
        if (k + 1 == terms || maxStart[k + 1] > item->record->LastWord()) {
          maxStart[k] = std::max<long>(maxStart[k], item->record->FirstWord());
          if (reach.count(item)) chain.push_back(item);
        }
      }
      if (maxStart[0] != std::numeric_limits<long>::min() && !chain.empty()) take(chain);
    }
  }
  for (const VornHighlightRecord* record : taking) record->MarkWords();
}

void CVornSearchProximity::ResetMarking() {
  m_pending.RemoveAll();
  for (auto& term : m_terms) term->ResetMarking();
}

}  // namespace vorn::search
