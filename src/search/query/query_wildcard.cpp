// The wildcard-term node: construction, choice markers, the file form and
// hit marking. Expansion and evaluation live in query_wildcard_eval.cpp.
#include "search/query/query_wildcard.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "search/query/query_context.h"
#include "search/query/query_file.h"
#include "search/query/query_word.h"
#include "support/util/binary_io.h"
#include "support/project/field_defs.h"
#include "support/text/index_form.h"

namespace vorn::search {

namespace {

// The choice markers of the wildcard page, as typed and in index form.
constexpr const char* kMarkersAll[] = {"_&A&", "_&a&"};
constexpr const char* kMarkersNone[] = {"_&n&", "_&N&"};

// Flags of the file form.
constexpr uint8_t kSavedExpanded = 1;
// The four flags are separate bits, so a term that is expanded, chosen and marked to take all
// words is saved as 1 + 2 + 4 = 7. Files already saved hold these values, so a bit must keep its
// meaning.
constexpr uint8_t kSavedChosen = 2;
constexpr uint8_t kSavedAll = 4;
constexpr uint8_t kSavedNone = 8;

}  // namespace

// The pattern is stored before the text is set, because an empty text falls back to the stored
// pattern.
CVornSearchWildcard::CVornSearchWildcard(int16_t database, uint8_t field, std::string pattern, std::string text)
    : CVornSearchProxPossible(database, field) {
  // A field that is not indexed has no words to look up. The node is still built, but Expand
  // refuses it and Evaluate gives an empty result.
  if (QueryFieldRule(GetDatabase(), field) & FIELDRULE_NOINDEX) m_invalid = 1;
  m_pattern = std::move(pattern);
  SetText(text.empty() ? m_pattern : std::move(text));
}

CVornSearchWildcard::CVornSearchWildcard(int16_t database) : CVornSearchProxPossible(database) {}

// The copy takes over expansions, selection and evaluated words, so it can mark hits without being
// evaluated again.
std::unique_ptr<CVornSearch> CVornSearchWildcard::Clone() const {
  return std::make_unique<CVornSearchWildcard>(*this);
}

// A source of another node kind hands over only the base part; pattern and expansions then stay as
// they were.
void CVornSearchWildcard::Assign(const CVornSearch& other) {
  if (&other == this) return;
  CVornSearch::Assign(other);
  if (const auto* source = dynamic_cast<const CVornSearchWildcard*>(&other)) {
    m_pattern = source->m_pattern;
    // Selection flags belong to expansions by index, so the two lists have to be copied together.
    m_expansions = source->m_expansions;
    m_selected = source->m_selected;
    m_evaluatedKeys = source->m_evaluatedKeys;
    m_evaluatedWords = source->m_evaluatedWords;
    m_expanded = source->m_expanded;
    m_chosen = source->m_chosen;
    m_markerAll = source->m_markerAll;
    m_markerNone = source->m_markerNone;
  }
}

int CVornSearchWildcard::PrepareTerms() {
  // A term that was answered on the wildcard page is not offered again.
  if (m_chosen || m_markerAll || m_markerNone) return 0;
  const VornLangPackPtr pack = QueryLangPack(GetDatabase());
  // An operator word is neither offered nor searched for markers, and the pattern stays untouched.
  if (pack->IsSpecialWord(m_pattern)) return 0;
  for (const char* marker : kMarkersAll) {
    const std::size_t at = m_pattern.find(marker);
    // Everything from the marker to the end goes: "comput*_&A&" has the marker at 7 and becomes
    // "comput*". This has to happen before expansion, since the matcher would otherwise look for
    // the marker's characters in the words.
    if (at != std::string::npos) {
      m_pattern.erase(at);
      m_markerAll = 1;
      // A result kept from before the cut belongs to another pattern and selection.
      DropKept();
      return 0;
    }
  }
  for (const char* marker : kMarkersNone) {
    const std::size_t at = m_pattern.find(marker);
    if (at != std::string::npos) {
      m_pattern.erase(at);
      m_markerNone = 1;
      DropKept();
      return 0;
    }
  }
  return 1;
}

// Does nothing before expansion. It leaves m_chosen alone, so a later evaluation may still ask the
// host unless the caller sets that flag, as PrepareSelection does.
void CVornSearchWildcard::SelectAll() {
  if (!m_expanded) return;
  std::fill(m_selected.begin(), m_selected.end(), 1);
  DropKept();
}

void CVornSearchWildcard::Select(std::size_t i, bool on) {
  if (i >= m_selected.size()) return;
  m_selected[i] = on ? 1 : 0;
  DropKept();
}

std::vector<std::string> CVornSearchWildcard::GetExpansionWords() const {
  const VornLangPackPtr pack = QueryLangPack(GetDatabase());
  std::vector<std::string> words;
  words.reserve(m_expansions.size());
  // Unselected words are listed too, in the order of m_expansions, so position i here is the index
  // that Select and IsSelected take.
  for (const Expansion& expansion : m_expansions) {
    std::string word = ExpressionKeyText(expansion.word, *pack);
    while (!word.empty() && word.front() == ' ') word.erase(word.begin());
    words.push_back(std::move(word));
  }
  return words;
}

void CVornSearchWildcard::SetExpansions(std::vector<Expansion> expansions) {
  // Sorting comes first because std::unique drops only neighbouring doubles: b, a, b becomes a, b,
  // b and then a, b.
  std::sort(expansions.begin(), expansions.end(),
            [](const Expansion& a, const Expansion& b) { return a.word < b.word; });
  expansions.erase(std::unique(expansions.begin(), expansions.end(),
                               [](const Expansion& a, const Expansion& b) { return a.word == b.word; }),
                   expansions.end());
  // Cutting after the doubles are gone keeps the limit for distinct words; those lowest in byte
  // order stay.
  if (expansions.size() > static_cast<std::size_t>(kMaxExpansions)) expansions.resize(kMaxExpansions);
  m_expansions = std::move(expansions);
  // One flag per expansion, in the same order. Evaluated keys and words are not touched here; they
  // change with the next evaluation.
  m_selected.assign(m_expansions.size(), 1);
  m_expanded = 1;
  DropKept();
}

int CVornSearchWildcard::EstimateCost() const {
  const int c = CVornSearchWord::kWordCost;
  const int n = static_cast<int>(m_expansions.size());
  // Before expansion the list is normally empty and the estimate is the flat 10. The division is
  // by integers, so fewer than three words add nothing. An expanded term without matches costs 0.
  return m_expanded ? n * (c + 8) : c * (n / 3) + 10;
}

int CVornSearchWildcard::EstimateProxCost() const {
  const int c = CVornSearchWord::kWordCost;
  const int n = static_cast<int>(m_expansions.size());
  // Reading positions adds 26 per word instead of 8, so three expanded words cost 54 more than in
  // EstimateCost.
  return m_expanded ? n * (c + 26) : c * (n / 3) + 10;
}

// ------------------------------------------------------------ hit marking

void CVornSearchWildcard::MarkExpansions(VornSection* section, const CVornFieldList& fields,
                                         VornHighlightRecords* records, int term) const {
  // Evaluate fills this set, so a term that has not been evaluated marks nothing, even when its
  // expansions are known.
  if (m_evaluatedWords.empty()) return;
  MarkMatchingWords(section, fields, records, term,
                    [this](const std::string& index) { return m_evaluatedWords.count(index) != 0; });
}

void CVornSearchWildcard::MarkSection(VornSection* section, const CVornFieldList& fields) {
  MarkExpansions(section, fields, nullptr, 0);
}

void CVornSearchWildcard::MarkSectionHits(VornSection* section, VornHighlightRecords& records, int term,
                                          const CVornFieldList& fields) {
  MarkExpansions(section, fields, &records, term);
}

// ------------------------------------------------------------------ files

int CVornSearchWildcard::Save(std::ostream& file) const {
  using namespace query_file;
  uint8_t flags = 0;
  if (m_expanded) flags |= kSavedExpanded;
  if (m_chosen) flags |= kSavedChosen;
  if (m_markerAll) flags |= kSavedAll;
  if (m_markerNone) flags |= kSavedNone;
  // The order written here is the file format. Load begins with the field, so its caller must
  // already have read the kind.
  if (!WriteInt(file, GetKind()) || !WriteU8(file, GetField()) || !WriteString(file, m_pattern) ||
      !WriteU8(file, flags) || !WriteInt(file, static_cast<int>(m_expansions.size()))) {
    return 0;
  }
  for (std::size_t i = 0; i < m_expansions.size(); ++i) {
    const Expansion& e = m_expansions[i];
    if (!WriteString(file, e.word) || !WriteU32(file, e.entry) || !WriteU32(file, e.hash) ||
        !WriteU32(file, e.length) || !WriteU8(file, IsSelected(i) ? 1 : 0)) {
      return 0;
    }
  }
  // Evaluated keys and words are saved as well, so that a loaded node can mark hits without
  // evaluating first.
  if (!WriteInt(file, static_cast<int>(m_evaluatedKeys.size()))) return 0;
  for (uint32_t key : m_evaluatedKeys) {
    if (!WriteU32(file, key)) return 0;
  }
  if (!WriteInt(file, static_cast<int>(m_evaluatedWords.size()))) return 0;
  for (const std::string& word : m_evaluatedWords) {
    if (!WriteString(file, word)) return 0;
  }
  return 1;
}

// Everything is read into locals and checked before the members change, so a failed load leaves
// the node as it was, though the stream has moved on.
int CVornSearchWildcard::Load(std::istream& file, int16_t database, QueryLoadState&) {
  using namespace query_file;
  auto wordFits = [](const std::string& word) {
    return word.size() <= static_cast<std::size_t>(QueryLoadLimits::kMaxWordLength);
  };
  uint8_t field = 0;
  uint8_t flags = 0;
  std::string pattern;
  int count = 0;
  // The count is checked before it sizes the vectors below; a negative one would turn into a huge
  // size in the cast.
  if (!ReadU8(file, field) || !ReadString(file, pattern) || !wordFits(pattern) || !ReadU8(file, flags) ||
      !ReadInt(file, count) || count < 0 || count > QueryLoadLimits::kMaxExpansions) {
    return 0;
  }
  std::vector<Expansion> expansions(static_cast<std::size_t>(count));
  std::vector<uint8_t> selected(static_cast<std::size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    Expansion& e = expansions[static_cast<std::size_t>(i)];
    if (!ReadString(file, e.word) || !wordFits(e.word) || !ReadU32(file, e.entry) || !ReadU32(file, e.hash) ||
        !ReadU32(file, e.length) || !ReadU8(file, selected[static_cast<std::size_t>(i)])) {
      return 0;
    }
  }
  int keys = 0;
  if (!ReadInt(file, keys) || keys < 0 || keys > QueryLoadLimits::kMaxExpansions) return 0;
  std::vector<uint32_t> evaluatedKeys(static_cast<std::size_t>(keys));
  for (uint32_t& key : evaluatedKeys) {
    if (!ReadU32(file, key)) return 0;
  }
  int words = 0;
  if (!ReadInt(file, words) || words < 0 || words > QueryLoadLimits::kMaxExpansions) return 0;
  std::set<std::string> evaluatedWords;
  for (int i = 0; i < words; ++i) {
    std::string word;
    if (!ReadString(file, word) || !wordFits(word)) return 0;
    // The set merges repeated words, so it may end up smaller than the count read.
    evaluatedWords.insert(std::move(word));
  }
  // No read follows from here on, so the members are replaced as a whole.
  SetField(field);
  TakeLoadDatabase(database);
  m_pattern = std::move(pattern);
  m_expansions = std::move(expansions);
  m_selected = std::move(selected);
  m_evaluatedKeys = std::move(evaluatedKeys);
  m_evaluatedWords = std::move(evaluatedWords);
  m_expanded = (flags & kSavedExpanded) ? 1 : 0;
  m_chosen = (flags & kSavedChosen) ? 1 : 0;
  m_markerAll = (flags & kSavedAll) ? 1 : 0;
  m_markerNone = (flags & kSavedNone) ? 1 : 0;
  // The file form holds no separate text, so the pattern serves as text. The local string has been
  // moved from, hence the member.
  SetText(m_pattern);
  return 1;
}

}  // namespace vorn::search
