// Queries end to end: a textbase built by the indexer plug-in from small
// plain-text documents, searched through the parser and the query tree, and
// documents shown with their hits marked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "search/query/query_boolean.h"
#include "search/query/query_distance.h"
#include "search/query/query_hits.h"
#include "search/query/query_positions.h"
#include "search/query/query_proximity.h"
#include "search/query_textbase_util.h"
#include "search/query/query_wildcard.h"
#include "search/query/query_word.h"
#include "support/handler/highlight_wrapper.h"
#include "support/handler/parse_file.h"

namespace vorn::search::test {
namespace {

using namespace vorn::query_test;

constexpr int kAll = 0, kTitle = 1, kBody = 2, kYear = 3, kDate = 4, kKeywords = 5, kSkip = 6;

struct Doc {
  const char* name;
  const char* title;
  const char* body;
  const char* year;
  const char* date;
  const char* keywords;
  const char* skip;
};

// Word positions (1 up): a: Alpha 1, report 2, The 3 quick 4 brown 5 fox 6
// jumps 7 over 8 the 9 lazy 10 dog 11 | The 12 fox 13 sleeps 14 in 15 the 16
// den 17. d: Delta 1, The 2 dog 3 chased 4 the 5 fox 6 | Then 7 the 8 fox 9
// ran 10 away 11 from 12 the 13 dog 14 || A 15 new 16 paragraph 17 about 18
// the 19 den 20.
const Doc kDocs[] = {
    {"a.txt", "Alpha report", "The quick brown fox jumps over the lazy dog.\n\nThe fox sleeps in the den.", "1999",
     "2024-12-05", "animals forest", ""},
    {"b.txt", "Beta notes", "A lazy dog and a brown cat. The cat sleeps.", "42", "5 Dec 2024", "animals", ""},
    {"c.txt", "Gamma", "Nothing about animals here. Colour and color are spelled differently. A tet is no test.",
     "42", "", "spelling", ""},
    {"d.txt", "Delta",
     "The dog chased the fox. Then the fox ran away from the dog.\n\nA new paragraph about the den.", "2005",
     "2030-01-02", "chase", ""},
    {"e.txt", "Epsilon fox", "Computers compute computations. A computer is a test of text.", "100", "",
     "computing", ""},
    {"f.txt", "Zeta", "fox\n\nbrown", "7", "", "", ""},
    {"g.txt", "Eta", "secret garden", "", "", "", "hidden secret"},
};

class QuerySearchTest : public TextbaseSuiteTest<3> {
 protected:
  static void SetUpTestSuite() {
    UseTestRegistry();
    s_dir = MakeTempFolder("query-search");
    ASSERT_FALSE(s_dir.empty());
    // Body is a proximity and wildcard field, Keywords a second wildcard
    // (table) field without positions of its own.
    const std::string cfg =
        PlainTextProject(s_dir, "QuerySearch")
            .Field(kAll, "All Fields", "EXPRESSIONS")
            .Field(kTitle, "Title", "EXPRESSIONS", {"<text><title>"}, "INDEX=0\n")
            .Field(kBody, "Body", "PROXIMITY,EXPRESSIONS,WILDCARD", {"<text><body>"}, "INDEX=0\n")
            .Field(kYear, "Year", "NUMFIELD,EXPRESSIONS", {"<text><year>"})
            .Field(kDate, "Date", "DATE,EXPRESSIONS", {"<text><date>"})
            .Field(kKeywords, "Keywords", "EXPRESSIONS,WILDCARD", {"<text><keywords>"}, "INDEX=0\n")
            .Field(kSkip, "Skip", "EXPRESSIONS,NOINDEX", {"<text><skip>"})
            .Title(kTitle, 60)
            .Write();
    for (const Doc& doc : kDocs) {
      std::string text = std::string("[title]\n") + doc.title + "\n\n[body]\n" + doc.body + "\n";
      if (*doc.year) text += std::string("\n[year]\n") + doc.year + "\n";
      if (*doc.date) text += std::string("\n[date]\n") + doc.date + "\n";
      if (*doc.keywords) text += std::string("\n[keywords]\n") + doc.keywords + "\n";
      if (*doc.skip) text += std::string("\n[skip]\n") + doc.skip + "\n";
      WriteFile(s_dir + "/docs/" + doc.name, text);
    }
    ASSERT_EQ(RunIndexer(cfg), 1) << ReadFile(s_dir + "/proj.log");
    s_db = OpenDatabase(cfg, 3).release();
  }
  void SetUp() override {
    TextbaseSuiteTest::SetUp();
    if (HasFatalFailure()) return;
    m_names = DocumentNames(*s_db);
    ASSERT_EQ(m_names.size(), std::size(kDocs));
  }

