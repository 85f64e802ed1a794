// The proximity node: documents and hit lists.
#include <limits>

#include "search/readers/database.h"
#include "search/query/query_budget.h"
#include "search/query/query_positions.h"
#include "search/query/query_proximity.h"
#include "search/results/result_list.h"
#include "search/readers/search_host.h"

namespace vorn::search {

namespace {

CVornSearchProxPossible& Term(const std::unique_ptr<CVornSearch>& term) {
  return static_cast<CVornSearchProxPossible&>(*term);
}

// The work of joining terms whose words have `positions` positions in the
// documents: each position is read once, and about as many hits are
// carried to the next term and compared there (VornFilterSpans).
constexpr uint64_t kWorkPerPosition = 2;

// Asks the work budget before any position is read: a search whose terms
// would need more work in the documents than the budget has left is
// refused here, naming its term with the most positions. The quick bound
// costs a look-up per word; only when it says too much are the words'
// counts in the documents walked.
bool FitsWorkBudget(CVornSearchProxPossible& node, const CVornResultList& documents) {
  const uint64_t left = QueryPositionsLeft();
  if (left == std::numeric_limits<uint64_t>::max()) return true;  // no budget
  PositionTally bound;
  node.TallyPositions(bound);
  if (QueryWorkExceeded()) return false;  // expanding the terms spent it
  if (bound.total <= left / kWorkPerPosition) return true;
  const std::vector<uint32_t> texts = VornListTexts(documents);
  PositionTally exact;
  exact.texts = &texts;
  exact.cap = left / kWorkPerPosition;
  node.TallyPositions(exact);
  return QueryFitsPositions(exact.total * kWorkPerPosition, exact.term);
}

}  // namespace

CVornResultList& CVornSearchProximity::GetDocuments(CVornResultList& out, int) {
  out = CVornResultList(GetDatabase());
  if (m_invalid || m_terms.empty()) return out;
  Term(m_terms.front()).GetDocuments(out, kKeep);
  for (std::size_t i = 1; i < m_terms.size() && !out.IsEmpty() && !QueryWorkExceeded(); ++i) {
    CVornResultList next(GetDatabase());
    Term(m_terms[i]).GetDocuments(next, kKeep);
    out &= next;
  }
  return out;
}

CVornResultList& CVornSearchProximity::Evaluate(CVornResultList& out, int) {
  if (IsKept()) return GetResultList(out, kKeep);
  if (m_invalid || m_terms.empty()) return EmptyResult(out);
  // Positions are read only in the texts that hold every term.
  CVornResultList documents(GetDatabase());
  GetDocuments(documents, kKeep);
  if (documents.IsEmpty()) {
    out = documents;
    return out;
  }
  CVornLocationList hits;
  if (!ReadHits(hits, m_rule.unit, documents)) return EmptyResult(out);
  out = VornListOfTexts(GetDatabase(), hits.GetTexts());
  return out;
}

int CVornSearchProximity::ReadHits(CVornLocationList& out, int unit, const CVornResultList& documents) {
  out.RemoveAll();
  if (m_invalid || m_terms.empty()) return 0;
  if (!FitsWorkBudget(*this, documents)) return 0;
  const ProximityRule rule = EffectiveRule();
  CVornLocationList spans;
  if (!Term(m_terms.front()).ReadHits(spans, rule.unit, documents)) return 0;
  for (std::size_t i = 1; i < m_terms.size() && !spans.IsEmpty() && !QueryWorkExceeded(); ++i) {
    // The smallest spans serve every later step of this search, and any
    // reader of the result but an adjacency test (which needs the exact end
    // of each span).
    ProximityRule step = rule;
    const bool last = i + 1 == m_terms.size();
    step.minimalSpans = !last || unit != ProximityRule::kAdjacent ? 1 : 0;
    std::unique_ptr<CVornLocationList> next = Term(m_terms[i]).FilterHits(spans, step);
    spans = std::move(*next);
  }
  if (spans.IsEmpty()) return 0;
  out = std::move(spans);
  return 1;
}

std::unique_ptr<CVornLocationList> CVornSearchProximity::FilterHits(const CVornLocationList& in,
                                                                    const ProximityRule& rule) {
  if (in.IsEmpty() || m_invalid) return std::make_unique<CVornLocationList>();
  const CVornResultList texts = VornListOfTexts(GetDatabase(), in.GetTexts());
  CVornLocationList own;
  ReadHits(own, rule.unit, texts);
  return VornFilterSpans(in, own, rule);
}

void CVornSearchProximity::TallyPositions(PositionTally& tally) {
  if (m_invalid) return;
  for (auto& term : m_terms) {
    if (tally.Done()) break;
    Term(term).TallyPositions(tally);
  }
}

void CVornSearchProximity::ReportExpansions(COutputBuilder* builder) {
  for (auto& term : m_terms) term->ReportExpansions(builder);
}

}  // namespace vorn::search
