/*
 * Looks the database up by its number afresh on each call and keeps no pointer to it, with a
 * fallback for a number that names none.
 */
#include "search/query/query_context.h"

#include "search/readers/database.h"
#include "search/readers/search_host.h"
#include "support/project/field_defs.h"

namespace vorn::search {

int16_t QueryResolveDatabase(int16_t database) { return VornResolveDatabaseNumber(database); }

VornLangPackPtr QueryLangPack(int16_t database) {
  if (CVornDatabase* db = VornGetDatabase(database)) return db->GetLangPackPtr();
  return VornLangPack::GetDefault();
}

uint32_t QueryFieldRule(int16_t database, int field) {
  // VORN_MAX_FIELDNO itself is a valid field; GetFieldRule sees no number outside the range.
  if (field < 0 || field > VORN_MAX_FIELDNO) return 0;
  CVornDatabase* db = VornGetDatabase(database);
  return db != nullptr ? db->GetINI().GetFieldRule(field) : 0;
}

}  // namespace vorn::search
