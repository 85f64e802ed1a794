#pragma once
// Word positions as hits, shared by the nodes that give word positions.
#include <cstdint>
#include <memory>
#include <vector>

#include "search/query/query_hits.h"
#include "search/query/query_node.h"
#include "search/results/result_list.h"

namespace vorn::search {

class CVornDatabase;

// The ascending text numbers of a result list.
std::vector<uint32_t> VornListTexts(const CVornResultList& list);
// A result list of a database holding the given texts.
CVornResultList VornListOfTexts(int16_t database, const std::vector<uint32_t>& texts);

// Adds the positions of a word key in the given texts (ascending) to out,
// each with its sentence and paragraph numbers. With a field other than 0,
// positions known to lie in another field are left out (the unit data name
// the field only of fields with positions of their own). Non-zero when the
// word has positions in the index at all.
int VornReadWordHits(CVornDatabase& db, uint32_t key, uint8_t field, const std::vector<uint32_t>& texts,
                     CVornLocationList& out);
// The same for several word keys at once (the expansions of a wildcard
// term): the positions of all of them, in order. Non-zero when any word has
// positions in the index.
int VornReadWordHits(CVornDatabase& db, const std::vector<uint32_t>& keys, uint8_t field,
                     const std::vector<uint32_t>& texts, CVornLocationList& out);

// For each hit r of `in`, the spans Merge(r, q) with every hit q of `own` in
// the same text that passes the distance test after r.
std::unique_ptr<CVornLocationList> VornFilterSpans(const CVornLocationList& in, const CVornLocationList& own,
                                                   const ProximityRule& rule);

}  // namespace vorn::search