  std::unique_ptr<CVornSearch> Parse(const std::string& query, int field) {
    return m_parser.Parse(query, field, 3);
  }
  // The names of the documents a tree finds, sorted and joined by blanks.
  std::string Names(const CVornResultList& list) { return JoinedNames(list, m_names); }
  std::string Search(const std::string& query, int field) { return SearchNames(m_parser, query, field, 3, m_names); }
  uint32_t TextOf(const std::string& name) { return TextNamed(m_names, name); }

  CVornParseSearch m_parser;
  std::map<uint32_t, std::string> m_names;
};

struct QueryCase {
  int field;
  const char* query;
  const char* found;  // document names, or "error N"
};

TEST_F(QuerySearchTest, QueriesFindTheirDocuments) {
  const QueryCase cases[] = {
      // Words and the Boolean grammar.
      {kBody, "fox", "a d f"},
      {kBody, "FOX", "a d f"},
      {kBody, "fox.", "a d f"},
      {kBody, "'fox'", "a d f"},
      {kBody, "zebra", ""},
      {kBody, "fox dog", "a d"},
      {kBody, "fox AND dog", "a d"},
      {kBody, "fox zebra", ""},
      {kBody, "fox OR cat", "a b d f"},
      {kBody, "zebra OR fox", "a d f"},
      {kBody, "dog NOT fox", "b"},
      {kBody, "fox NOT dog OR cat", "f"},
      {kBody, "(fox NOT dog) OR cat", "b f"},
      {kBody, "fox OR dog NOT lazy", "a d f"},
      {kBody, "lazy (dog OR cat) NOT fox", "b"},
      // Phrases: an indexed expression is the leading words of a section.
      {kBody, "\"fox\"", "f"},
      {kBody, "\"The fox sleeps in the den.\"", "a"},
      {kBody, "\"fox sleeps\"", ""},
      // Proximity in words (one sentence), sentences and paragraphs.
      {kBody, "fox /w5 dog", "a d"},
      {kBody, "fox /w4 dog", "d"},
      {kBody, "fox /w3 dog", "d"},
      {kBody, "fox /w2 dog", ""},
      {kBody, "fox /w+5 dog", "a d"},
      {kBody, "fox /w+4 dog", ""},
      {kBody, "fox /w-3 dog", "d"},
      {kBody, "brown ^ fox", "a"},
      {kBody, "fox ^ brown", ""},
      {kBody, "quick ^ brown ^ fox", "a"},
      {kBody, "the ^ fox", "a d"},
      {kBody, "dog ^ the", ""},
      {kBody, "fox near sleeps", "a"},
      {kBody, "sleeps near fox", ""},
      {kBody, "|w5(fox dog lazy)", "a"},
      {kBody, "|w4(fox dog lazy)", ""},
      {kBody, "|w+5(fox lazy dog)", "a"},
      {kBody, "|w+5(dog lazy fox)", ""},
      {kBody, "fox /s0 den", "a"},
      {kBody, "fox /s1 den", "a d"},
      {kBody, "fox /p0 den", "a"},
      {kBody, "fox /p1 den", "a d"},
      {kBody, "fox /s+1 den", "a d"},
      {kBody, "den /s+1 fox", ""},
      {kBody, "den /s-1 fox", "a d"},
      {kBody, "fox /p+0 den", "a"},
      {kBody, "den /p+1 fox", ""},
      {kBody, "(the ^ fox) /w3 dog", "d"},
      // "then ... the" ends right before "dog" only with the farther "the".
      {kBody, "(then /w6 the) ^ dog", "d"},
      {kBody, "(then /w4 the) ^ dog", ""},
      {kBody, "fox /w5 dog /w5 lazy", "a"},
      // A hit pairs with itself unless the order is given.
      {kBody, "fox /w1 fox", "a d f"},
      {kBody, "fox /w+5 fox", ""},
      {kBody, "fox /s+1 fox", "a d"},
      {kBody, "zebra /w5 fox", ""},
      // Wildcards: the words of the field's table words.
      {kBody, "comp*", "e"},
      {kBody, "te?t", "c e"},
      {kBody, "colo!r", "c"},
      {kBody, "f?x", "a d f"},
      {kBody, "*x", "a d f"},
      {kBody, "*x*", "a d e f"},
      {kBody, "comp*_&N&", ""},
      {kBody, "comp*_&A&", "e"},
      {kBody, "f?x /w5 dog", "a d"},
      {kBody, "zz*", ""},
      // Leading wildcards visit every word of the lengths they can match.
      {kBody, "*", "a b c d e f g"},
      {kBody, "*s", "a b c e"},
      {kBody, "*ly", "c"},
      {kBody, "?*ations", "e"},
      {kBody, "*ox", "a d f"},
      {kBody, "*xyz", ""},
      {kBody, "*abcdefghijklmnopqrstuvwxyz", ""},
      {kKeywords, "*s", "a b"},
      {kKeywords, "anim*", "a b"},
      {kKeywords, "animals", "a b"},
      // Other fields.
      {kTitle, "alpha", "a"},
      {kTitle, "fox", "e"},
      {kAll, "fox", "a d e f"},
      {kAll, "secret", "g"},
      {kSkip, "secret", ""},
      {kAll, "fox /w5 dog", "a d"},
      // Numbers: ranges include both ends.
      {kYear, "42", "b c"},
      {kYear, "7", "f"},
      {kYear, "1-100", "b c e f"},
      {kYear, "+50", "b c f"},
      {kYear, "1000+", "a d"},
      {kYear, "42,1999", "a b c"},
      {kYear, "43-99", ""},
      {kYear, "100-1", ""},
      // Dates, in any form the indexer reads.
      {kDate, "2024-12-05", "a b"},
      {kDate, "December 5, 2024", "a b"},
      {kDate, "2030-01-02", "d"},
      {kDate, "2024-12-06", ""},
      // Errors that depend on the field.
      {kTitle, "comp*", "error 19"},
      {kYear, "abc", "error 11"},
      {kYear, "4294967295", "error 11"},
      {kBody, "fox /x3 dog", "error 8"},
      {kBody, "fox /w123456 dog", "error 9"},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " in field " + std::to_string(c.field));
    EXPECT_EQ(Search(c.query, c.field), c.found);
  }
}

TEST_F(QuerySearchTest, SavedTreesFindTheSameDocuments) {
  const QueryCase cases[] = {
      {kBody, "fox /w+5 dog OR comp* NOT lazy", ""},
      {kYear, "1-100,1999", ""},
      {kBody, "\"fox\" OR |w5(fox dog lazy) OR f?x ^ jumps", ""},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.query);
    auto tree = Parse(c.query, c.field);
    ASSERT_NE(tree, nullptr);
    CVornResultList first(3);
    tree->GetResultList(first, CVornSearch::kKeep);
    std::stringstream file;
    ASSERT_EQ(tree->Save(file), 1);
    auto loaded = CVornSearch::CreateFromFile(file, 3);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetDatabase(), 3);
    CVornResultList second(3);
    loaded->GetResultList(second, CVornSearch::kFresh);
    EXPECT_EQ(Names(second), Names(first));
    EXPECT_FALSE(first.IsEmpty());
    // The loaded tree saves to the same bytes.
    std::stringstream again;
    ASSERT_EQ(loaded->Save(again), 1);
    EXPECT_EQ(again.str(), file.str());
  }
}

