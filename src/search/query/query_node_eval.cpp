// Evaluation of the query tree base and of the Boolean nodes, and the word
// positions that the proximity nodes share.
#include <algorithm>
#include <memory>
#include <span>

#include "search/readers/database.h"
#include "search/readers/position_readers.h"
#include "search/query/query_boolean.h"
#include "search/query/query_budget.h"
#include "search/query/query_distance.h"
#include "search/query/query_node.h"
#include "search/query/query_positions.h"
#include "search/results/result_list.h"
#include "search/readers/search_host.h"

namespace vorn::search {

namespace {

// Operands keep their results in the node; only the root's result enters
// the database's cache.
int OperandMode(int mode) { return mode == CVornSearch::kKeepCached ? CVornSearch::kKeep : mode; }

// Puts the positions of several words in one text in ascending order
// without doubles: a bit for each position up to the highest (positions
// are 16-bit), read back in order. `bits` is scratch space.
void PutInOrder(std::vector<uint16_t>& positions, std::vector<uint64_t>& bits) {
  const uint16_t highest = *std::max_element(positions.begin(), positions.end());
  bits.assign(static_cast<std::size_t>(highest / 64) + 1, 0);
  for (uint16_t p : positions) bits[p / 64] |= uint64_t{1} << (p % 64);
  positions.clear();
  for (std::size_t w = 0; w < bits.size(); ++w) {
    for (uint64_t word = bits[w]; word != 0; word &= word - 1) {
      positions.push_back(static_cast<uint16_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word))));
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- the base

CVornResultList& CVornSearch::GetResultList(CVornResultList& out, int mode, int a) {
  switch (mode) {
    case kFresh:
      return Evaluate(out, a);
    case kKeep:
    case kKeepCached: {
      if (!m_kept) {
        CVornResultList result(m_database);
        Evaluate(result, mode);
        m_kept = std::make_shared<const CVornResultList>(std::move(result));
      }
      out = *m_kept;
      if (mode == kKeepCached) out.AddToCache();
      return out;
    }
    default:
      return EmptyResult(out);
  }
}

int CVornSearch::GetCount(int mode, int a) {
  CVornResultList list(m_database);
  GetResultList(list, mode, a);
  return list.GetCount();
}

CVornResultList& CVornSearch::Evaluate(CVornResultList& out, int) { return EmptyResult(out); }

CVornResultList& CVornSearch::EmptyResult(CVornResultList& out) const {
  out = CVornResultList(m_database);
  return out;
}

void CVornSearch::ReportExpansions(COutputBuilder* builder) { ReportNoExpansion(builder); }

void CVornSearch::ReportNoExpansion(COutputBuilder* builder) {
  if (builder == nullptr) return;
  builder->m_field = m_field;
  builder->AddExpansions(0, nullptr);
}

// ------------------------------------------------- nodes with positions

CVornResultList& CVornSearchProxPossible::GetDocuments(CVornResultList& out, int) {
  return GetResultList(out, kKeep);
}

std::unique_ptr<CVornLocationList> CVornSearchProxPossible::FilterHits(const CVornLocationList&,
                                                                       const ProximityRule&) {
  return std::make_unique<CVornLocationList>();
}

int CVornSearchProxPossible::ReadHits(CVornLocationList& out, int, const CVornResultList&) {
  out.RemoveAll();
  return 0;
}

// ---------------------------------------------------------- Boolean nodes

CVornResultList& CVornSearchBoolean::Evaluate(CVornResultList& out, int mode) {
  if (IsKept()) return GetResultList(out, kKeep);
  if (m_mixed || !m_left || !m_right) return EmptyResult(out);
  const int sub = OperandMode(mode);
  CVornResultList left(GetDatabase());
  m_left->GetResultList(left, sub, sub);
  const NodeKind kind = GetKind();
  // Nothing on the left: AND and NOT are empty without asking the right.
  if (kind != kOrNode && left.IsEmpty()) {
    out = left;
    return out;
  }
  CVornResultList right(GetDatabase());
  m_right->GetResultList(right, sub, sub);
  switch (kind) {
    case kAndNode:
      if (right.IsEmpty()) {
        out = right;
      } else {
        out = left;
        out &= right;
      }
      break;
    case kOrNode:
      if (left.IsEmpty()) {
        out = right;
      } else if (right.IsEmpty()) {
        out = left;
      } else {
        out = left;
        out |= right;
      }
      break;
    default:  // NOT
      out = left;
      if (!right.IsEmpty()) out -= right;
      break;
  }
  return out;
}

void CVornSearchBoolean::ReportExpansions(COutputBuilder* builder) {
  if (m_left) m_left->ReportExpansions(builder);
  if (builder != nullptr) builder->m_field = GetField();
  if (m_right) m_right->ReportExpansions(builder);
}

// ------------------------------------------------------------- positions

std::vector<uint32_t> VornListTexts(const CVornResultList& list) {
  if (CVornRealResultList* set = list.GetSet()) return set->GetTexts();
  return {};
}

CVornResultList VornListOfTexts(int16_t database, const std::vector<uint32_t>& texts) {
  CVornResultList list(database);
  for (uint32_t text : texts) list.SetAt(text, 1);
  return list;
}

int VornReadWordHits(CVornDatabase& db, uint32_t key, uint8_t field, const std::vector<uint32_t>& texts,
                     CVornLocationList& out) {
  return VornReadWordHits(db, std::vector<uint32_t>{key}, field, texts, out);
}

int VornReadWordHits(CVornDatabase& db, const std::vector<uint32_t>& keys, uint8_t field,
                     const std::vector<uint32_t>& texts, CVornLocationList& out) {
  CVornUnitReader sentences(db, false);
  CVornUnitReader paragraphs(db, true);
  // The hits of a text's positions (ascending), with their sentence and
  // paragraph; the texts come in ascending order, so the unit readers go
  // forward.
  auto addHits = [&](uint32_t text, const std::vector<uint16_t>& inText) {
    for (uint16_t position : inText) {
      uint32_t sentence = 0;
      uint32_t paragraph = 0;
      uint8_t sentenceField = 0;
      uint8_t paragraphField = 0;
      sentences.GetUnit(text, position, sentence, sentenceField);
      paragraphs.GetUnit(text, position, paragraph, paragraphField);
      // The unit data name the field of a position only for the fields
      // with positions of their own (0 elsewhere, also for words that a
      // field hands on to the general field): a field search leaves out the
      // positions known to lie in another field.
      if (field != 0 && sentenceField != 0 && sentenceField != field) continue;
      out.Add(VornHit::At(text, position, static_cast<uint16_t>(std::min<uint32_t>(sentence, 0xFFFF)),
                          static_cast<uint16_t>(std::min<uint32_t>(paragraph, 0xFFFF))));
    }
  };
  // One word: its positions are read text by text in order, so its hits are
  // made as they are read. Several: the positions of every word are
  // gathered by text (at the text's index in `texts`), so that the hits
  // come out in order without sorting them all.
  const bool gather = keys.size() > 1;
  std::vector<std::vector<uint16_t>> byText(gather ? texts.size() : 0);
  CVornLocationReader locations(db);
  std::vector<uint16_t> positions;
  int found = 0;
  for (uint32_t key : keys) {
    if (texts.empty() || QueryWorkExceeded()) break;
    if (!locations.Seek(key)) continue;
    found = 1;
    // Only the texts of both lists are read: the walk goes by the word's
    // texts, and leaps over the others.
    auto at = texts.begin();
    for (int32_t next = locations.NextText(); next >= 0 && at != texts.end(); next = locations.NextText()) {
      if (*at < static_cast<uint32_t>(next)) at = std::lower_bound(at, texts.end(), static_cast<uint32_t>(next));
      if (at == texts.end()) break;
      if (locations.ReadPositions(*at, positions)) {
        if (!QueryChargePositions(1 + positions.size(), field)) break;
        if (gather) {
          std::vector<uint16_t>& into = byText[static_cast<std::size_t>(at - texts.begin())];
          into.insert(into.end(), positions.begin(), positions.end());
        } else {
          addHits(*at, positions);
        }
      }
      ++at;
    }
  }
  std::vector<uint64_t> order;
  for (std::size_t i = 0; i < byText.size() && !QueryWorkExceeded(); ++i) {
    std::vector<uint16_t>& inText = byText[i];
    if (inText.empty()) continue;
    PutInOrder(inText, order);
    addHits(texts[i], inText);
    std::vector<uint16_t>().swap(inText);
  }
  return found;
}

namespace {

// True when every hit of the list is a single word position.
bool AllSingleWords(const CVornLocationList& list) {
  auto single = [](const VornHit& q) { return q.wordStart == q.wordEnd; };
  if (!list.IsSpilled()) return std::all_of(list.GetHits().begin(), list.GetHits().end(), single);
  for (std::size_t i = 0; i < list.GetCount();) {
    const std::span<const VornHit> held = list.HeldFrom(i);
    if (!std::all_of(held.begin(), held.end(), single)) return false;
    i += held.size();
  }
  return true;
}

// Puts the spans of one text (from `first` on) in order, each once.
void PutTextInOrder(std::vector<VornHit>& spans, std::size_t first) {
  const auto begin = spans.begin() + static_cast<std::ptrdiff_t>(first);
  if (!std::is_sorted(begin, spans.end())) std::sort(begin, spans.end());
  spans.erase(std::unique(begin, spans.end(), [](const VornHit& a, const VornHit& b) { return a.SameHit(b); }),
              spans.end());
}

}  // namespace

std::unique_ptr<CVornLocationList> VornFilterSpans(const CVornLocationList& in, const CVornLocationList& own,
                                                   const ProximityRule& rule) {
  auto result = std::make_unique<CVornLocationList>();
  std::vector<VornHit> spans;
  const bool single = AllSingleWords(own);
  const bool byWords = rule.unit == ProximityRule::kWords || rule.unit == ProximityRule::kAdjacent;
  // Hits of single words may stand for the smallest spans: for each r the
  // nearest passing hit on either side (or one inside r) gives the smallest
  // span, and every unit grows with the word position, so no farther hit
  // passes where the nearest fails.
  const bool nearest = single && rule.minimalSpans && rule.unit != ProximityRule::kAdjacent;
  // Work since the last charge of the work budget: a unit for each hit of
  // `in` and each hit compared with one. Charged in batches.
  constexpr uint64_t kChargeEvery = 1024;
  uint64_t compared = 0;
  auto pass = [&](const VornHit& r, const VornHit& q) {
    ++compared;
    if (!VornSpansPass(r, q, rule)) return false;
    spans.push_back(VornHit::Merge(r, q));
    return true;
  };
  auto byStart = [](const VornHit& q, uint32_t word) { return q.wordStart < word; };
  // Text by text, both lists in ascending order of their texts; the spans
  // of a text are put in order when it is done, and go to the result
  // whenever they fill a window (a list in memory takes them whole).
  VornHitsByText inTexts(in);
  VornHitsByText ownTexts(own);
  bool spent = false;
  for (std::span<const VornHit> rs = inTexts.Next(); !rs.empty() && !spent; rs = inTexts.Next()) {
    const std::span<const VornHit> qs = ownTexts.Of(rs.front().text);
    const std::size_t textFirst = spans.size();
    for (const VornHit& r : rs) {
      if (++compared >= kChargeEvery) {
        if (!QueryChargePositions(compared)) {
          spent = true;
          break;
        }
        compared = 0;
      }
      if (qs.empty()) continue;
      if (nearest) {
        // [at, after): the hits inside r's words.
        const auto at = std::lower_bound(qs.begin(), qs.end(), uint32_t{r.wordStart}, byStart);
        auto after = at;
        while (after != qs.end() && after->wordStart <= r.wordEnd) {
          ++after;
          ++compared;
        }
        bool inside = false;
        for (auto q = at; !rule.ordered && !inside && q != after; ++q) inside = pass(r, *q);
        if (inside) continue;
        if (!rule.ordered && at != qs.begin()) pass(r, *(at - 1));
        if (after != qs.end()) pass(r, *after);
        continue;
      }
      // Within words the test fails for a word hit that starts more than the
      // distance before r, and for any hit that starts more than the distance
      // after r ends.
      auto from = qs.begin();
      if (single && byWords && r.wordStart > rule.distance + 1u) {
        from = std::lower_bound(qs.begin(), qs.end(), r.wordStart - rule.distance - 1u, byStart);
      }
      for (auto q = from; q != qs.end(); ++q) {
        if (byWords && static_cast<long>(q->wordStart) > static_cast<long>(r.wordEnd) + rule.distance + 1) break;
        pass(r, *q);
      }
    }
    PutTextInOrder(spans, textFirst);
    if (spans.size() >= result->GetWindowLimit()) {
      result->AppendInOrder(std::move(spans));
      spans.clear();
    }
  }
  if (compared > 0) QueryChargePositions(compared);
  result->AppendInOrder(std::move(spans));
  return result;
}

}  // namespace vorn::search
