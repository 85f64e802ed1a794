// The numeric node: construction, the file form and hit marking. The scan
// of the value lists lives in query_numeric_eval.cpp.
#include "search/query/query_numeric.h"

#include <istream>
#include <optional>
#include <ostream>

#include "search/query/query_context.h"
#include "search/query/query_file.h"
#include "support/util/binary_io.h"
#include "support/text/date_text.h"
#include "support/project/field_defs.h"
#include "support/text/sections.h"

namespace vorn::search {

namespace {

// The leading decimal number of a word, as the indexer reads a numeric
// field's value; nothing for a word that does not begin with a digit.
std::optional<uint64_t> LeadingNumber(const std::string& word) {
  uint64_t value = 0;
  std::size_t i = 0;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(word[i] - '0');
    // Stopping inside the loop also keeps the 64-bit value from overflowing on a long digit run.
    // "4294967294x" gives 4294967294, while "4294967295" gives nothing, as that number is
    // kNoBound.
    if (value >= 0xFFFFFFFFull) return std::nullopt;
  }
  if (i == 0) return std::nullopt;
  return value;
}

// Text that is no date and a date without a code both give nothing. The code is the same number
// the parser stores as a node's bounds, so Accepts can compare the two directly.
std::optional<uint64_t> DateValue(std::string_view text) {
  const std::optional<VornDate> date = ParseDateText(text);
  if (!date) return std::nullopt;
  const std::optional<uint32_t> code = VornDateCode(*date);
  if (!code) return std::nullopt;
  return *code;
}

}  // namespace

// The value must be below kNoBound: with both bounds at kNoBound the node would accept every value
// from 0 up instead of one.
CVornSearchNumeric::CVornSearchNumeric(int16_t database, uint8_t field, uint32_t value, std::string text)
    : CVornSearch(database, field), m_low(value), m_high(value), m_flags(kSingleValue) {
  MakeText(std::move(text));
}

// The bounds are not reordered. With low 9 and high 5 no value passes Accepts, and Evaluate
// returns the empty result.
CVornSearchNumeric::CVornSearchNumeric(int16_t database, uint8_t field, uint32_t low, uint32_t high, uint8_t flags,
                                       std::string text)
    : CVornSearch(database, field), m_low(low), m_high(high), m_flags(flags) {
  MakeText(std::move(text));
}

// Bounds stay 0 and no text is built here; Load fills in both.
CVornSearchNumeric::CVornSearchNumeric(int16_t database) : CVornSearch(database) {}

void CVornSearchNumeric::MakeText(std::string text) {
  if (text.empty()) {
    // Two equal bounds can also both be kNoBound, which is an open range and must read "min-max",
    // not a number. Low 5 with no upper limit gives "5-max".
    if (m_low == m_high && m_low != kNoBound) {
      text = std::to_string(m_low);
    } else {
      text = (m_low == kNoBound ? std::string("min") : std::to_string(m_low)) + "-" +
             (m_high == kNoBound ? std::string("max") : std::to_string(m_high));
    }
  }
  SetText(std::move(text));
}

std::unique_ptr<CVornSearch> CVornSearchNumeric::Clone() const { return std::make_unique<CVornSearchNumeric>(*this); }

void CVornSearchNumeric::Assign(const CVornSearch& other) {
  if (&other == this) return;
  CVornSearch::Assign(other);
  // A source of another node kind has no bounds to copy, so this node keeps its own.
  if (const auto* source = dynamic_cast<const CVornSearchNumeric*>(&other)) {
    m_low = source->m_low;
    m_high = source->m_high;
    m_flags = source->m_flags;
  }
}

uint64_t CVornSearchNumeric::LastValue() const {
  if (m_high == kNoBound) return kNoBound;
  // kSingleValue (3) contains the kIncludeHigh bit (2), so it passes this test too. For 5 to 9 the
  // result is 9 with the bit and 8 without. The zero check below keeps 0 - 1 from wrapping to a
  // huge limit.
  if (m_low == m_high || (m_flags & kIncludeHigh)) return m_high;
  // An upper bound that the range does not include.
  return m_high == 0 ? 0 : static_cast<uint64_t>(m_high) - 1;
}

