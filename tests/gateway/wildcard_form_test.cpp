// The answered wildcard-expansion form: checkbox groups and the marking of
// wildcard words that no box resolved.
#include "gateway/wildcard_form.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using vorn::gallun::ParamMap;

TEST(SplitCheckboxValue, Table) {
  struct Case {
    const char* value;
    const char* field;
    const char* word;
    const char* expansion;
  } cases[] = {
      {"f000_comput*_computer", "f000", "comput*", "computer"},
      {"f002_a*__&A&", "f002", "a*", "_&A&"},          // the keep-word box
      {"f001_x?_with_blank_parts", "f001", "x?", "with_blank_parts"},
      {"f003_nounderscore", "f003", "old", "old"},        // only the field is taken
      {"g000_a_b", "old", "old", "old"},                  // not a box value
      {"f000", "old", "old", "old"},
      {"", "old", "old", "old"},
  };
  for (const Case& c : cases) {
    std::string field = "old", word = "old", expansion = "old";
    vorn::gallun::SplitCheckboxValue(c.value, field, word, expansion);
    EXPECT_EQ(field, c.field) << c.value;
    EXPECT_EQ(word, c.word) << c.value;
    EXPECT_EQ(expansion, c.expansion) << c.value;
  }
}

// Terms and words that hold "_" themselves (API names): the field the box
// belongs to tells where the wildcard word ends.
TEST(SplitCheckboxValue, UnderscoresInTermAndWord) {
  struct Case {
    const char* value;
    const char* fieldText;
    const char* word;
    const char* expansion;
  } cases[] = {
      {"f000_pg_dump*_pg_dumpall", "pg_dump*", "pg_dump*", "pg_dumpall"},
      {"f000_mod_rew*_mod_rewrite", "Mod_Rew* apache", "mod_rew*", "mod_rewrite"},
      {"f000_sqlite3_prepare*_sqlite3_prepare_v2", "x (sqlite3_prepare*)", "sqlite3_prepare*", "sqlite3_prepare_v2"},
      {"f000_comput*_compute_node", "comput*", "comput*", "compute_node"},       // only the word
      {"f000_a_b_*_a_b_c", "a_b_* and a_b", "a_b_*", "a_b_c"},                   // a shorter term stands too
      {"f000_pg_*__&A&", "pg_*_&A&", "pg_*", "_&A&"},                            // the keep-word box
      {"f000_pg_dump*_pg_dumpall", "other words", "pg", "dump*_pg_dumpall"},     // field lacks the term
      {"f000_pg_dump*_pg_dumpall", "", "pg", "dump*_pg_dumpall"},
      // A term in single quotes (it holds the query's syntax), with words
      // quoted as the query needs.
      {"f000_tcp/*_'tcp/ip'", "'tcp/*_&A&' x", "tcp/*", "'tcp/ip'"},
      {"f000_a_*_'a_b(c'", "x 'A_*_&A&'", "a_*", "'a_b(c'"},
      {"f000_a_*__&A&", "'a_*_&A&'", "a_*", "_&A&"},
  };
  for (const Case& c : cases) {
    std::string field, word, expansion;
    vorn::gallun::SplitCheckboxValue(c.value, field, word, expansion, c.fieldText);
    EXPECT_EQ(field, "f000") << c.value;
    EXPECT_EQ(word, c.word) << c.value << " in " << c.fieldText;
    EXPECT_EQ(expansion, c.expansion) << c.value << " in " << c.fieldText;
  }
}

TEST(BuildCheckboxGroups, WordsWithUnderscores) {
  ParamMap form = {{"chkno", "3"},
                   {"chk0", "f000_pg_dump*_pg_dump"},
                   {"chk1", "f000_pg_dump*_pg_dumpall"},
                   {"chk2", "f001_mod_*_mod_rewrite"},
                   {"f000", "pg_dump* backup"},
                   {"f001", "mod_*"}};
  ASSERT_TRUE(vorn::gallun::BuildCheckboxGroups(form));
  EXPECT_EQ(form, (ParamMap{{"chkno", "3"}, {"f000", "(pg_dump OR pg_dumpall) backup"}, {"f001", "(mod_rewrite)"}}));
}

