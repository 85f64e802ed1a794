// Word and phrase nodes: look-up, documents and hits.
#include "search/readers/database.h"
#include "search/readers/position_readers.h"
#include "search/query/query_budget.h"
#include "search/query/query_positions.h"
#include "search/query/query_word.h"
#include "search/results/result_list.h"
#include "search/readers/search_host.h"

namespace vorn::search {

uint32_t CVornSearchWord::Lookup() {
  // A separate flag is needed because 0 is also a valid answer, for a word that isn't in the
  // index.
  if (m_lookedUp) return m_wordId;
  CVornDatabase* db = VornGetDatabase(GetDatabase());
  // The flag isn't set here, so a look-up made without a database is tried again next time.
  if (db == nullptr) return 0;
  m_wordId = 0;
  if (!m_invalid && !m_word.empty() && GetField() <= VORN_MAX_FIELDNO) m_wordId = db->LookupWord(m_word, GetField());
  m_lookedUp = 1;
  return m_wordId;
}

uint32_t CVornSearchWord::KeyWithField(uint32_t key, int field) const {
  CVornDatabase* db = VornGetDatabase(GetDatabase());
  return db != nullptr ? db->MakeWordCode(key, static_cast<uint32_t>(field)) : 0;
}

CVornResultList& CVornSearchWord::Evaluate(CVornResultList& out, int) {
  // A kept result is returned before any look-up; SetWord() must therefore drop it.
  if (IsKept()) return GetResultList(out, kKeep);
  const uint32_t key = Lookup();
  if (key == 0 || m_invalid) return EmptyResult(out);
  out = CVornResultList(GetDatabase(), key);
  return out;
}

int CVornSearchWord::ReadHits(CVornLocationList& out, int, const CVornResultList& documents) {
  // Emptied before any check, so every return of 0 for a missing database or key leaves no old
  // hits behind.
  out.RemoveAll();
  CVornDatabase* db = VornGetDatabase(GetDatabase());
  const uint32_t key = Lookup();
  if (db == nullptr || key == 0 || m_invalid) return 0;
  // Lives to the end of the method, so the read below runs while the term is named.
  const QueryWorkTerm named(TermText());
  if (!VornReadWordHits(*db, key, GetField(), VornListTexts(documents), out)) return 0;
  return out.IsEmpty() ? 0 : 1;
}

std::unique_ptr<CVornLocationList> CVornSearchWord::FilterHits(const CVornLocationList& in,
                                                               const ProximityRule& rule) {
  CVornDatabase* db = VornGetDatabase(GetDatabase());
  const uint32_t key = Lookup();
  if (db == nullptr || key == 0 || m_invalid || in.IsEmpty()) return std::make_unique<CVornLocationList>();
  const QueryWorkTerm named(TermText());
  CVornLocationList own;
  // Only the texts already in `in` are read, as a hit elsewhere couldn't pair with one of them.
  VornReadWordHits(*db, key, GetField(), in.GetTexts(), own);
  return VornFilterSpans(in, own, rule);
}

void CVornSearchWord::TallyPositions(PositionTally& tally) {
  CVornDatabase* db = VornGetDatabase(GetDatabase());
  const uint32_t key = Lookup();
  if (db == nullptr || key == 0 || m_invalid || tally.Done()) return;
  CVornLocationReader locations(*db);
  // Without a text list the figure comes from the key alone. With one, positions are counted up to
  // what remains of the cap: cap 1000 and total 400 leave 600.
  tally.Add(tally.texts == nullptr ? locations.PositionsAtMost(key)
                                   : locations.CountPositions(key, *tally.texts, tally.cap - tally.total),
            TermText());
}

}  // namespace vorn::search
