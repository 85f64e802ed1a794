#pragma once
// The wildcard-term node: a query term with wildcard characters ('*' any
// number of characters, '?' exactly one, '!' at most one).
//
// Before evaluation the term is expanded: the word table of the textbase is
// searched for the words of 1 to 20 characters of the node's field that
// match the pattern. The expansions may be offered to the visitor (the
// server's wildcard page, through ReportExpansions and the host's
// ChooseExpansions) or all taken; the node evaluates to the union of the
// document sets of the selected expansions.
//
// A pattern that ends in a choice marker carries the visitor's answer from
// the wildcard page: "_&A&" (or "_&a&", the index form) takes every
// expansion, "_&N&" ("_&n&") none. PrepareTerms cuts the marker off.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "search/query/query_node.h"

namespace vorn::search {

class CVornSearchWildcard final : public CVornSearchProxPossible {
 public:
  // One word of the table that the pattern matches.
  struct Expansion {
    std::string word;     // as stored (index form)
    uint32_t entry = 0;   // index of the word among the words of its length
    uint32_t hash = 0;    // name hash (bucket) of the word
    uint32_t length = 0;  // bytes
  };
  // At most this many expansions are gathered.
  static constexpr int kMaxExpansions = 31998;
  // Above this many expansions all are taken without asking.
  static constexpr int kAskLimit = 2000;
  static constexpr int kInvalidExpansion = 4;

  CVornSearchWildcard(int16_t database, uint8_t field, std::string pattern, std::string text = {});
  explicit CVornSearchWildcard(int16_t database = -1);
  CVornSearchWildcard(const CVornSearchWildcard& other) = default;

  NodeKind GetKind() const override { return kWildcardNode; }
  std::unique_ptr<CVornSearch> Clone() const override;
  void Assign(const CVornSearch& other) override;

  const std::string& GetPattern() const { return m_pattern; }
  std::string GetTerm() const override { return m_pattern; }

  // Cuts a choice marker from the pattern. 0 for a pattern that is the
  // language's AND, OR or NOT word or that carried a marker; 1 when the
  // expansions are to be offered.
  int PrepareTerms() override;
  void ReportExpansions(COutputBuilder* builder) override;

  // Searches the word table (once). 0 when the table cannot be read or the
  // pattern cannot match a word of 1 to 20 characters.
  int Expand();
  bool IsExpanded() const { return m_expanded != 0; }
  // Expands when needed, then lets the host choose; 1 when it chose.
  int Choose();
  bool IsChosen() const { return m_chosen != 0; }
  // Selects every expansion.
  void SelectAll();
  // The expansions, sorted by their bytes.
  const std::vector<Expansion>& GetExpansions() const { return m_expansions; }
  // The expansion words for display (the no-break space 0xA0 as a blank).
  std::vector<std::string> GetExpansionWords() const;
  bool IsSelected(std::size_t i) const { return i < m_selected.size() && m_selected[i] != 0; }
  void Select(std::size_t i, bool on);

  int GetCount(int mode, int a = 0) override;
  CVornResultList& Evaluate(CVornResultList& out, int mode) override;
  std::unique_ptr<CVornLocationList> FilterHits(const CVornLocationList& in,
                                                const ProximityRule& rule) override;
  int ReadHits(CVornLocationList& out, int unit, const CVornResultList& documents) override;
  int EstimateCost() const override;
  int EstimateProxCost() const override;
  void TallyPositions(PositionTally& tally) override;

  // Flags the words of the section that are evaluated expansions.
  void MarkSection(VornSection* section, const CVornFieldList& fields) override;
  void MarkSectionHits(VornSection* section, VornHighlightRecords& records, int term,
                       const CVornFieldList& fields) override;

  int Save(std::ostream& file) const override;
  using CVornSearch::Load;
  int Load(std::istream& file, int16_t database, QueryLoadState& state) override;

  // Installs expansions as a word-table search would (for hosts and tests
  // that gather them elsewhere): sorted, doubles dropped, all selected.
  void SetExpansions(std::vector<Expansion> expansions);

 private:
  // The word key of expansion i in the node's field; 0 when it has none.
  uint32_t ExpansionKey(std::size_t i) const;
  // Prepares the selection for evaluation; false when nothing is to be read.
  bool PrepareSelection();
  // Marks (records null) or records the section's words that are evaluated
  // expansions.
  void MarkExpansions(VornSection* section, const CVornFieldList& fields, VornHighlightRecords* records,
                      int term) const;

  std::string m_pattern;
  std::vector<Expansion> m_expansions;
  std::vector<uint8_t> m_selected;
  // Keys and words of the expansions that the last evaluation read.
  std::vector<uint32_t> m_evaluatedKeys;
  std::set<std::string> m_evaluatedWords;
  int m_expanded = 0;
  int m_chosen = 0;
  int m_markerAll = 0;
  int m_markerNone = 0;
};

}  // namespace vorn::search
