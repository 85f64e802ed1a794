// The work budget of a query: a chain of wildcard terms joined by proximity
// operators is refused once its expansions times its terms, or the
// positions it reads and compares, pass the budget; the work done stops
// right there. Bounds are on the work counters, never on time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "search/query/query_budget.h"
#include "search/query_textbase_util.h"

namespace vorn::search::test::query_budget {
namespace {

using namespace vorn::query_test;

constexpr int kBody = 2;
// Distinct words beginning with "a", and how many documents hold them all.
constexpr int kAWords = 1200;
constexpr int kDocuments = 4;

// The query of the hostile client: `count` terms "a*" joined by "/w5".
std::string WildcardChain(int count) {
  std::string query = "a*";
  for (int i = 1; i < count; ++i) query += " /w5 a*";
  return query;
}

class QueryBudgetTest : public TextbaseSuiteTest<5> {
 protected:
  static void SetUpTestSuite() {
    UseTestRegistry();
    s_dir = MakeTempFolder("query-budget");
    ASSERT_FALSE(s_dir.empty());
    const std::string cfg = PlainTextProject(s_dir, "QueryBudget")
                                .Field(0, "All Fields", "EXPRESSIONS")
                                .Field(1, "Title", "EXPRESSIONS", {"<text><title>"}, "INDEX=0\n")
                                .Field(kBody, "Body", "PROXIMITY,EXPRESSIONS,WILDCARD", {"<text><body>"}, "INDEX=0\n")
                                .Title(1, 60)
                                .Write();
    // Every document holds every a-word, in sentences of ten words.
    for (int d = 0; d < kDocuments; ++d) {
      std::string body;
      for (int w = 0; w < kAWords; ++w) {
        body += "a" + std::to_string((w * 7 + d) % kAWords);
        body += w % 10 == 9 ? ". " : " ";
      }
      WriteFile(s_dir + "/docs/d" + std::to_string(d) + ".txt", "[title]\nDoc\n\n[body]\n" + body + "\n");
    }
    ASSERT_EQ(RunIndexer(cfg), 1) << ReadFile(s_dir + "/proj.log");
    s_db = query_test::OpenDatabase(cfg, 5).release();
  }

  struct Outcome {
    int count = -1;  // documents found; -1: the query did not parse
    QueryWorkBudget budget;
  };
  Outcome Run(const std::string& query, const QueryWorkBudget& budget) {
    Outcome outcome{-1, budget};
    CVornParseSearch parser;
    std::unique_ptr<CVornSearch> tree = parser.Parse(query, kBody, 5);
    if (!tree) return outcome;
    QueryWorkScope scope(outcome.budget);
    tree->PrepareTerms();
    CVornResultList list(5);
    tree->GetResultList(list, CVornSearch::kKeep);
    outcome.count = list.GetCount();
    return outcome;
  }
};

TEST_F(QueryBudgetTest, AWildcardChainStopsWhenItsBudgetIsSpent) {
  // 128 terms of 1200 expansions each pass the default budget of
  // expansions times terms: no position is read at all.
  // (The default counts; a sanitizer build under load could spend the
  // processor time first.)
  const Outcome chain = Run(WildcardChain(128), QueryWorkBudget(QueryWorkBudget::kDefaultExpansions,
                                                                QueryWorkBudget::kDefaultPositions,
                                                                std::chrono::minutes(10)));
  ASSERT_GE(chain.count, 0);
  EXPECT_TRUE(chain.budget.Exceeded());
  EXPECT_EQ(chain.budget.GetLimit(), QueryWorkBudget::Limit::kExpansions);
  EXPECT_EQ(chain.budget.GetTerm(), "a*");
  EXPECT_EQ(chain.budget.GetField(), kBody);
  EXPECT_LE(chain.budget.GetExpansions(), QueryWorkBudget::kDefaultExpansions + kAWords);
  EXPECT_EQ(chain.budget.GetPositions(), 0u);

  // Fewer terms but a small budget of positions: the search knows from the
  // location index that its words have more positions than that, and is
  // refused before it reads one, naming its term.
  const Outcome positions =
      Run(WildcardChain(8), QueryWorkBudget(QueryWorkBudget::kDefaultExpansions, 3000, std::chrono::minutes(10)));
  EXPECT_TRUE(positions.budget.Exceeded());
  EXPECT_EQ(positions.budget.GetLimit(), QueryWorkBudget::Limit::kPositions);
  EXPECT_EQ(positions.budget.GetTerm(), "a*");
  EXPECT_EQ(positions.budget.GetPositions(), 0u);
  EXPECT_GT(positions.budget.GetWanted(), 3000u);
  EXPECT_EQ(positions.budget.GetExpansions(), 8u * kAWords);
}

// Queries within the budget find what they would find without one; the
// budget counts their work.
// The default limits of expansions and positions; the processor time is not
// what this test is about, and a slow (sanitizer) build under load could
// pass the default second of it.
QueryWorkBudget CountsOnly() {
  return QueryWorkBudget(QueryWorkBudget::kDefaultExpansions, QueryWorkBudget::kDefaultPositions,
                         std::chrono::minutes(10));
}

TEST_F(QueryBudgetTest, QueriesWithinTheBudgetAreAnsweredInFull) {
  for (const char* query : {"a1* /w5 a2*", "a17 /w1 a24", "a0 /s1 a7", "a* /w3 a* /w3 a*", "b*"}) {
    SCOPED_TRACE(query);
    CVornParseSearch parser;
    std::unique_ptr<CVornSearch> tree = parser.Parse(query, kBody, 5);
    ASSERT_NE(tree, nullptr);
    CVornResultList unbounded(5);
    tree->GetResultList(unbounded, CVornSearch::kFresh);

    const Outcome bounded = Run(query, CountsOnly());
    EXPECT_FALSE(bounded.budget.Exceeded());
    EXPECT_EQ(bounded.count, unbounded.GetCount());
  }
  const Outcome counted = Run("a* /w3 a* /w3 a*", CountsOnly());
  EXPECT_EQ(counted.budget.GetExpansions(), 3u * kAWords);
  EXPECT_GE(counted.budget.GetPositions(), 3u * kDocuments * kAWords);
}

}  // namespace
}  // namespace vorn::search::test::query_budget