// The output builder of the wildcard page as the server's would see it.
class RecordingBuilder : public COutputBuilder {
 public:
  void AddExpansions(int hasExpansions, CVornSearch* node) override {
    m_log << "add " << hasExpansions << " " << (node ? node->GetTerm() : "-") << " f" << int(m_field) << "; ";
  }
  void CountTerm(int count, const std::vector<std::string>& expansions, int field) override {
    m_log << "count " << count << " f" << field << ":";
    for (const std::string& word : expansions) m_log << " " << word;
    m_log << "; ";
  }
  std::stringstream m_log;
};

TEST_F(QuerySearchTest, WildcardTermsAreOfferedUntilChosen) {
  auto tree = Parse("comp* dog colo!r", kBody);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->PrepareTerms(), 1);
  RecordingBuilder builder;
  tree->ReportExpansions(&builder);
  EXPECT_EQ(builder.m_log.str(),
            "add 1 comp* f2; count 4 f2: computations compute computer computers; add 0 - f2; "
            "add 1 colo!r f2; count 2 f2: color colour; ");
  // The visitor chose on the page: every expansion of comp*, none of colo!r.
  tree = Parse("comp*_&A& dog colo!r_&N&", kBody);
  EXPECT_EQ(tree->PrepareTerms(), 0);
  RecordingBuilder chosen;
  tree->ReportExpansions(&chosen);
  EXPECT_EQ(chosen.m_log.str(), "add 0 - f2; add 0 - f2; add 0 - f2; ");
  CVornResultList list(3);
  tree->GetResultList(list, CVornSearch::kFresh);
  EXPECT_EQ(Names(list), "");
  tree = Parse("comp*_&A& OR colo!r_&N&", kBody);
  tree->PrepareTerms();
  tree->GetResultList(list, CVornSearch::kFresh);
  EXPECT_EQ(Names(list), "e");
}

