// Fuzz target of the query parser and the evaluation of what it builds: the
// first byte picks the field (0-5 are the compatibility project's fields,
// 6 and 7 fields it does not have), the rest is the query text. A tree that
// parses is saved, read back and saved again (the same bytes), then
// evaluated on the compatibility textbase under the default work budget of
// a query, as the server evaluates it.
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_world.h"
#include "search/query/query_parser.h"
#include "search/query/query_wildcard.h"
#include "search/results/result_list.h"

using vorn::search::CVornParseSearch;
using vorn::search::CVornResultList;
using vorn::search::CVornSearch;
using vorn::search::CVornSearchWildcard;
using vorn::search::QueryWorkBudget;
using vorn::search::QueryWorkScope;
using vorn_fuzz::Require;

namespace {

vorn_fuzz::CompatWorld& World() {
  static vorn_fuzz::CompatWorld world;
  static const bool opened = world.Open() != nullptr;
  Require(opened, "the compatibility textbase opens");
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  if (size == 0) return 0;
  vorn_fuzz::SlownessCheck slowness(size);
  const int field = data[0] % 8;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  CVornParseSearch parser;
  std::unique_ptr<CVornSearch> tree = parser.Parse(text, field, vorn_fuzz::CompatWorld::kSlot);
  if (!tree) return 0;

  std::ostringstream saved(std::ios::binary);
  if (tree->Save(saved)) {
    std::istringstream in(saved.str(), std::ios::binary);
    std::unique_ptr<CVornSearch> again = CVornSearch::CreateFromFile(in, vorn_fuzz::CompatWorld::kSlot);
    Require(again != nullptr, "a saved tree reads back");
    std::ostringstream resaved(std::ios::binary);
    Require(again->Save(resaved) && resaved.str() == saved.str(), "a tree read back saves the same bytes");
  }

  QueryWorkBudget budget;
  QueryWorkScope scope(budget);
  tree->PrepareTerms();
  CVornResultList list(vorn_fuzz::CompatWorld::kSlot);
  tree->GetResultList(list, CVornSearch::kKeep);
  Require(budget.GetExpansions() <= budget.GetExpansionLimit() + CVornSearchWildcard::kMaxExpansions,
          "expansions stop at the budget");
  return 0;
}
