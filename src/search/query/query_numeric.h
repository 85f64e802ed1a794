#pragma once
// The numeric node: texts whose numeric (or date) field holds a value, or a
// value in a range. It reads the field's value lists (INDEX/NUMB%04d: one
// text list per stored value, keyed by the value + 1).
//
// A range runs from low to high; low kNoBound means from 0, high kNoBound
// means no upper limit. The upper bound belongs to the range when the flags
// hold kIncludeHigh (the parser always sets it) or when low equals high.
#include <cstdint>
#include <string>

#include "search/query/query_node.h"

namespace vorn::search {

class CVornSearchNumeric final : public CVornSearch {
 public:
  static constexpr uint32_t kNoBound = 0xFFFFFFFFu;
  // Flags: a single value; a range that includes its upper bound.
  static constexpr uint8_t kSingleValue = 3;
  static constexpr uint8_t kIncludeHigh = 2;

  // One value. The display text is the value in decimal unless given.
  CVornSearchNumeric(int16_t database, uint8_t field, uint32_t value, std::string text = {});
  // A range. The display text is "low-high" ("min"/"max" for kNoBound)
  // unless given.
  CVornSearchNumeric(int16_t database, uint8_t field, uint32_t low, uint32_t high, uint8_t flags,
                     std::string text = {});
  explicit CVornSearchNumeric(int16_t database = -1);
  CVornSearchNumeric(const CVornSearchNumeric& other) = default;

  NodeKind GetKind() const override { return kNumericNode; }
  std::unique_ptr<CVornSearch> Clone() const override;
  void Assign(const CVornSearch& other) override;

  uint32_t GetLow() const { return m_low; }
  uint32_t GetHigh() const { return m_high; }
  uint8_t GetFlags() const { return m_flags; }
  // The smallest and greatest value the node accepts.
  uint32_t FirstValue() const { return m_low == kNoBound ? 0 : m_low; }
  uint64_t LastValue() const;
  bool Accepts(uint64_t value) const { return value >= FirstValue() && value <= LastValue(); }

  // 25500 for an open range, else (high - low) * 8.
  int EstimateCost() const override;
  CVornResultList& Evaluate(CVornResultList& out, int mode) override;
  // Numeric field: flags each word whose number the node accepts (and each
  // part of a compound word in a field with the BREAKWORDS rule). Date
  // field: flags the section's words when the date it names is accepted.
  void MarkSection(VornSection* section, const CVornFieldList& fields) override;

  int Save(std::ostream& file) const override;
  using CVornSearch::Load;
  int Load(std::istream& file, int16_t database, QueryLoadState& state) override;

 private:
  void MakeText(std::string text);

  uint32_t m_low = 0;
  uint32_t m_high = 0;
  uint8_t m_flags = kSingleValue;
};

}  // namespace vorn::search