TEST(BuildCheckboxGroups, Table) {
  struct Case {
    const char* name;
    ParamMap in;
    ParamMap out;
  } cases[] = {
      {"two words of one group",
       {{"chkno", "3"}, {"chk0", "f000_comput*_computer"}, {"chk1", "f000_comput*_computing"},
        {"f000", "Comput* science"}},
       {{"chkno", "3"}, {"f000", "(computer OR computing) science"}}},
      {"the keep-word box",
       {{"chkno", "2"}, {"chk0", "f000_comput*_computer"}, {"chk1", "f000_comput*__&A&"}, {"f000", "Comput*"}},
       {{"chkno", "2"}, {"f000", "(comput*_&A&)"}}},  // the word of the box, lower case
      {"groups of two fields; unticked and empty boxes skipped",
       {{"chkno", "5"}, {"chk0", "f000_a*_alpha"}, {"chk1", ""}, {"chk3", "f001_b?_be"}, {"chk4", "f001_b?_by"},
        {"f000", "a* x"}, {"f001", "B? y"}, {"chk7", "f000_a*_outside"}},
       {{"chkno", "5"}, {"chk1", ""}, {"f000", "(alpha) x"}, {"f001", "(be OR by) y"}, {"chk7", "f000_a*_outside"}}},
      {"no box ticked changes no field",
       {{"chkno", "0"}, {"f000", "Comput*"}, {"", "Stays"}},
       {{"chkno", "0"}, {"f000", "Comput*"}, {"", "Stays"}}},
      {"a word the field does not hold",
       {{"chkno", "1"}, {"chk0", "f000_zz*_zzz"}, {"f000", "Other Words"}},
       {{"chkno", "1"}, {"f000", "Other Words"}}},
      {"a group for a missing field",
       {{"chkno", "1"}, {"chk0", "f009_a*_ab"}, {"f000", "a*"}},
       {{"chkno", "1"}, {"f000", "a*"}}},
      {"the term as the expansion page sends it back, marker and all",
       {{"chkno", "2"}, {"chk0", "f000_comput*_computer"}, {"chk1", "f000_comput*_computing"},
        {"f000", "Comput*_&A& science tab*_&A&"}},
       {{"chkno", "2"}, {"f000", "(computer OR computing) science tab*_&a&"}}},
      {"a keep-word box on a marked term",
       {{"chkno", "1"}, {"chk0", "f000_comput*__&A&"}, {"f000", "comput*_&A&"}},
       {{"chkno", "1"}, {"f000", "(comput*_&A&)"}}},
      {"a term in single quotes: its quotes go with it, and its words come quoted as the query needs",
       {{"chkno", "2"}, {"chk0", "f000_tcp/*_'tcp/ip'"}, {"chk1", "f000_tcp/*_tcp-x"}, {"f000", "'TCP/*_&A&' stack"}},
       {{"chkno", "2"}, {"f000", "('tcp/ip' OR tcp-x) stack"}}},
      {"a kept term in single quotes stays quoted",
       {{"chkno", "1"}, {"chk0", "f000_tcp/*__&A&"}, {"f000", "'tcp/*_&A&'"}},
       {{"chkno", "1"}, {"f000", "('tcp/*_&A&')"}}},
      {"every occurrence is replaced",
       {{"chkno", "1"}, {"chk0", "f000_a*_ab"}, {"f000", "a* OR A*"}},
       {{"chkno", "1"}, {"f000", "(ab) or (ab)"}}},
  };
  for (Case& c : cases) {
    ASSERT_TRUE(vorn::gallun::BuildCheckboxGroups(c.in)) << c.name;
    EXPECT_EQ(c.in, c.out) << c.name;
  }
  ParamMap noCount = {{"chk0", "f000_a*_ab"}, {"f000", "a*"}};
  const ParamMap before = noCount;
  EXPECT_FALSE(vorn::gallun::BuildCheckboxGroups(noCount));
  EXPECT_EQ(noCount, before);
}

