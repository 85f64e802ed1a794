// The wildcard-term node: expansion over the word table, the host's choice,
// documents and hits.
#include <algorithm>

#include "format/file_table.h"
#include "format/layouts.h"
#include "search/readers/database.h"
#include "search/readers/position_readers.h"
#include "search/query/query_budget.h"
#include "search/query/query_pattern.h"
#include "search/query/query_positions.h"
#include "search/query/query_wildcard.h"
#include "search/results/result_list.h"
#include "search/readers/search_host.h"
#include "search/readers/search_log.h"
#include "search/readers/sorted_words.h"
#include "search/readers/word_index.h"
#include "support/text/index_form.h"

namespace vorn::search {

namespace {

constexpr int64_t kBlock = vorn::format::kBlockBytes;
using vorn::format::kTableSection0Lengths;

// Searches table 0 of the word table (words of 1 to 20 bytes that occur in
// the table fields) for the words of a field that match a pattern. Words of
// one length are grouped by their highest byte, then ordered by their
// lowest byte; a match contains every literal of the pattern, so its
// highest byte is at least the highest literal and its lowest byte at most
// the lowest literal. Every read is bounded by the block it reads.
class WordTableScan {
 public:
  WordTableScan(CVornDatabase& db, const std::string& pattern, int tableField)
      : m_db(db),
        m_pattern(VornMatchingForm(pattern, kTableSection0Lengths)),
        m_shape(VornAnalysePattern(m_pattern)),
        m_matcher(m_pattern),
        m_tableField(tableField),
        m_tableFields(db.GetTableFieldCount()),
        m_words(db, vorn::format::FileCode(vorn::format::kRowWords)) {}

  // 0 when a block cannot be read or the pattern cannot match a word of 1
  // to 20 bytes.
  int Run(std::vector<CVornSearchWildcard::Expansion>& out);

 private:
  bool ScanLength(unsigned length, std::vector<CVornSearchWildcard::Expansion>& out);
  // The words of the pattern's literal prefix from the sorted table words;
  // false (out untouched) when the table cannot be read or more words match
  // than a term takes, where the scan decides which are kept.
  bool FromSortedWords(int shortest, int longest, std::vector<CVornSearchWildcard::Expansion>& out);
  // Every word of the lengths a pattern without a literal start can match,
  // from the sorted table words in the file's order (so the scan's order,
  // which decides the words kept when there are too many); false when the
  // table cannot be read.
  bool AllOfLengths(int shortest, int longest, std::vector<CVornSearchWildcard::Expansion>& out);
  void Add(std::string_view word, uint32_t entry, unsigned length, std::vector<CVornSearchWildcard::Expansion>& out);
  const uint8_t* Block(int64_t offset);