int CVornSearchNumeric::EstimateCost() const {
  if (m_low == kNoBound || m_high == kNoBound) return 25500;
  // Computed in 64 bits because the product can exceed an int: 10 to 20 costs 80, a single value
  // 0, and widths from 268435456 up are capped.
  const int64_t cost = (static_cast<int64_t>(m_high) - static_cast<int64_t>(m_low)) * 8;
  return cost > INT32_MAX ? INT32_MAX : static_cast<int>(cost);
}

void CVornSearchNumeric::MarkSection(VornSection* section, const CVornFieldList& fields) {
  if (section == nullptr || !MatchesField(fields)) return;
  const uint32_t rule = QueryFieldRule(GetDatabase(), GetField());
  // Dates are tested first, as in the parser, so a field with both rules is read as dates.
  if (rule & FIELDRULE_DATE) {
    // A date is written as one word ("2024-12-05") or as several
    // ("December 5, 2024"); the indexer reads both.
    bool marked = false;
    for (VornWord* word = section->GetFirstWord(); word != nullptr; word = section->GetNextWord(word)) {
      const std::optional<uint64_t> value = DateValue(word->GetStriptWord());
      if (value && Accepts(*value)) {
        word->Mark();
        marked = true;
      }
    }
    if (!marked) {
      // No single word was an accepted date, so the section is tried as a whole. If it matches,
      // all its words are marked, since the date is spread over them.
      const std::optional<uint64_t> value = DateValue(section->MakeExpression());
      if (value && Accepts(*value)) {
        for (VornWord* word = section->GetFirstWord(); word != nullptr; word = section->GetNextWord(word)) {
          word->Mark();
        }
      }
    }
    return;
  }
  const bool parts = (rule & FIELDRULE_BREAKWORDS) != 0;
  for (VornWord* word = section->GetFirstWord(); word != nullptr; word = section->GetNextWord(word)) {
    const std::optional<uint64_t> value = LeadingNumber(word->GetStriptWord());
    if (value && Accepts(*value)) {
      word->Mark();
      // An accepted whole word is marked once and its parts are not examined. Otherwise, for the
      // range 5 to 9, a compound of 12 and 7 gets just the part 7 marked.
      continue;
    }
    if (!parts || word->GetType() != VornWord::Compound) continue;
    for (VornWord* part : word->GetParts()) {
      if (!part->IsRealWord()) continue;
      const std::optional<uint64_t> partValue = LeadingNumber(part->GetStriptWord());
      if (partValue && Accepts(*partValue)) part->Mark();
    }
  }
}

int CVornSearchNumeric::Save(std::ostream& file) const {
  using namespace query_file;
  // The order here is the file format, and Load must read it back alike. The display text is not
  // written. A failed write ends the chain, so part of the record may already be in the stream.
  return WriteInt(file, GetKind()) && WriteU8(file, m_flags) && WriteU8(file, GetField()) && WriteU32(file, m_low) &&
                 WriteU32(file, m_high)
             ? 1
             : 0;
}

int CVornSearchNumeric::Load(std::istream& file, int16_t database, QueryLoadState&) {
  using namespace query_file;
  uint8_t flags = 0;
  uint8_t field = 0;
  uint32_t low = 0;
  uint32_t high = 0;
  // The kind that Save writes first is not read here, so the stream must already stand after it.
  // Reading into locals leaves the node unchanged when the data is cut short.
  if (!ReadU8(file, flags) || !ReadU8(file, field) || !ReadU32(file, low) || !ReadU32(file, high)) return 0;
  m_flags = flags;
  m_low = low;
  m_high = high;
  SetField(field);
  TakeLoadDatabase(database);
  // Must follow the bounds, from which the text is rebuilt; a custom text given at construction
  // does not survive saving and loading.
  MakeText({});
  return 1;
}

}  // namespace vorn::search