// The table has no word of some lengths (10 among them): the expansions of
// every kind of pattern (literal start, leading wildcard, only '?') are the
// table's whole words, never a piece of a longer word.
TEST_F(QuerySearchTest, ExpansionsAreWholeWordsOfTheTable) {
  const auto words = [&](const std::string& pattern) {
    auto tree = Parse(pattern, kBody);
    auto* wildcard = dynamic_cast<CVornSearchWildcard*>(tree.get());
    EXPECT_NE(wildcard, nullptr) << pattern;
    if (wildcard == nullptr || !wildcard->Expand()) return std::vector<std::string>{};
    return wildcard->GetExpansionWords();
  };
  EXPECT_EQ(words("differen*"), (std::vector<std::string>{"differently"}));
  EXPECT_EQ(words("*erently"), (std::vector<std::string>{"differently"}));
  EXPECT_EQ(words("?????????"), (std::vector<std::string>{"computers", "paragraph"}));
  EXPECT_EQ(words("comput*"), (std::vector<std::string>{"computations", "compute", "computer", "computers"}));
}

TEST_F(QuerySearchTest, TheHostChoosesBetweenExpansions) {
  auto tree = Parse("comp*", kBody);
  m_host.m_choose = 0;
  CVornResultList list(3);
  tree->GetResultList(list, CVornSearch::kFresh);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(m_host.m_chooseCalls, 1);
  // One expansion needs no choice.
  tree = Parse("colou*", kBody);
  tree->GetResultList(list, CVornSearch::kFresh);
  EXPECT_EQ(Names(list), "c");
  EXPECT_EQ(m_host.m_chooseCalls, 1);
  // A host that chose a subset.
  m_host.m_choose = 1;
  auto* wildcard = dynamic_cast<CVornSearchWildcard*>(Parse("te?t", kBody).release());
  std::unique_ptr<CVornSearchWildcard> own(wildcard);
  ASSERT_EQ(wildcard->Choose(), 1);
  ASSERT_EQ(wildcard->GetExpansionWords(), (std::vector<std::string>{"test", "text"}));
  wildcard->Select(0, false);
  wildcard->GetResultList(list, CVornSearch::kFresh);
  EXPECT_EQ(Names(list), "e");
}

TEST_F(QuerySearchTest, OperandsOfTwoDatabasesFindNothing) {
  auto left = Parse("fox", kBody);
  CVornSearchWord other(7, kBody, "fox");
  CVornSearchOr both(*left, other);
  CVornResultList list(3);
  both.GetResultList(list, CVornSearch::kFresh);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(both.GetField(), kBody);
  CVornSearchWord title(3, kTitle, "fox");
  EXPECT_EQ(CVornSearchOr(*left, title).GetField(), CVornSearch::kNoField);
}

TEST_F(QuerySearchTest, ResultModes) {
  auto tree = Parse("fox OR cat", kBody);
  CVornResultList list(3);
  tree->GetResultList(list, 3);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_FALSE(tree->IsKept());
  EXPECT_EQ(tree->GetCount(CVornSearch::kKeep), 4);
  EXPECT_TRUE(tree->IsKept());
  tree->SetKept(0);
  EXPECT_FALSE(tree->IsKept());
  EXPECT_EQ(tree->GetCount(CVornSearch::kFresh), 4);
}

// ---------------------------------------------------------- highlighting

// The positions of the words that a query's hits consist of in one text,
// from the index: the positions of its words, and for a proximity node
// those of the terms' hits that take part in a combination passing the
// node's distance test (the chain rule of evaluation).
std::set<int> IndexHits(CVornSearch& node, uint32_t text, int16_t db);

std::set<int> ProximityHits(CVornSearchProximity& node, uint32_t text, int16_t db) {
  const CVornResultList docs = VornListOfTexts(db, {text});
  std::vector<CVornLocationList> terms(node.GetTermCount());
  for (std::size_t i = 0; i < terms.size(); ++i) {
    static_cast<CVornSearchProxPossible*>(node.GetTerm(i))->ReadHits(terms[i], 0, docs);
  }
  ProximityRule rule = node.GetRule();
  if (rule.unit == ProximityRule::kAdjacent) rule.distance = static_cast<uint16_t>(terms.size() - 1);
  if (rule.unit == ProximityRule::kWords) rule.distance = std::max<uint16_t>(rule.distance, terms.size() - 1);
  std::set<int> out;
  std::vector<const VornHit*> chain;
  std::function<void(std::size_t, VornHit)> walk = [&](std::size_t k, VornHit span) {
    if (k == terms.size()) {
      for (const VornHit* hit : chain) {
        for (int p = hit->wordStart; p <= hit->wordEnd; ++p) out.insert(p);
      }
      return;
    }
    for (const VornHit& hit : terms[k].GetHits()) {
      if (k > 0 && !VornSpansPass(span, hit, rule)) continue;
      chain.push_back(&hit);
      walk(k + 1, k == 0 ? hit : VornHit::Merge(span, hit));
      chain.pop_back();
    }
  };
  walk(0, VornHit{});
  return out;
}