  CVornDatabase& m_db;
  const std::string m_pattern;
  const VornPatternShape m_shape;  // of m_pattern
  const VornPatternMatcher m_matcher;  // of m_pattern
  const int m_tableField;
  const int m_tableFields;
  CVornFile m_words;
  std::vector<uint8_t> m_block = std::vector<uint8_t>(kBlock);
  int64_t m_loaded = -1;
  bool m_full = false;
};

const uint8_t* WordTableScan::Block(int64_t offset) {
  if (offset != m_loaded) {
    if (m_words.ReadAt(static_cast<uint64_t>(offset), m_block.data(), kBlock) != kBlock) {
      VornSearchError(&m_db, "FWLDCARD: Cannot read segment %lld", static_cast<long long>(offset / kBlock));
      return nullptr;
    }
    m_loaded = offset;
  }
  return m_block.data();
}

int WordTableScan::Run(std::vector<CVornSearchWildcard::Expansion>& out) {
  const int shortest = std::max(1, m_shape.shortest);
  const int longest = m_shape.unbounded ? static_cast<int>(kTableSection0Lengths)
                                        : std::min(m_shape.longest, static_cast<int>(kTableSection0Lengths));
  if (longest < shortest) return 0;
  if (m_db.GetTableRowLength() == 0) return 0;
  if (FromSortedWords(shortest, longest, out)) return 1;
  if (AllOfLengths(shortest, longest, out)) return 1;
  for (int length = shortest; length <= longest && !m_full; ++length) {
    if (!ScanLength(static_cast<unsigned>(length), out)) return 0;
  }
  return 1;
}

bool WordTableScan::ScanLength(unsigned n, std::vector<CVornSearchWildcard::Expansion>& out) {
  const int32_t* row = m_db.GetTableRow(0, n);
  const unsigned rowLength = m_db.GetTableRowLength();
  if (row == nullptr || row[rowLength - 1] < 0 || row[0] < 0) return true;  // no words of this length
  const unsigned lo = m_db.GetLowestLetter();
  const unsigned hi = m_db.GetHighestLetter();
  if (m_shape.hasLiteral && (m_shape.highestLiteral > hi || m_shape.lowestLiteral < lo)) return true;
  const int64_t lengthStart = row[0];
  const int32_t* next = n < kTableSection0Lengths ? m_db.GetTableRow(0, n + 1) : m_db.GetTableRow(1, 1);
  int64_t lengthEnd = next != nullptr && next[0] >= 0 ? next[0] : m_words.GetSize();
  if (lengthEnd < lengthStart) return true;
  const uint32_t perBlock = vorn::format::WordsPerBlock(0, n, static_cast<unsigned>(m_tableFields));
  if (perBlock == 0) return true;
  // The field bits of word j of a block: bit j * T + f - 1 after the words.
  const int64_t bitmapStart = static_cast<int64_t>(perBlock) * n + 1;
  const unsigned firstGroup = m_shape.hasLiteral ? m_shape.highestLiteral : lo;
  for (unsigned c = firstGroup; c <= hi && !m_full; ++c) {
    const int64_t groupStart = row[c - lo];
    int64_t groupEnd = c < hi ? row[c - lo + 1] : lengthEnd;
    if (groupStart < lengthStart || groupStart > lengthEnd) continue;
    if (groupEnd < groupStart || groupEnd > lengthEnd) groupEnd = lengthEnd;
    const int64_t first = vorn::format::WordsEntryAt(groupStart, lengthStart, n, perBlock);
    const int64_t end = vorn::format::WordsEntriesBefore(groupEnd, lengthStart, n, perBlock);
    for (int64_t i = first; i < end; ++i) {
      const int64_t blockIndex = i / perBlock;
      const int64_t slot = i % perBlock;
      const uint8_t* block = Block(lengthStart + blockIndex * kBlock);
      if (block == nullptr) return false;
      if (slot * n + n > kBlock) break;
      const uint8_t* entry = block + slot * n;
      if (entry[0] == 0) {
        // The rest of this block is empty: go on with the next block.
        i = (blockIndex + 1) * perBlock - 1;
        continue;
      }
      const std::string_view word(reinterpret_cast<const char*>(entry), n);
      if (m_shape.hasLiteral) {
        // The group ascends by lowest byte: no later word of it can match.
        if (*std::min_element(entry, entry + n) > m_shape.lowestLiteral) break;
      }
      if (m_tableField > 0) {
        const int64_t bit = slot * m_tableFields + m_tableField - 1;
        const int64_t byte = bitmapStart + bit / 8;
        if (byte >= kBlock || !(block[byte] & (1u << (bit % 8)))) continue;
      }
      if (!m_matcher.Matches(word)) continue;
      Add(word, static_cast<uint32_t>(i), n, out);
      if (m_full) break;
    }
  }
  return true;
}

void WordTableScan::Add(std::string_view word, uint32_t entry, unsigned length,
                        std::vector<CVornSearchWildcard::Expansion>& out) {
  // The word table holds short expressions too; a wildcard term stands for
  // words (a one-word expression would list its word twice).
  if (IsExpressionKey(word, m_db.GetLangPack())) return;
  CVornSearchWildcard::Expansion expansion;
  expansion.word = word;
  expansion.entry = entry;
  expansion.hash = m_db.HashName(word);
  expansion.length = length;
  out.push_back(std::move(expansion));
  if (out.size() >= static_cast<std::size_t>(CVornSearchWildcard::kMaxExpansions)) m_full = true;
}

bool WordTableScan::FromSortedWords(int shortest, int longest, std::vector<CVornSearchWildcard::Expansion>& out) {
  const std::size_t literal = m_pattern.find_first_of("*?!");
  const std::string_view prefix = std::string_view(m_pattern).substr(0, literal);
  if (prefix.empty()) return false;  // the scan's grouping serves these as well
  const SortedTableWords& table = m_db.GetSortedTableWords();
  if (!table.IsValid()) return false;
  const auto [first, last] = table.WithPrefix(prefix);
  std::vector<CVornSearchWildcard::Expansion> found;
  for (const SortedTableWords::Word* w = first; w != last && !m_full; ++w) {
    if (w->length < shortest || w->length > longest) continue;
    if (m_tableField > 0 && !table.InField(*w, m_tableField)) continue;
    const std::string_view word = table.Text(*w);
    if (!m_matcher.Matches(word)) continue;
    Add(word, w->entry, w->length, found);
  }
  if (m_full) {
    m_full = false;
    return false;
  }
  out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return true;
}

bool WordTableScan::AllOfLengths(int shortest, int longest, std::vector<CVornSearchWildcard::Expansion>& out) {
  const SortedTableWords& table = m_db.GetSortedTableWords();
  if (!table.IsValid()) return false;
  for (int length = shortest; length <= longest && !m_full; ++length) {
    const auto n = static_cast<unsigned>(length);
    const SortedTableWords::LengthRun run = table.OfLength(n);
    for (uint32_t k = 0; k < run.count && !m_full; ++k) {
      const std::string_view word(run.bytes + static_cast<size_t>(k) * n, n);
      if (!m_matcher.Matches(word)) continue;
      const SortedTableWords::Word& w = table.Get(run.order[k]);
      if (m_tableField > 0 && !table.InField(w, m_tableField)) continue;
      Add(word, w.entry, n, out);
    }
  }
  return true;
}

}  // namespace

int CVornSearchWildcard::Expand() {
  if (m_expanded) return 1;
  CVornDatabase* db = VornGetDatabase(GetDatabase());
  if (db == nullptr || m_invalid || GetField() > VORN_MAX_FIELDNO) return 0;
  const QueryWorkTerm named(m_pattern);
  std::vector<Expansion> found;
  const int tableField = db->GetTableFieldNumber(GetField());
  // A field that the word table does not number has no words there.
  if (tableField >= 0) {
    WordTableScan scan(*db, m_pattern, tableField);
    if (QueryWorkExceeded() || !scan.Run(found)) {
      DropKept();
      return 0;
    }
  }
  // Every term of the query counts its expansions against the budget.
  if (!QueryChargeExpansions(found.size(), GetField())) {
    DropKept();
    return 0;
  }
  SetExpansions(std::move(found));
  return 1;
}

int CVornSearchWildcard::Choose() {
  if (!m_expanded && !Expand()) return 0;
  CVornSearchHost* host = GetVornSearchHost();
  const int chosen = host != nullptr ? host->ChooseExpansions(this) : 1;
  if (chosen) m_chosen = 1;
  return chosen;
}

bool CVornSearchWildcard::PrepareSelection() {
  if (!m_chosen) {
    const std::size_t n = m_expansions.size();
    if (n > static_cast<std::size_t>(kAskLimit) || m_markerAll || n == 1) {
      SelectAll();
      m_chosen = 1;
    } else if (!Choose()) {
      return false;
    }
  }
  if (m_markerNone) std::fill(m_selected.begin(), m_selected.end(), 0);
  return true;
}

uint32_t CVornSearchWildcard::ExpansionKey(std::size_t i) const {
  CVornDatabase* db = VornGetDatabase(GetDatabase());
  if (db == nullptr || i >= m_expansions.size()) return 0;
  const Expansion& e = m_expansions[i];
  uint16_t number = db->GetSortedTableWords().GetNumber(e.length, e.entry);
  if (number == 0) number = CVornWordIndex(*db).ReadWordNumber(e.entry, e.length, true);
  if (number == 0) return 0;
  return db->MakeWordCode(vorn::format::WordCode(e.hash, number), GetField());
}

int CVornSearchWildcard::GetCount(int mode, int a) {
  if (!m_expanded && !Expand()) {
    m_invalid = kInvalidExpansion;
    return 0;
  }
  if (!m_chosen) SelectAll();
  return CVornSearch::GetCount(mode, a);
}

CVornResultList& CVornSearchWildcard::Evaluate(CVornResultList& out, int) {
  if (IsKept()) return GetResultList(out, kKeep);
  if (m_invalid) return EmptyResult(out);
  if (!m_expanded && !Expand()) {
    m_invalid = kInvalidExpansion;
    return EmptyResult(out);
  }
  if (!PrepareSelection()) return EmptyResult(out);
  CVornResultList result(GetDatabase());
  m_evaluatedKeys.clear();
  m_evaluatedWords.clear();
  for (std::size_t i = 0; i < m_expansions.size() && !QueryWorkExceeded(); ++i) {
    if (!IsSelected(i)) continue;
    const uint32_t key = ExpansionKey(i);
    if (key == 0) continue;
    m_evaluatedKeys.push_back(key);
    m_evaluatedWords.insert(m_expansions[i].word);
    // A word's set is found again by its key: later terms and words share it.
    CVornResultList set(GetDatabase(), key);
    set.AddToCache();
    result |= set;
  }
  out = result;
  return out;
}

int CVornSearchWildcard::ReadHits(CVornLocationList& out, int, const CVornResultList& documents) {
  out.RemoveAll();
  CVornDatabase* db = VornGetDatabase(GetDatabase());
  if (db == nullptr || m_invalid) return 0;
  if (!m_expanded && !Expand()) return 0;
  if (!PrepareSelection()) return 0;
  const QueryWorkTerm named(m_pattern);
  const std::vector<uint32_t> texts = VornListTexts(documents);
  std::vector<uint32_t> keys;
  for (std::size_t i = 0; i < m_expansions.size(); ++i) {
    if (!IsSelected(i)) continue;
    if (const uint32_t key = ExpansionKey(i)) keys.push_back(key);
  }
  VornReadWordHits(*db, keys, GetField(), texts, out);
  return out.IsEmpty() ? 0 : 1;
}

std::unique_ptr<CVornLocationList> CVornSearchWildcard::FilterHits(const CVornLocationList& in,
                                                                   const ProximityRule& rule) {
  if (in.IsEmpty()) return std::make_unique<CVornLocationList>();
  CVornLocationList own;
  ReadHits(own, rule.unit, VornListOfTexts(GetDatabase(), in.GetTexts()));
  const QueryWorkTerm named(m_pattern);
  return VornFilterSpans(in, own, rule);
}

void CVornSearchWildcard::TallyPositions(PositionTally& tally) {
  CVornDatabase* db = VornGetDatabase(GetDatabase());
  if (db == nullptr || m_invalid || tally.Done()) return;
  if (!m_expanded && !Expand()) return;
  if (!PrepareSelection()) return;
  CVornLocationReader locations(*db);
  uint64_t n = 0;
  for (std::size_t i = 0; i < m_expansions.size() && tally.total + n <= tally.cap; ++i) {
    if (!IsSelected(i)) continue;
    const uint32_t key = ExpansionKey(i);
    if (key == 0) continue;
    n += tally.texts == nullptr ? locations.PositionsAtMost(key)
                                : locations.CountPositions(key, *tally.texts, tally.cap - tally.total - n);
  }
  tally.Add(n, m_pattern);
}

void CVornSearchWildcard::ReportExpansions(COutputBuilder* builder) {
  if (builder != nullptr) builder->m_field = GetField();
  // A term answered on the wildcard page is not offered again.
  if (m_chosen || m_markerAll || m_markerNone || m_invalid || (!m_expanded && !Expand())) {
    ReportNoExpansion(builder);
    return;
  }
  if (builder == nullptr) return;
  builder->AddExpansions(1, this);
  builder->CountTerm(static_cast<int>(m_expansions.size()), GetExpansionWords(), GetField());
}

}  // namespace vorn::search
