#pragma once
// What building a query tree needs to know of a database: its language pack
// (operator words, index form) and the rules of its fields. Reached through
// the database number, as every node reaches its database.
#include <cstdint>

#include "support/text/language_pack.h"

namespace vorn::search {

// The number a node takes when it is made with -1: the host's current
// database (-1 when there is none).
int16_t QueryResolveDatabase(int16_t database);

// The database's language pack; the default pack when the number names no
// open database.
VornLangPackPtr QueryLangPack(int16_t database);

// The rule bits of a field of the database (FIELDRULE_* of
// support/project/field_defs.h); 0 for an unknown field or database.
uint32_t QueryFieldRule(int16_t database, int field);

}  // namespace vorn::search
