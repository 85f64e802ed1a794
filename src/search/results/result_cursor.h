#pragma once
// CVornResultListCursor: walks the texts of a document set in ascending
// order, one at a time, and keeps its place when texts are removed under it.
// The cursor holds the set (or the handle it was made from) for its
// lifetime. One thread.
#include <cstdint>

namespace vorn::search {

class CVornRealResultList;
class CVornResultList;

class CVornResultListCursor {
 public:
  // Over a set; the cursor holds it while it lives.
  explicit CVornResultListCursor(CVornRealResultList* set);
  // Over the set of a handle (read when the cursor is made).
  explicit CVornResultListCursor(const CVornResultList& list);
  ~CVornResultListCursor();
  CVornResultListCursor(const CVornResultListCursor&) = delete;
  CVornResultListCursor& operator=(const CVornResultListCursor&) = delete;

  // The first text; -1 (and no current text) for an empty set.
  int32_t First();
  // The text after the current one; -1 at the end (the cursor then has no
  // current text).
  int32_t Next();
  // The text before the current one; -1 at the start.
  int32_t Prev();
  // The current text when it is still in the set; else the next one, else
  // the previous one; -1 when the set is empty.
  int32_t Current();

 private:
  CVornRealResultList* m_set;
  int32_t m_current = -1;
};

}  // namespace vorn::search
