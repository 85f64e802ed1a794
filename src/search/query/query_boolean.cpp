/*
 * Holds two operand trees, passes work down to them and combines what they return. The AND, OR and
 * NOT classes supply the kind, the operator word and Clone. Construction and loading follow one
 * order: operands first, then TakeFieldAndDatabase, then MakeText, which needs the database to
 * find the language. NOT differs in marking: its right side is left out.
 */
#include "search/query/query_boolean.h"

#include <istream>
#include <ostream>

#include "search/query/query_context.h"
#include "support/util/binary_io.h"

namespace vorn::search {

// The base is built before the members, so left is still readable here and is moved only
// afterwards.
CVornSearchBoolean::CVornSearchBoolean(std::unique_ptr<CVornSearch> left, std::unique_ptr<CVornSearch> right)
    : CVornSearch(left ? left->GetDatabase() : -1), m_left(std::move(left)), m_right(std::move(right)) {
  TakeFieldAndDatabase();
}

CVornSearchBoolean::CVornSearchBoolean(const CVornSearchBoolean& other)
    : CVornSearch(other),
      m_left(other.m_left ? other.m_left->Clone() : nullptr),
      m_right(other.m_right ? other.m_right->Clone() : nullptr),
      m_mixed(other.m_mixed) {}

CVornSearchBoolean::CVornSearchBoolean(int16_t database) : CVornSearch(database) {}

void CVornSearchBoolean::TakeFieldAndDatabase() {
  if (!m_left || !m_right) return;
  SetDatabase(m_left->GetDatabase());
  // Operands in fields 3 and 3 give field 3; 3 and 5 give kNoField.
  SetField(m_left->GetField() == m_right->GetField() ? m_left->GetField() : kNoField);
  m_mixed = m_left->GetDatabase() != m_right->GetDatabase();
}

// Called from the derived constructors, not from this class's own: OperatorWord is pure virtual
// here and cannot be reached until the derived part exists.
void CVornSearchBoolean::MakeText(std::string text) {
  if (text.empty() && m_left && m_right) {
    const VornLangPackPtr pack = QueryLangPack(GetDatabase());
    text = m_left->GetText() + " " + OperatorWord(*pack) + " " + m_right->GetText();
  }
  SetText(std::move(text));
}

void CVornSearchBoolean::Assign(const CVornSearch& other) {
  if (&other == this) return;
  CVornSearch::Assign(other);
  const auto* source = dynamic_cast<const CVornSearchBoolean*>(&other);
  // From a node that is not Boolean only the base part is taken; the operands stay.
  if (source == nullptr) return;
  m_left = source->m_left ? source->m_left->Clone() : nullptr;
  m_right = source->m_right ? source->m_right->Clone() : nullptr;
  m_mixed = source->m_mixed;
}

int CVornSearchBoolean::PrepareTerms() {
  // Both sides are prepared: each wildcard term must lose its marker.
  const int left = m_left ? m_left->PrepareTerms() : 0;
  const int right = m_right ? m_right->PrepareTerms() : 0;
  return left != 0 || right != 0 ? 1 : 0;
}

// Operand costs of 2 and 4 give 9; a missing operand counts 0.
int CVornSearchBoolean::EstimateCost() const {
  return (m_left ? m_left->EstimateCost() : 0) + (m_right ? m_right->EstimateCost() : 0) + 3;
}

void CVornSearchBoolean::MarkSection(VornSection* section, const CVornFieldList& fields) {
  if (m_left) m_left->MarkSection(section, fields);
  // The documents of a NOT node hold no hit of its right side.
  if (m_right && GetKind() != kNotNode) m_right->MarkSection(section, fields);
}

// False from either operand asked makes the whole answer false; words is not cleared on that path.
bool CVornSearchBoolean::GetMarkableWords(std::vector<std::string>& words) const {
  if (m_left && !m_left->GetMarkableWords(words)) return false;
  return !m_right || GetKind() == kNotNode || m_right->GetMarkableWords(words);
}

void CVornSearchBoolean::ResetMarking() {
  if (m_left) m_left->ResetMarking();
  if (m_right) m_right->ResetMarking();
}

// Writes the tree in prefix order: kind, left, right. A failure part-way leaves what was already
// written in the stream.
int CVornSearchBoolean::Save(std::ostream& file) const {
  if (!m_left || !m_right) return 0;
  if (!WriteInt(file, GetKind())) return 0;
  return m_left->Save(file) && m_right->Save(file) ? 1 : 0;
}

// Starts at the left operand, so the kind that Save wrote first must already have been read. On
// failure 0 is returned, and a left operand already loaded stays in the node.
int CVornSearchBoolean::Load(std::istream& file, int16_t database, QueryLoadState& state) {
  m_left = CreateFromFile(file, database, state);
  if (!m_left) return 0;
  m_right = CreateFromFile(file, database, state);
  if (!m_right) return 0;
  TakeFieldAndDatabase();
  MakeText({});
  return 1;
}

// ------------------------------------------------------------- the three

CVornSearchAnd::CVornSearchAnd(std::unique_ptr<CVornSearch> left, std::unique_ptr<CVornSearch> right,
                               std::string text)
    : CVornSearchBoolean(std::move(left), std::move(right)) {
  MakeText(std::move(text));
}

// Clones both operands and delegates, so field, database and text are set in one place.
CVornSearchAnd::CVornSearchAnd(const CVornSearch& left, const CVornSearch& right, std::string text)
    : CVornSearchAnd(left.Clone(), right.Clone(), std::move(text)) {}

std::unique_ptr<CVornSearch> CVornSearchAnd::Clone() const { return std::make_unique<CVornSearchAnd>(*this); }

CVornSearchOr::CVornSearchOr(std::unique_ptr<CVornSearch> left, std::unique_ptr<CVornSearch> right,
                             std::string text)
    : CVornSearchBoolean(std::move(left), std::move(right)) {
  MakeText(std::move(text));
}

CVornSearchOr::CVornSearchOr(const CVornSearch& left, const CVornSearch& right, std::string text)
    : CVornSearchOr(left.Clone(), right.Clone(), std::move(text)) {}

std::unique_ptr<CVornSearch> CVornSearchOr::Clone() const { return std::make_unique<CVornSearchOr>(*this); }

CVornSearchNot::CVornSearchNot(std::unique_ptr<CVornSearch> left, std::unique_ptr<CVornSearch> right,
                               std::string text)
    : CVornSearchBoolean(std::move(left), std::move(right)) {
  MakeText(std::move(text));
}

CVornSearchNot::CVornSearchNot(const CVornSearch& left, const CVornSearch& right, std::string text)
    : CVornSearchNot(left.Clone(), right.Clone(), std::move(text)) {}

std::unique_ptr<CVornSearch> CVornSearchNot::Clone() const { return std::make_unique<CVornSearchNot>(*this); }

}  // namespace vorn::search