// Hostile forms: a box count of two billion and repeated groups whose
// replacement words hold the group's own word.
TEST(BuildCheckboxGroups, HostileForms) {
  ParamMap huge = {{"chkno", "2147483647"}, {"maxfieldno", "0"}, {"f000", "vac*"}, {"chk2147483646", "f000_vac*_vacuum"}};
  ASSERT_TRUE(vorn::gallun::BuildCheckboxGroups(huge));
  EXPECT_EQ(huge, (ParamMap{{"chkno", "2147483647"}, {"maxfieldno", "0"}, {"f000", "(vacuum)"}}));

  for (int boxes : {14, 16, 400}) {
    ParamMap form = {{"chkno", std::to_string(boxes)}, {"f000", "a"}};
    for (int i = 0; i < boxes; ++i)
      form["chk" + std::to_string(i)] = i % 2 == 0 ? "f000_a_a a a a a a a a a a" : "f000_zz_q";
    ASSERT_TRUE(vorn::gallun::BuildCheckboxGroups(form)) << boxes;
    EXPECT_EQ(form, (ParamMap{{"chkno", std::to_string(boxes)}, {"f000", "(a a a a a a a a a a)"}})) << boxes;
  }

  // A box of many "_" against a long field of many terms: the term is
  // found in one pass over the field, not once for each "_" (which took
  // time in proportion to the product of their sizes).
  std::string underscores = "f000_", terms;
  for (int i = 0; i < 30000; ++i) {
    underscores += "a_";
    terms += "a ";
  }
  std::string field, word, expansion;
  vorn::gallun::SplitCheckboxValue(underscores, field, word, expansion, terms);
  EXPECT_EQ(word, "a");
  EXPECT_EQ(expansion.size(), underscores.size() - 7);

  // A field of "(" (every place may start a term) against a box of the
  // same: the field is passed over once, not once for each place.
  const std::string parens(vorn::gallun::kMaxFormValue, '(');
  vorn::gallun::SplitCheckboxValue("f000_" + parens.substr(0, 9000) + "_" + parens.substr(0, 5000), field, word,
                                   expansion, parens);
  EXPECT_EQ(word, parens.substr(0, 9000));  // it stands at the field's end
  EXPECT_EQ(expansion, parens.substr(0, 5000));

  // Many occurrences times a long replacement: bounded, refused past the limit.
  const std::string many(vorn::gallun::kMaxPostBody / 2, 'a');
  ParamMap big = {{"chkno", "1"}, {"f000", many}, {"chk0", "f000_a_" + std::string(100, 'b')}};
  EXPECT_FALSE(vorn::gallun::BuildCheckboxGroups(big));
  EXPECT_EQ(big["f000"], many);

  // A word that stands many times in a field, each time replaced by a long
  // group: the query would grow with the square of the request. Twice the
  // request goes in, more is refused.
  for (const auto& [times, accepted] : std::vector<std::pair<int, bool>>{{2, true}, {40, false}}) {
    std::string words;
    for (int i = 0; i < times; ++i) words += "a ";
    ParamMap form = {{"chkno", "10"}, {"f000", words}};
    for (int i = 0; i < 10; ++i) form["chk" + std::to_string(i)] = "f000_a_" + std::string(30, 'b');
    EXPECT_EQ(vorn::gallun::BuildCheckboxGroups(form), accepted) << times;
    if (!accepted) {
      EXPECT_EQ(form["f000"], words) << times;
    }
  }

  // Box names that are not box numbers stay parameters of their own.
  ParamMap odd = {{"chkno", "5"}, {"f000", "a*"}, {"chk01", "f000_a*_ab"}, {"chk-1", "f000_a*_ac"},
                  {"chk", "f000_a*_ad"}, {"chk1x", "f000_a*_ae"}, {"chk99999999999", "f000_a*_af"}};
  ParamMap expected = odd;
  ASSERT_TRUE(vorn::gallun::BuildCheckboxGroups(odd));
  EXPECT_EQ(odd, expected);
}

TEST(MarkWords, Table) {
  struct Case {
    const char* in;
    const char* out;
    bool marked;
  } cases[] = {
      {"comput* science", "comput*_&n& science", true},
      {"a? b! c*", "a?_&n& b!_&n& c*_&n&", true},
      {"(comput*_&A&) x*", "(comput*_&A&) x*_&n&", true},
      {"y*_&a&", "y*_&a&", false},
      {"plain words", "plain words", false},
      {"", "", false},
      {" lead* two  blanks", "lead*_&n& two  blanks", true},  // leading blanks go, inner ones stay
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(vorn::gallun::MarkWords(text), c.marked) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(MarkWildcardWords, EveryParameterNotOnlyFields) {
  ParamMap params = {{"dbid", "a*"}, {"f000", "b?"}, {"f001", ""}, {"qtype", "6"}};
  vorn::gallun::MarkWildcardWords(params);
  EXPECT_EQ(params, (ParamMap{{"dbid", "a*_&n&"}, {"f000", "b?_&n&"}, {"f001", ""}, {"qtype", "6"}}));
}

}  // namespace
