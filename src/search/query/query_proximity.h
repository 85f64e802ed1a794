#pragma once
// The proximity node: texts in which all of its terms occur close to each
// other (within a number of words of one sentence, within a number of
// sentences or paragraphs, or as adjacent words in order).
//
// Terms are nodes that give word positions (words, phrases, wildcard terms,
// nested proximity nodes), owned, in query order; with the ordered flag each
// term's hit must end before the next term's hit begins. All terms share the
// node's field; terms of two fields make an invalid node, which evaluates to
// an empty list.
//
// Highlighting: a proximity node marks only words that take part in a
// combination of hits (one per term, in term order when ordered) that
// satisfies the operator, also when the combination spans sections. Records of
// earlier sections wait (holding their sections, so the output does not
// print them yet) until they lie further back than the distance allows.
#include <memory>
#include <string>
#include <vector>

#include "search/query/query_hits.h"
#include "search/query/query_node.h"

namespace vorn::search {

class CVornSearchProximity final : public CVornSearchProxPossible {
 public:
  // Takes the terms (at least one; each must give word positions).
  CVornSearchProximity(std::vector<std::unique_ptr<CVornSearch>> terms, const ProximityRule& rule,
                       std::string text = {});
  // Copies both terms.
  CVornSearchProximity(const CVornSearch& left, const CVornSearch& right, const ProximityRule& rule,
                       std::string text = {});
  // An empty node for loading.
  explicit CVornSearchProximity(int16_t database = -1);
  CVornSearchProximity(const CVornSearchProximity& other);
  ~CVornSearchProximity() override;

  NodeKind GetKind() const override { return kProximityNode; }
  std::unique_ptr<CVornSearch> Clone() const override;
  void Assign(const CVornSearch& other) override;

  // Appends a copy of the term (its kept result dropped).
  void AddTerm(const CVornSearch& term);
  void AddTerm(std::unique_ptr<CVornSearch> term);
  using CVornSearch::GetTerm;  // the node's own term text stays callable
  std::size_t GetTermCount() const { return m_terms.size(); }
  CVornSearch* GetTerm(std::size_t i) const { return i < m_terms.size() ? m_terms[i].get() : nullptr; }
  const ProximityRule& GetRule() const { return m_rule; }
  void SetRule(const ProximityRule& rule);

  int PrepareTerms() override;
  void ReportExpansions(COutputBuilder* builder) override;
  int EstimateCost() const override;
  int EstimateProxCost() const override { return EstimateCost(); }
  void CountWords(uint16_t& n) const override;
  void TallyPositions(PositionTally& tally) override;

  CVornResultList& Evaluate(CVornResultList& out, int mode) override;
  CVornResultList& GetDocuments(CVornResultList& out, int mode) override;
  std::unique_ptr<CVornLocationList> FilterHits(const CVornLocationList& in,
                                                const ProximityRule& rule) override;
  int ReadHits(CVornLocationList& out, int unit, const CVornResultList& documents) override;

  void MarkSection(VornSection* section, const CVornFieldList& fields) override;
  // Those of its terms.
  bool GetMarkableWords(std::vector<std::string>& words) const override;
  void MarkSectionHits(VornSection* section, VornHighlightRecords& records, int term,
                       const CVornFieldList& fields) override;
  void ResetMarking() override;

  int Save(std::ostream& file) const override;
  using CVornSearch::Load;
  int Load(std::istream& file, int16_t database, QueryLoadState& state) override;

 private:
  void MakeText(std::string text);
  void CheckFields();
  // The proximity settings with the distance that evaluation uses (adjacent words: the
  // words of all terms; words: at least one per further term).
  ProximityRule EffectiveRule() const;
  // The section's records of every term, combined with the pending ones:
  // marked (out null), or joined into records of `term` appended to out.
  void MarkTerms(VornSection* section, const CVornFieldList& fields, VornHighlightRecords* out, int term);
  // Drops the pending records that no hit completed in this section or a
  // later one can take in.
  void DropStalePending(const VornSection& section);
  // Finds combinations among the pending records and the new ones, and
  // marks or joins their words.
  void Combine(VornHighlightRecords& fresh, VornHighlightRecords* out, int term);

  std::vector<std::unique_ptr<CVornSearch>> m_terms;
  ProximityRule m_rule;
  // Records of earlier sections waiting for the other terms.
  VornHighlightRecords m_pending;
};

}  // namespace vorn::search
