#pragma once
// Word and phrase nodes: the leaves of a query tree that name words.
//
// CVornSearchWord is one word of one field, in the index form of the
// database's language. Its documents are the text list of its word key
// (word code with the field number); its hits are its positions in the
// location index, with the sentence or paragraph of each and the field it
// lies in. CVornSearchExpression is a quoted phrase: the whole phrase (words
// joined by the byte 0xA0) looked up as one entry of the word index.
//
// A word of a field whose definition has the NOINDEX rule makes an invalid
// node, which evaluates to an empty list.
#include <cstdint>
#include <string>
#include <string_view>

#include "search/query/query_node.h"

namespace vorn::search {

class CVornSearchWord : public CVornSearchProxPossible {
 public:
  // database -1: the host's current database.
  CVornSearchWord(int16_t database, uint8_t field, std::string word, std::string text = {});
  // An empty node for loading.
  explicit CVornSearchWord(int16_t database = -1);
  CVornSearchWord(const CVornSearchWord& other) = default;

  NodeKind GetKind() const override { return kWordNode; }
  std::unique_ptr<CVornSearch> Clone() const override;
  void Assign(const CVornSearch& other) override;

  const std::string& GetWord() const { return m_word; }
  // Replaces the word; the kept result is dropped.
  void SetWord(std::string word);
  // The word key (code | field << 16); 0 when the word is not in the index.
  // Looked up once.
  uint32_t Lookup();

  CVornResultList& Evaluate(CVornResultList& out, int mode) override;
  std::unique_ptr<CVornLocationList> FilterHits(const CVornLocationList& in,
                                                const ProximityRule& rule) override;
  int ReadHits(CVornLocationList& out, int unit, const CVornResultList& documents) override;
  int EstimateCost() const override { return kWordCost; }
  int EstimateProxCost() const override { return kWordCost; }
  void TallyPositions(PositionTally& tally) override;

  // Flags every word of the section (or part of a compound word, in a field
  // with the BREAKWORDS rule) whose index form equals the node's word.
  void MarkSection(VornSection* section, const CVornFieldList& fields) override;
  void MarkSectionHits(VornSection* section, VornHighlightRecords& records, int term,
                       const CVornFieldList& fields) override;
  // The node's word.
  bool GetMarkableWords(std::vector<std::string>& words) const override {
    words.push_back(m_word);
    return true;
  }

  int Save(std::ostream& file) const override;
  using CVornSearch::Load;
  int Load(std::istream& file, int16_t database, QueryLoadState& state) override;

  // The cost number of one word.
  static constexpr int kWordCost = 21;

 protected:
  // The text that names the node to a visitor: as typed, else its word.
  std::string_view TermText() const { return GetText().empty() ? std::string_view(m_word) : GetText(); }
  // The node's key with another field number put in.
  uint32_t KeyWithField(uint32_t key, int field) const;
  // Marks (records null) or records the section's words equal to the word.
  void MarkWord(VornSection* section, const CVornFieldList& fields, VornHighlightRecords* records, int term) const;

  std::string m_word;
  uint32_t m_wordId = 0;
  uint32_t m_lookedUp = 0;
};

class CVornSearchExpression final : public CVornSearchWord {
 public:
  CVornSearchExpression(int16_t database, uint8_t field, std::string phrase, std::string text = {});
  explicit CVornSearchExpression(int16_t database = -1) : CVornSearchWord(database) {}
  CVornSearchExpression(const CVornSearchExpression& other) = default;

  NodeKind GetKind() const override { return kPhraseNode; }
  std::unique_ptr<CVornSearch> Clone() const override;
  void Assign(const CVornSearch& other) override;

  // A phrase is marked once per highlighting run: in the first section whose
  // leading words form it.
  void MarkSection(VornSection* section, const CVornFieldList& fields) override;
  void MarkSectionHits(VornSection* section, VornHighlightRecords& records, int term,
                       const CVornFieldList& fields) override;
  void ResetMarking() override { m_alreadyMarked = 0; }
  // A phrase marks the words of a section that form it, whatever they are
  // one by one.
  bool GetMarkableWords(std::vector<std::string>& /*words*/) const override { return false; }

 private:
  // The number of leading words of the section that form the phrase; 0.
  int MatchSection(VornSection* section) const;

  int m_alreadyMarked = 0;
};

}  // namespace vorn::search
