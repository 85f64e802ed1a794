// The numeric node: a walk over the value lists of the node's range.
#include "search/readers/database.h"
#include "search/query/query_numeric.h"
#include "search/results/result_list.h"
#include "search/readers/search_host.h"
#include "search/readers/text_list_reader.h"

namespace vorn::search {

CVornResultList& CVornSearchNumeric::Evaluate(CVornResultList& out, int) {
  if (IsKept()) return GetResultList(out, kKeep);
  CVornDatabase* db = VornGetDatabase(GetDatabase());
  const uint64_t last = LastValue();
  if (db == nullptr || GetField() > VORN_MAX_FIELDNO || last < FirstValue()) return EmptyResult(out);
  // The lists are keyed by value + 1. The walk visits only the keys that are
  // stored in the range, however wide the range is.
  const uint32_t lowKey = FirstValue() + 1;
  const uint32_t highKey = last >= 0xFFFFFFFEull ? 0xFFFFFFFFu : static_cast<uint32_t>(last + 1);
  CVornTextListFile values(*db, GetField());
  auto* set = new CVornRealResultList(GetDatabase());
  CVornResultList result(set);  // holds the set from here on
  values.ScanRange(lowKey, highKey, [&](uint32_t, const CVornRecordList& records) {
    set->AddRecords(records);
    return true;
  });
  out = result;
  return out;
}

}  // namespace vorn::search
