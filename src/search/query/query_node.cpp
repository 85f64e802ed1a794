// Query tree base: construction, copies and the file form. Evaluation lives
// in query_node_eval.cpp.
#include "search/query/query_node.h"

#include <istream>
#include <ostream>

#include "search/query/query_boolean.h"
#include "search/query/query_context.h"
#include "search/query/query_numeric.h"
#include "search/query/query_proximity.h"
#include "search/query/query_wildcard.h"
#include "search/query/query_word.h"
#include "support/util/binary_io.h"

namespace vorn::search {

CVornSearch::CVornSearch(int16_t database, uint8_t field, std::string text)
    : m_database(QueryResolveDatabase(database)), m_field(field) {
  SetText(std::move(text));
}

// The copy holds the same kept list through the shared pointer, so copying costs no evaluation,
// and SetKept(0) on one node leaves the other's list alive.
CVornSearch::CVornSearch(const CVornSearch& other)
    : VornHitMarker(other),
      m_invalid(other.m_invalid),
      m_database(other.m_database),
      m_text(other.m_text),
      m_kept(other.m_kept),
      m_reserved(other.m_reserved),
      m_field(other.m_field) {}

CVornSearch::~CVornSearch() = default;

void CVornSearch::SetText(std::string text) {
  if (text == kEmptyText) text.clear();
  m_text = std::move(text);
}

std::unique_ptr<CVornSearch> CVornSearch::Clone() const { return std::make_unique<CVornSearch>(*this); }

// Unlike the copy constructor, this leaves m_reserved as it was. The kept list goes along with the
// database number because its documents belong to that database.
void CVornSearch::Assign(const CVornSearch& other) {
  if (&other == this) return;
  m_database = other.m_database;
  m_field = other.m_field;
  m_text = other.m_text;
  m_kept = other.m_kept;
  m_invalid = other.m_invalid;
}

std::unique_ptr<CVornSearch> CVornSearch::And(const CVornSearch& other) const {
  return std::make_unique<CVornSearchAnd>(Clone(), other.Clone());
}

std::unique_ptr<CVornSearch> CVornSearch::Or(const CVornSearch& other) const {
  return std::make_unique<CVornSearchOr>(Clone(), other.Clone());
}

std::unique_ptr<CVornSearch> CVornSearch::Not(const CVornSearch& other) const {
  return std::make_unique<CVornSearchNot>(Clone(), other.Clone());
}

// Any value but 0 changes nothing: a list comes to be kept only through GetResultList, Assign or a
// copy.
void CVornSearch::SetKept(int keep) {
  if (keep == 0) m_kept.reset();
}

// A kept list was made for the node's present database, and GetResultList would go on returning it
// under a new number, so the number then stays.
void CVornSearch::TakeLoadDatabase(int16_t database) {
  if (!m_kept) m_database = database;
}

// ------------------------------------------------------------------ files

int CVornSearch::Save(std::ostream&) const { return 0; }

// Counting starts at zero here, and this node itself is not counted; only nodes that
// CreateFromFile makes with this state are.
int CVornSearch::Load(std::istream& file, int16_t database) {
  QueryLoadState state;
  return Load(file, database, state);
}

int CVornSearch::Load(std::istream&, int16_t, QueryLoadState&) { return 0; }

std::unique_ptr<CVornSearch> CVornSearch::CreateFromFile(std::istream& file, int16_t database) {
  QueryLoadState state;
  return CreateFromFile(file, database, state);
}

std::unique_ptr<CVornSearch> CVornSearch::CreateFromFile(std::istream& file, int16_t database,
                                                         QueryLoadState& state) {
  // Tested before the kind is read, so a refused node leaves the stream untouched. The root comes
  // in at depth 0; in a chain, the 1024th node comes in at 1023 and passes, the 1025th at 1024 and
  // is refused.
  if (state.depth >= QueryLoadLimits::kMaxDepth || state.nodes >= QueryLoadLimits::kMaxNodes) return nullptr;
  int kind = 0;
  if (!ReadInt(file, kind)) return nullptr;
  std::unique_ptr<CVornSearch> node;
  switch (kind) {
    case kWordNode: node = std::make_unique<CVornSearchWord>(database); break;
    case kWildcardNode: node = std::make_unique<CVornSearchWildcard>(database); break;
    case kNumericNode: node = std::make_unique<CVornSearchNumeric>(database); break;
    case kProximityNode: node = std::make_unique<CVornSearchProximity>(database); break;
    case kAndNode: node = std::make_unique<CVornSearchAnd>(database); break;
    case kOrNode: node = std::make_unique<CVornSearchOr>(database); break;
    case kNotNode: node = std::make_unique<CVornSearchNot>(database); break;
    case kPhraseNode: node = std::make_unique<CVornSearchExpression>(database); break;
    // Also taken for kEmptyNode (0), as the base has no file form.
    default: return nullptr;
  }
  // Both counts rise before Load, so that operands read with the same state see this node. The
  // node count never falls, which bounds the whole tree; the depth follows the current path only.
  ++state.nodes;
  ++state.depth;
  const int loaded = node->Load(file, database, state);
  // Lowered before the result is tested, so a failed load leaves the depth balanced too.
  --state.depth;
  if (!loaded) return nullptr;
  return node;
}

}  // namespace vorn::search
