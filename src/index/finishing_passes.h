#pragma once
// The passes after the sorting: the word list (pass 4), the word table
// (pass 5), the field dictionaries (pass 6), the sort orders (pass 7), the
// scrambling of the stored texts (pass 8), and the textbase report that
// closes a run. Each returns true on success; fatal conditions throw.
#include <cstdint>
#include <string>

#include "index/pass_context.h"

namespace vorn::index {

// Pass 4, "Scanning word list.": false when there are no word text lists.
bool ScanWordListPass(PassContext& context);
// Pass 5, "Generating wildcard table.".
bool GenerateWildcardTable(PassContext& context);
// Pass 6, "Writing dictionaries.".
bool WriteDictionaries(PassContext& context);
// Pass 7, "Creating alternate sorting orders.".
bool CreateSortOrders(PassContext& context);
// Pass 8, "Encrypting database.".
bool EncryptDatabase(PassContext& context);

// The figures of a finished textbase, from PRELOAD, written at level 1.
void WriteTextbaseReport(PassContext& context);

// A number with its thousands grouped: 1234567 -> "1,234,567".
std::string GroupThousands(uint64_t value);

}  // namespace vorn::index