std::set<int> IndexHits(CVornSearch& node, uint32_t text, int16_t db) {
  if (auto* boolean = dynamic_cast<CVornSearchBoolean*>(&node)) {
    std::set<int> out = IndexHits(*boolean->GetLeft(), text, db);
    if (node.GetKind() != CVornSearch::kNotNode) {
      const std::set<int> right = IndexHits(*boolean->GetRight(), text, db);
      out.insert(right.begin(), right.end());
    }
    return out;
  }
  if (auto* proximity = dynamic_cast<CVornSearchProximity*>(&node)) return ProximityHits(*proximity, text, db);
  std::set<int> out;
  if (auto* words = dynamic_cast<CVornSearchProxPossible*>(&node)) {
    CVornLocationList hits;
    words->ReadHits(hits, 0, VornListOfTexts(db, {text}));
    for (const VornHit& hit : hits.GetHits()) out.insert(hit.wordStart);
  }
  return out;
}

TEST_F(QuerySearchTest, ShownDocumentsMarkExactlyTheHits) {
  struct Shown {
    const char* doc;
    const char* query;
    std::set<int> marked;
  };
  const Shown cases[] = {
      {"a.txt", "fox", {6, 13}},
      {"a.txt", "fox /w5 dog", {6, 11}},
      {"a.txt", "brown ^ fox", {5, 6}},
      {"a.txt", "the ^ fox", {12, 13}},
      {"a.txt", "|w5(fox dog lazy)", {6, 10, 11}},
      {"a.txt", "fox /s0 den", {13, 17}},
      {"a.txt", "fox near sleeps", {13, 14}},
      {"a.txt", "fox NOT cat", {6, 13}},
      {"a.txt", "f?x dog", {6, 11, 13}},
      {"d.txt", "fox /w3 dog", {3, 6}},
      {"d.txt", "fox /w+5 dog", {9, 14}},
      {"d.txt", "fox /p1 den", {6, 9, 20}},
      {"d.txt", "fox /s1 den", {9, 20}},
      {"d.txt", "(the ^ fox) /w3 dog", {3, 5, 6}},
      // Wildcard and word terms inside proximity nodes (their records),
      // and inner nodes that keep to one sentence under an outer one that
      // spans sentences or paragraphs.
      {"a.txt", "f?x /w5 dog", {6, 11}},
      {"d.txt", "(fox /w2 the) /p1 den", {5, 6, 8, 9, 20}},
      {"d.txt", "(f*x /w+2 ran) /p1 den", {9, 10, 20}},
      {"d.txt", "(the ^ dog) /s0 away", {11, 13, 14}},
      {"f.txt", "\"fox\"", {2}},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(std::string(c.doc) + ": " + c.query);
    auto tree = Parse(c.query, kBody);
    ASSERT_NE(tree, nullptr);
    tree->PrepareTerms();
    CVornResultList found(3);
    tree->GetResultList(found, CVornSearch::kKeep);
    const uint32_t text = TextOf(c.doc);
    ASSERT_TRUE(found.Test(text));

    VornParseFile* parser = s_db->GetParser(s_db->GetDocumentFileType(text));
    ASSERT_NE(parser, nullptr);
    MarkRecorder recorder(*tree);
    VornHighlightWrapper request;
    request.SetSearch(&recorder);
    parser->SetHighlightWrapper(&request);
    std::string path;
    ASSERT_TRUE(s_db->GetDocumentFileName(text, path));
    ASSERT_EQ(parser->ParseFile(path), 1);
    parser->SetHighlightWrapper(nullptr);
    s_db->ReleaseParser(s_db->GetDocumentFileType(text), parser);

    EXPECT_EQ(recorder.Marked(), c.marked);
    if (c.query[0] != '"') {
      EXPECT_EQ(recorder.Marked(), IndexHits(*tree, text, 3));
    }
  }
}

}  // namespace
}  // namespace vorn::search::test
