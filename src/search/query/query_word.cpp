// Word and phrase nodes: construction, the file form and hit marking. The
// look-up and evaluation live in query_word_eval.cpp.
#include "search/query/query_word.h"

#include <istream>
#include <ostream>

#include "search/query/query_context.h"
#include "search/query/query_file.h"
#include "search/query/query_hits.h"
#include "support/util/binary_io.h"
#include "support/project/field_defs.h"
#include "support/text/sections.h"

namespace vorn::search {

// For a NOINDEX field the word is dropped and the node made invalid, which is what the marking and
// look-up methods test. The text falls back to m_word and not to the argument, which has been
// moved from by then; so an invalid node given no text has an empty one.
CVornSearchWord::CVornSearchWord(int16_t database, uint8_t field, std::string word, std::string text)
    : CVornSearchProxPossible(database, field) {
  if (QueryFieldRule(GetDatabase(), field) & FIELDRULE_NOINDEX) {
    m_invalid = 1;
  } else {
    m_word = std::move(word);
  }
  SetText(text.empty() ? m_word : std::move(text));
}

CVornSearchWord::CVornSearchWord(int16_t database) : CVornSearchProxPossible(database) {}

std::unique_ptr<CVornSearch> CVornSearchWord::Clone() const { return std::make_unique<CVornSearchWord>(*this); }

void CVornSearchWord::Assign(const CVornSearch& other) {
  if (&other == this) return;
  CVornSearch::Assign(other);
  // A node of another kind passes on only its base part, and this node keeps its own word. A
  // phrase passes the cast too, since it derives from this class.
  if (const auto* source = dynamic_cast<const CVornSearchWord*>(&other)) {
    m_word = source->m_word;
    m_wordId = source->m_wordId;
    m_lookedUp = source->m_lookedUp;
  }
}

void CVornSearchWord::SetWord(std::string word) {
  m_word = std::move(word);
  // The key belongs to the old word. With m_lookedUp left set, Lookup() would go on returning it;
  // with the kept result left in place, Evaluate() would return the old documents before asking
  // for a key.
  m_wordId = 0;
  m_lookedUp = 0;
  DropKept();
}

int CVornSearchWord::Save(std::ostream& file) const {
  using namespace query_file;
  // The kind goes first, and Load() doesn't read it back: the caller must have consumed it to know
  // which node to build. The typed text isn't written.
  return WriteInt(file, GetKind()) && WriteU8(file, GetField()) && WriteString(file, m_word) ? 1 : 0;
}

int CVornSearchWord::Load(std::istream& file, int16_t database, QueryLoadState&) {
  using namespace query_file;
  uint8_t field = 0;
  std::string word;
  if (!ReadU8(file, field) || !ReadString(file, word)) return 0;
  // Both values are read into locals and the length checked before any member changes, so a failed
  // load leaves the node as it was. A word of exactly kMaxWordLength bytes is accepted.
  if (word.size() > static_cast<std::size_t>(QueryLoadLimits::kMaxWordLength)) return 0;
  SetField(field);
  TakeLoadDatabase(database);
  m_word = std::move(word);
  m_wordId = 0;
  m_lookedUp = 0;
  // The file holds no typed text, so a loaded node shows its index word instead.
  SetText(m_word);
  return 1;
}

// ------------------------------------------------------------ hit marking

void CVornSearchProxPossible::MarkMatchingWords(VornSection* section, const CVornFieldList& fields,
                                                VornHighlightRecords* records, int term,
                                                const std::function<bool(const std::string&)>& matches) const {
  // Walks the section's words and hands `matches` the index form of each, then of the pieces and
  // parts of compound words. Null `records` means mark in place; otherwise each hit becomes a
  // record carrying `term`.
  if (section == nullptr || m_invalid || !MatchesField(fields)) return;
  // owner: the section's word that holds the match (itself, or the compound
  // word of a matching part); a record takes its numbers from it.
  auto hit = [&](VornWord* word, VornWord* owner) {
    if (records == nullptr) {
      word->Mark();
    } else {
      records->Add(VornHighlightRecord(section, word, owner, term));
    }
  };
  const VornLangPack& pack = section->GetLangPack();
  const bool parts = (QueryFieldRule(GetDatabase(), GetField()) & FIELDRULE_BREAKWORDS) != 0;
  std::string index;
  for (VornWord* word = section->GetFirstWord(); word != nullptr; word = section->GetNextWord(word)) {
    index = word->GetStriptWord();
    pack.ToIndex(index);
    if (matches(index)) {
      hit(word, word);
      // A compound word that matches whole is one hit; going on to its parts could report the same
      // place again.
      continue;
    }
    if (word->GetType() != VornWord::Compound) continue;
    // A piece that brackets and the like separate: its parts as one hit.
    ForEachWordPiece(*word, [&](int first, int last) {
      // The buffer is shared by all words and pieces, and AppendWordPiece adds to its end, so it
      // must be emptied first.
      index.clear();
      AppendWordPiece(*word, first, last, index);
      pack.ToIndex(index);
      // This leaves only the callback for this piece; the walk over the word's other pieces isn't
      // ended by it.
      if (!matches(index)) return;
      const std::vector<VornWord*>& pieceParts = word->GetParts();
      if (records == nullptr) {
        for (int i = first; i <= last; ++i) pieceParts[static_cast<std::size_t>(i)]->Mark();
        return;
      }
      // The parts are joined into one record so that the piece counts as a single hit: with first
      // 1 and last 3, the record starts from part 1, takes in parts 2 and 3, and is added once.
      VornHighlightRecord record(section, pieceParts[static_cast<std::size_t>(first)], word, term);
      for (int i = first + 1; i <= last; ++i) {
        record.Join(VornHighlightRecord(section, pieceParts[static_cast<std::size_t>(i)], word, term));
      }
      records->Add(std::move(record));
    });
    // Pieces are tried in every field, but single parts only where the field has the BREAKWORDS
    // rule.
    if (!parts) continue;
    for (VornWord* part : word->GetParts()) {
      if (!part->IsRealWord()) continue;
      index = part->GetStriptWord();
      pack.ToIndex(index);
      if (matches(index)) hit(part, word);
    }
  }
  // A word the page shows across markup: marked on the page and in
  // passages (a proximity's records count the section's own words only).
  if (records == nullptr) section->MarkJoinedWords(matches);
}

void CVornSearchWord::MarkWord(VornSection* section, const CVornFieldList& fields, VornHighlightRecords* records,
                               int term) const {
  // An empty word, as in an invalid or freshly built node, would equal any index form that comes
  // out empty.
  if (m_word.empty()) return;
  MarkMatchingWords(section, fields, records, term, [this](const std::string& index) { return index == m_word; });
}

void CVornSearchWord::MarkSection(VornSection* section, const CVornFieldList& fields) {
  MarkWord(section, fields, nullptr, 0);
}

void CVornSearchWord::MarkSectionHits(VornSection* section, VornHighlightRecords& records, int term,
                                      const CVornFieldList& fields) {
  MarkWord(section, fields, &records, term);
}

// ------------------------------------------------------------------ phrase

CVornSearchExpression::CVornSearchExpression(int16_t database, uint8_t field, std::string phrase, std::string text)
    : CVornSearchWord(database, field, std::move(phrase), std::move(text)) {}

std::unique_ptr<CVornSearch> CVornSearchExpression::Clone() const {
  return std::make_unique<CVornSearchExpression>(*this);
}

void CVornSearchExpression::Assign(const CVornSearch& other) {
  if (&other == this) return;
  CVornSearchWord::Assign(other);
  // The marked state is copied along with the word, so a phrase assigned from one already marked
  // stays silent until ResetMarking().
  if (const auto* source = dynamic_cast<const CVornSearchExpression*>(&other)) {
    m_alreadyMarked = source->m_alreadyMarked;
  }
}

int CVornSearchExpression::MatchSection(VornSection* section) const {
  if (m_word.empty()) return 0;
  int count = 0;
  const std::string expression = section->MakeExpression(&count);
  // The whole expression must equal the phrase, so a section that only begins with it gives 0. On
  // a match the count set by MakeExpression is returned: 3 for an expression made of three words.
  return count != 0 && expression == m_word ? count : 0;
}

void CVornSearchExpression::MarkSection(VornSection* section, const CVornFieldList& fields) {
  if (section == nullptr || m_invalid || m_alreadyMarked || !MatchesField(fields)) return;
  const int count = MatchSection(section);
  // The flag stays clear on a miss, so a later section can still be the one that is marked.
  if (count == 0) return;
  // The matched words are the first of the section: a count of 3 marks words 0, 1 and 2.
  for (int i = 0; i < count; ++i) {
    if (VornWord* word = section->GetWordAt(i)) word->Mark();
  }
  m_alreadyMarked = 1;
}

void CVornSearchExpression::MarkSectionHits(VornSection* section, VornHighlightRecords& records, int term,
                                            const CVornFieldList& fields) {
  // The flag is shared with MarkSection(), so after either has found the phrase the other does
  // nothing until ResetMarking() is called.
  if (section == nullptr || m_invalid || m_alreadyMarked || !MatchesField(fields)) return;
  const int count = MatchSection(section);
  if (count == 0) return;
  // One record covers all `count` words, so the phrase is a single hit however long it is.
  records.Add(VornHighlightRecord(section, count, term));
  m_alreadyMarked = 1;
}

}  // namespace vorn::search
