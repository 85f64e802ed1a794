/*
 * Fetches the lists stored under 32-bit keys, one key at a time (ReadRecords) or over a key range
 * (ScanRange). Both go from a head, a sorted table of first keys, to a page, and from the page's
 * own key table to the record bytes. A word store may be cut into parts, and then the base head
 * leads to the head of a part first. A long list is spread over consecutive entries, which both
 * paths join again before they hand it out.
 */
#include "search/readers/text_list_reader.h"

#include <algorithm>

#include "format/file_table.h"
#include "format/layouts.h"
#include "format/little_endian.h"
#include "search/readers/database.h"
#include "search/readers/search_log.h"

namespace vorn::search {

using vorn::format::FileCode;
using vorn::format::GetU16;
using vorn::format::GetU32;
using vorn::format::KeyedEntryAt;
using vorn::format::KeyedTableBytes;
using vorn::format::kBlockBytes;
using vorn::format::kRecordContinues;
using vorn::format::kTextListPage;
using vorn::format::kTextListPartPage;

// The whole size of a record, header and data, or 0 when it does not fit in the available bytes.
// The header's size depends on the first byte, so the minimum is checked before anything is read.
size_t CVornRecordList::RecordExtent(const uint8_t* p, size_t available) {
  if (available < vorn::format::kListRecordHeader) return 0;
  const size_t size = vorn::format::RecordHeaderBytes(p[0]) + GetU16(p + 1);
  return size <= available ? size : 0;
}

// ---- head and page -------------------------------------------------------------

uint32_t CVornTextListFile::Head::FirstKey(uint32_t i) const { return GetU32(data + KeyedEntryAt(i)); }
uint16_t CVornTextListFile::Head::Page(uint32_t i) const { return GetU16(data + KeyedEntryAt(i) + 4); }

// The last entry whose first key is not above `key`, or -1 when `key` lies before them all. With
// first keys 10, 20, 30, key 25 ends at lo = 2 and gives 1; key 5 gives -1.
int64_t CVornTextListFile::Head::Find(uint32_t key) const {
  uint32_t lo = 0, hi = entries;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (FirstKey(mid) <= key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return static_cast<int64_t>(lo) - 1;
}

uint32_t CVornTextListFile::Page::Key(uint32_t j) const { return GetU32(bytes.data() + KeyedEntryAt(j)); }

// A record must start behind the key table and end inside the page. `p` may be set even when the
// result is 0, so use it only after testing the result.
size_t CVornTextListFile::Page::Record(uint32_t j, const uint8_t*& p) const {
  const uint32_t at = GetU16(bytes.data() + KeyedEntryAt(j) + 4);
  if (at < KeyedTableBytes(entries) || at >= bytes.size()) return 0;
  p = bytes.data() + at;
  return CVornRecordList::RecordExtent(p, bytes.size() - at);
}

// ---- CVornTextListFile ------------------------------------------------------------

CVornTextListFile::CVornTextListFile(CVornDatabase& db)
    : CVornFile(db, FileCode(vorn::format::kRowWordText)),
      m_numeric(false),
      m_baseCode(FileCode(vorn::format::kRowWordText)) {}

CVornTextListFile::CVornTextListFile(CVornDatabase& db, unsigned field)
    : CVornFile(db, FileCode(vorn::format::kRowNumb, field)),
      m_numeric(true),
      m_baseCode(FileCode(vorn::format::kRowNumb, field)) {}

void CVornTextListFile::Damaged(const char* what) {
  CVornRealFile* file = GetRealFile();
  VornSearchError(GetDatabase(), "Damaged text-list file '%s': %s", file != nullptr ? file->GetPath().c_str() : "",
                  what);
}

// Fills `head` with a view of bytes held elsewhere, not a copy. The entry count is checked against
// their size here, so FirstKey and Page need no check for indexes below `entries`.
bool CVornTextListFile::LoadHead(uint32_t code, Head& head) {
  CVornDatabase* db = GetDatabase();
  if (db == nullptr) return false;
  head = Head{};
  if (code == FileCode(vorn::format::kRowWordText)) {
    const std::vector<uint8_t>& bytes = db->GetTextListHead();
    head.data = bytes.data();
    head.size = bytes.size();
  } else {
    head.keep = db->GetTextListFileHead(code);
    if (head.keep == nullptr) return false;
    head.data = head.keep->data();
    head.size = head.keep->size();
  }
  if (head.size < 2) return false;
  const uint32_t count = GetU16(head.data);
  if (count > vorn::format::kTextListHeadEntries || KeyedTableBytes(count) > head.size) {
    Damaged("head");
    return false;
  }
  head.entries = count;
  return true;
}

bool CVornTextListFile::LoadPage(const Head& head, uint32_t index, Page& page) {
  page.entries = 0;
  const uint16_t first = head.Page(index);
  if (first == kTextListPartPage) return false;
  // A page ends at the latest where the next one begins: pages starting at blocks 4 and 6 give two
  // blocks, capped at kTextListPage. Without a usable next start a full page is asked for, which
  // the file's end may cut short.
  uint32_t length = kTextListPage;
  if (index + 1 < head.entries) {
    const uint16_t next = head.Page(index + 1);
    if (next != kTextListPartPage && next > first) {
      length = std::min<uint32_t>(kTextListPage, (next - first) * kBlockBytes);
    }
  }
  page.bytes.resize(length);
  const int64_t got = ReadAt(static_cast<uint64_t>(first) * kBlockBytes, page.bytes.data(), length);
  if (got < 2) {
    Damaged("page cannot be read");
    return false;
  }
  // Shrinking to the bytes really read makes the checks here and in Record work on true data, not
  // on the zeros from the resize.
  page.bytes.resize(static_cast<size_t>(got));
  const uint32_t entries = GetU16(page.bytes.data());
  if (KeyedTableBytes(entries) > page.bytes.size()) {
    Damaged("page");
    return false;
  }
  page.entries = entries;
  return true;
}

// Finds the head that covers `key` and the code of the file its page numbers refer to. The caller
// must Switch to that code before LoadPage. False also when the key lies before the first part.
bool CVornTextListFile::HeadFor(uint32_t key, Head& head, uint32_t& code) {
  if (!LoadHead(m_baseCode, head)) return false;
  code = m_baseCode;
  if (m_numeric || head.entries == 0 || head.Page(0) != kTextListPartPage) return true;
  // The store is cut into parts: the head names the first key of each part.
  const int64_t part = head.Find(key);
  if (part < 0) return false;
  code = FileCode(vorn::format::kRowWordTextPart, static_cast<uint32_t>(part));
  return LoadHead(code, head);
}

size_t CVornTextListFile::ReadRecords(uint32_t key, CVornRecordList& out) {
  out.Clear();
  if (key == 0 || !IsValid()) return 0;
  if (m_numeric) {
    // Value keys may meet a continuation's key + 1: walk instead of probing.
    ScanRange(key, key, [&](uint32_t, const CVornRecordList& records) {
      out = records;
      return false;
    });
    return out.GetCount();
  }
  Head head;
  uint32_t code = 0;
  if (!HeadFor(key, head, code)) return 0;
  int64_t index = head.Find(key);
  if (index < 0) return 0;
  Switch(code);
  Page page;
  if (!LoadPage(head, static_cast<uint32_t>(index), page)) return 0;
  uint32_t lo = 0, hi = page.entries;
  // Finds the leftmost entry with a key not below the one wanted; the test after the loop tells
  // whether it is the key itself.
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (page.Key(mid) < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo >= page.entries || page.Key(lo) != key) return 0;
  uint32_t j = lo;
  // An entry whose record before it has bit 7 set continues that record's
  // list: its key is the other list's key + 1, not a list of its own.
  bool continuation = false;
  const uint8_t* before = nullptr;
  // The record before the entry may be the last one of the page before, which then has to be
  // loaded as well.
  if (j > 0) {
    continuation = page.Record(j - 1, before) != 0 && (before[0] & kRecordContinues) != 0;
  } else if (index > 0) {
    Page previous;
    continuation = LoadPage(head, static_cast<uint32_t>(index - 1), previous) && previous.entries > 0 &&
                   previous.Record(previous.entries - 1, before) != 0 && (before[0] & kRecordContinues) != 0;
  }
  if (continuation) return 0;
  // Collects the list record by record until one lacks the continuation bit. A damaged record
  // discards what was gathered, so no list with a hole in it is returned.
  for (;;) {
    const uint8_t* p = nullptr;
    const size_t extent = page.Record(j, p);
    if (extent == 0) {
      Damaged("record");
      out.Clear();
      return 0;
    }
    out.Append(p, extent);
    if ((p[0] & kRecordContinues) == 0) break;
    // The list goes on with the next entry, on this page or the next.
    if (++j >= page.entries) {
      if (++index >= static_cast<int64_t>(head.entries)) break;
      if (!LoadPage(head, static_cast<uint32_t>(index), page)) break;
      j = 0;
      if (page.entries == 0) break;
    }
  }
  return out.GetCount();
}

// Returns 1 when the range was walked or the visitor stopped it, and 0 for an empty range, an
// unreadable head or damage. Lists visited before the damage was met have already been delivered.
int CVornTextListFile::ScanRange(uint32_t low, uint32_t high,
                                 const std::function<bool(uint32_t, const CVornRecordList&)>& visit) {
  if (!IsValid() || low > high) return 0;
  Head base;
  if (!LoadHead(m_baseCode, base)) return 0;
  bool damaged = false;
  if (m_numeric || base.entries == 0 || base.Page(0) != kTextListPartPage) {
    Walk(base, m_baseCode, low, high, visit, damaged);
    return damaged ? 0 : 1;
  }
  // Lists never run across parts, so each part is walked on its own.
  const int64_t first = std::max<int64_t>(base.Find(low), 0);
  for (uint32_t part = static_cast<uint32_t>(first); part < base.entries; ++part) {
    if (base.FirstKey(part) > high) break;
    const uint32_t code = FileCode(vorn::format::kRowWordTextPart, part);
    Head head;
    if (!LoadHead(code, head)) return 0;
    // False from Walk means stop, whether the visitor asked for it, a key passed `high` or data
    // were damaged; only `damaged` tells the last case apart.
    if (!Walk(head, code, low, high, visit, damaged)) break;
  }
  return damaged ? 0 : 1;
}

// Gathers each list in `current` and visits it once the next list begins, since only then is it
// complete. With entries 7 (continued), 8 and 9 and the range 7 to 8, the record under 8 joins
// list 7; entry 9 triggers the visit of 7 and then ends the walk.
bool CVornTextListFile::Walk(const Head& head, uint32_t code, uint32_t low, uint32_t high,
                             const std::function<bool(uint32_t, const CVornRecordList&)>& visit, bool& damaged) {
  Switch(code);
  if (head.entries == 0) return true;
  const uint32_t start = static_cast<uint32_t>(std::max<int64_t>(head.Find(low), 0));
  Page page;
  // Whether the first entry of the start page continues the list before it
  // is told by the last record of the page before.
  bool continues = false;
  if (start > 0) {
    if (!LoadPage(head, start - 1, page)) {
      damaged = true;
      return false;
    }
    if (page.entries > 0) {
      const uint8_t* p = nullptr;
      if (page.Record(page.entries - 1, p) == 0) {
        Damaged("record");
        damaged = true;
        return false;
      }
      continues = (p[0] & kRecordContinues) != 0;
    }
  }
  CVornRecordList current;
  uint32_t key = 0;
  bool have = false;
  for (uint32_t i = start; i < head.entries; ++i) {
    if (!LoadPage(head, i, page)) {
      damaged = true;
      return false;
    }
    for (uint32_t j = 0; j < page.entries; ++j) {
      const uint8_t* p = nullptr;
      const size_t extent = page.Record(j, p);
      if (extent == 0) {
        Damaged("record");
        damaged = true;
        return false;
      }
      // The key is taken only from an entry that starts a list, so a continuation's key + 1 is
      // never reported as a key. The finished list must be visited before `current` is cleared and
      // `key` replaced.
      if (!continues) {
        if (have && key >= low && !visit(key, current)) return false;
        current.Clear();
        key = page.Key(j);
        have = true;
        if (key > high) return false;
      }
      // Until a list has started, `have` is false, which skips records at the top of the start
      // page that belong to an earlier list. Lists below `low` are followed for their continuation
      // bits but not gathered.
      if (have && key >= low) current.Append(p, extent);
      continues = (p[0] & kRecordContinues) != 0;
    }
  }
  // No later entry follows the last list to trigger its visit, so it is delivered here.
  if (have && key >= low && key <= high && !visit(key, current)) return false;
  return true;
}

}  // namespace vorn::search
