// DoIndexing end to end: the plug-in builds a textbase from a folder of
// plain-text documents through the plain-text handler plug-in, installs it,
// and leaves the previous textbase as it was when a run is stopped or its
// input cannot be read.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "common/word_tree_fill.h"
#include "format/file_table.h"
#include "format/word_codes.h"
#include "index/indexing_run.h"
#include "index/textbase/text_list.h"
#include "index/textbase/textbase_files.h"
#include "indexer_test_util.h"
#include "support/text/date_text.h"
#include "support/runtime/db_access.h"
#include "support/text/language_pack.h"
#include "support/project/project_cfg.h"
#include "support/util/signature.h"

namespace {

using indexer_test::IndexerProject;
using indexer_test::ProjectOptions;
using indexer_test::ReadFile;
using indexer_test::Snapshot;
using indexer_test::TakeSnapshot;
using indexer_test::U16;
using indexer_test::U32;
using vorn::format::FileCode;
using Texts = std::vector<uint32_t>;

constexpr unsigned kTableFields = 1;  // Body

std::string Indexed(std::string word) {
  VornLangPack::GetDefault()->ToIndex(word);
  return word;
}

// The texts of one key of a text-list file (WORDTEXT or NUMB%04d).
Texts TextsOf(const std::string& root, uint32_t file_code, uint32_t key) {
  vorn::textbase::TextbaseFiles files;
  files.SetRoot(root);
  vorn::textbase::TextListScanner scanner(files, file_code);
  Texts texts;
  if (!scanner.Open()) return texts;
  vorn::textbase::TextListRecord record;
  while (scanner.Next(record)) {
    if (record.key != key) continue;
    Texts part;
    vorn::textbase::DecodeTextListRecord(record, part);
    texts.insert(texts.end(), part.begin(), part.end());
  }
  return texts;
}

Texts WordTexts(const std::string& root, const std::string& word, unsigned field) {
  const uint32_t code = indexer_test::FindWordCode(root, Indexed(word), kTableFields);
  if (code == 0) return {};
  return TextsOf(root, FileCode(vorn::format::kRowWordText), vorn::textbase::WithField(code, field));
}

bool Loadable(const std::string& cfg_path) {
  CVornFileCFG cfg;
  return cfg.Load(cfg_path) && cfg.IsLoadable();
}

class IndexerRunTest : public IndexerProject {};

TEST_F(IndexerRunTest, BuildsACompleteTextbaseThroughTheHandlerPlugin) {
  WriteStandardDocs();
  const std::time_t before = std::time(nullptr);
  uint32_t last_update = 0;
  ASSERT_EQ(RunPlugin(&last_update), 1) << SharedLog() << ProjectLog();
  EXPECT_GE(last_update, static_cast<uint32_t>(before));
  EXPECT_LE(last_update, static_cast<uint32_t>(std::time(nullptr)));
  EXPECT_TRUE(Loadable(Cfg()));

  const std::string root = IndexFolder();
  // Three texts, in the order of the folder scan.
  const std::string textno = ReadFile(IndexFile("PRELOAD/TEXTNO.TBX"));
  EXPECT_EQ(U32(textno, 0), 3u);
  EXPECT_EQ(U32(textno, 4), 3u);
  const std::string dict = ReadFile(IndexFile("TEXT/DICT.TBX"));
  ASSERT_EQ(dict.size(), 3u * 263);
  EXPECT_EQ(dict.substr(3, Path("docs/a.txt").size()), Path("docs/a.txt"));
  EXPECT_EQ(dict.substr(2 * 263 + 3, Path("docs/c.txt").size()), Path("docs/c.txt"));

  // Words per field, through the word table as the search library finds
  // them; every searchable field also routes to the general field 0.
  EXPECT_EQ(WordTexts(root, "fox", 2), Texts({1}));
  EXPECT_EQ(WordTexts(root, "brown", 2), Texts({1, 2}));
  EXPECT_EQ(WordTexts(root, "brown", 0), Texts({1, 2}));
  EXPECT_EQ(WordTexts(root, "brown", 126), Texts({1, 2}));
  EXPECT_EQ(WordTexts(root, "beta", 1), Texts({2}));
  EXPECT_EQ(WordTexts(root, "animals", 2), Texts({3}));
  EXPECT_EQ(WordTexts(root, "smith", 5), Texts({1}));
  EXPECT_TRUE(WordTexts(root, "elephant", 2).empty());

  // Numeric and date values: one list per value, keyed by value + 1.
  const uint32_t year_lists = FileCode(vorn::format::kRowNumb, 3);
  EXPECT_EQ(TextsOf(root, year_lists, 43), Texts({2, 3}));
  EXPECT_EQ(TextsOf(root, year_lists, 2000), Texts({1}));
  const uint32_t december5 = *VornDateCode(VornDate{5, 12, 2024});
  EXPECT_EQ(TextsOf(root, FileCode(vorn::format::kRowNumb, 4), december5 + 1), Texts({1, 2}));

  // Sort orders: Year 42, 42 before 1999; Author Adams, Jones, Smith.
  const std::string year_order = ReadFile(IndexFile("INDEX/SORT0003.TBX"));
  ASSERT_EQ(year_order.size(), 4096u);
  EXPECT_EQ(U32(year_order, 0), 2u);
  EXPECT_EQ(U32(year_order, 4), 1u);
  EXPECT_EQ(U32(year_order, 8), 1u);
  const std::string author_order = ReadFile(IndexFile("INDEX/SORT0005.TBX"));
  EXPECT_EQ(U32(author_order, 0), 3u);
  EXPECT_EQ(U32(author_order, 4), 2u);
  EXPECT_EQ(U32(author_order, 8), 1u);

  // Title lines and stored texts.
  const std::string header = ReadFile(IndexFile("TEXT/HEADER.TBX"));
  EXPECT_NE(header.find("Alpha report"), std::string::npos);
  const std::string text0 = ReadFile(IndexFile("TEXT/TEXT0000.TBX"));
  const uint32_t first = U16(text0, 2) * 256u;
  EXPECT_EQ(text0.compare(first, 15, "[title]\nAlpha r"), 0);
  EXPECT_EQ(ReadFile(IndexFile("PRELOAD/PRELOAD.TBX"))[13], 0);

  // The other files of a complete textbase, and nothing of the build.
  for (const char* rel : {"INDEX/WORDTEXT.TBX", "INDEX/ADDRESS.TBX", "INDEX/LOCATION.TBX", "INDEX/PARAG.TBX",
                          "INDEX/SENTENCE.TBX", "INDEX/PARGHEAD.TBX", "INDEX/SNTCHEAD.TBX", "WORDS/DICT0005.TBX"}) {
    EXPECT_TRUE(std::filesystem::exists(IndexFile(rel))) << rel;
  }
  EXPECT_FALSE(std::filesystem::exists(IndexFile("WORDS/WORDTREE.TBX")));
  EXPECT_FALSE(std::filesystem::exists(IndexFile(".vorn-build")));
  for (const auto& entry : std::filesystem::directory_iterator(IndexFolder())) {
    EXPECT_NE(entry.path().extension(), ".WRK") << entry.path();
  }
  EXPECT_TRUE(std::filesystem::is_empty(Path("tmp")));

  const std::string log = ProjectLog();
  EXPECT_NE(log.find("version 1.3a1"), std::string::npos);
  EXPECT_NE(log.find("Pass 1: Scanning input texts."), std::string::npos);
  EXPECT_NE(log.find("Pass 7: Creating alternate sorting orders."), std::string::npos);
  EXPECT_EQ(log.find("Pass 8"), std::string::npos);  // not encrypted
  EXPECT_NE(log.find("    1: File " + Path("docs/a.txt")), std::string::npos);
  EXPECT_NE(log.find("Texts in textbase:          3"), std::string::npos);
  EXPECT_NE(log.find("Textbase indexing completed."), std::string::npos);
  const std::string shared = SharedLog();
  EXPECT_NE(shared.find("Indexing started."), std::string::npos);
  EXPECT_NE(shared.find("Indexing finished successfully."), std::string::npos);
  EXPECT_NE(ReadFile(Path("proj.fin")).find(Path("docs/b.txt") + ","), std::string::npos);
}

TEST_F(IndexerRunTest, AFileReachedThroughLinksIsIndexedOnce) {
  WriteStandardDocs();
  namespace fs = std::filesystem;
  fs::create_symlink(Path("docs/a.txt"), Path("docs/a-link.txt"));      // absolute link
  fs::create_symlink("b.txt", Path("docs/z-relative.txt"));             // relative link
  fs::create_hard_link(Path("docs/c.txt"), Path("docs/0-hard.txt"));    // met before c.txt
  fs::create_directories(Path("docs/sub"));
  fs::create_symlink(Path("docs/b.txt"), Path("docs/sub/b-again.txt"));
  ASSERT_EQ(RunPlugin(), 1) << SharedLog() << ProjectLog();

  const std::string textno = ReadFile(IndexFile("PRELOAD/TEXTNO.TBX"));
  EXPECT_EQ(U32(textno, 0), 3u) << ProjectLog();
  EXPECT_EQ(WordTexts(IndexFolder(), "brown", 2), Texts({2, 3}));  // a and b, after 0-hard
  // The first name in walk order wins: the hard link sorts before c.txt.
  const std::string dict = ReadFile(IndexFile("TEXT/DICT.TBX"));
  EXPECT_NE(dict.find(Path("docs/0-hard.txt")), std::string::npos);
  EXPECT_EQ(dict.find(Path("docs/c.txt")), std::string::npos);
  EXPECT_NE(ProjectLog().find("indexed already under another name"), std::string::npos);
}

TEST_F(IndexerRunTest, IndexingTheSameInputTwiceGivesIdenticalTextbases) {
  WriteStandardDocs();
  ASSERT_EQ(RunPlugin(), 1) << SharedLog();
  const Snapshot first = TakeSnapshot(IndexFolder());
  ASSERT_GT(first.size(), 15u);
  ASSERT_EQ(RunPlugin(), 1) << SharedLog();
  EXPECT_EQ(TakeSnapshot(IndexFolder()), first);
}

TEST_F(IndexerRunTest, AnEncryptedProjectScramblesItsStoredTexts) {
  WriteStandardDocs();
  ASSERT_EQ(RunPlugin(), 1);
  const std::string plain = ReadFile(IndexFile("TEXT/TEXT0000.TBX"));
  ProjectOptions options;
  options.encrypted = true;
  WriteProject(options);
  ASSERT_EQ(RunPlugin(), 1) << SharedLog();
  EXPECT_NE(ProjectLog().find("Pass 8: Encrypting database."), std::string::npos);
  EXPECT_EQ(ReadFile(IndexFile("PRELOAD/PRELOAD.TBX"))[13], 1);
  std::string scrambled = ReadFile(IndexFile("TEXT/TEXT0000.TBX"));
  ASSERT_EQ(scrambled.size(), plain.size());
  EXPECT_NE(scrambled, plain);
  for (size_t offset = 0; offset < scrambled.size(); offset += 16384) {
    std::string piece = scrambled.substr(offset, 16384);
    const size_t length = piece.size();
    piece.resize(16384, '\0');
    OldEncrypt(piece.data(), 0, static_cast<uint16_t>(offset / 2048), 8, m_name.c_str());
    scrambled.replace(offset, length, piece, 0, length);
  }
  EXPECT_EQ(scrambled, plain);
}

TEST_F(IndexerRunTest, AStoppedRunLeavesThePreviousTextbaseAsItWas) {
  WriteStandardDocs();
  ASSERT_EQ(RunPlugin(), 1);
  const Snapshot before = TakeSnapshot(IndexFolder());
  WriteDoc("d.txt", "Delta", "Changed input that must not reach the textbase.");

  // The server's stop request: the project's named stop event.
  vorn::platform::EventHandle stop = GetStopIndexingEvent(Cfg(), 1);
  stop->Set();
  EXPECT_EQ(RunPlugin(), 0);
  EXPECT_EQ(TakeSnapshot(IndexFolder()), before);
  EXPECT_TRUE(Loadable(Cfg()));
  EXPECT_NE(ProjectLog().find("Indexing cancelled by user"), std::string::npos);
  EXPECT_EQ(ReadFile(Path("proj.acc")).find("[Index"), std::string::npos);  // access released
  EXPECT_FALSE(std::filesystem::exists(IndexFile(".vorn-build")));

  // Busy mark cleared and access free: the next run goes through.
  stop->Reset();
  EXPECT_EQ(RunPlugin(), 1) << SharedLog();
  EXPECT_NE(TakeSnapshot(IndexFolder()), before);
}

TEST_F(IndexerRunTest, ARunWhoseInputCannotBeReadLeavesThePreviousTextbase) {
  WriteStandardDocs();
  ASSERT_EQ(RunPlugin(), 1);
  const Snapshot before = TakeSnapshot(IndexFolder());

  // The index request is gone: no document type, no input.
  ProjectOptions no_request;
  no_request.writeIdx = false;
  WriteProject(no_request);
  ASSERT_TRUE(CVornFileCFG::SetLoadable(Cfg(), 1));  // rewritten: loadable again, as after the first run
  EXPECT_EQ(RunPlugin(), 0);
  EXPECT_EQ(TakeSnapshot(IndexFolder()), before);
  EXPECT_TRUE(Loadable(Cfg()));
  std::string log = ProjectLog();
  EXPECT_NE(log.find("Cannot open IDX file '" + Path("proj.idx") + "'"), std::string::npos);
  EXPECT_NE(log.find("No input files."), std::string::npos);
  EXPECT_NE(log.find("Indexing halted."), std::string::npos);
  EXPECT_NE(SharedLog().find("Indexing failed (error code 17): "), std::string::npos) << SharedLog();

  // The request names a file that does not exist: parsed nothing, no words.
  WriteProject();
  ASSERT_TRUE(CVornFileCFG::SetLoadable(Cfg(), 1));
  Project().Documents("Text", "", {"F," + Path("docs/missing.txt")}).WriteIndexRequest();
  EXPECT_EQ(RunPlugin(), 0);
  EXPECT_EQ(TakeSnapshot(IndexFolder()), before);
  log = ProjectLog();
  EXPECT_NE(log.find("Error parsing file: " + Path("docs/missing.txt")), std::string::npos);
  EXPECT_NE(log.find("No words in textbase."), std::string::npos);
  EXPECT_TRUE(Loadable(Cfg()));
}

// A full word-tree bucket costs the words it cannot take, never the update:
// the textbase is installed, and the project log says once what was left
// out, as a warning that also reaches the shared log naming the project.
TEST_F(IndexerRunTest, AFullWordTreeBucketLeavesOutWordsAndTheUpdateSucceeds) {
  WriteStandardDocs();
  WriteDoc("full.txt", "One bucket", vorn_test::Joined(vorn_test::OneBucketWords(6000)));
  ASSERT_EQ(RunPlugin(), 1) << ProjectLog();
  EXPECT_TRUE(Loadable(Cfg()));
  const std::string log = ProjectLog();
  const size_t summary = log.find("Overflow: addword_newword bucket is full.");
  ASSERT_NE(summary, std::string::npos) << log;
  EXPECT_EQ(log.find("Overflow", summary + 1), std::string::npos) << "said once";
  EXPECT_NE(log.find("section expressions were left out"), std::string::npos) << log;
  const std::string shared = SharedLog();
  EXPECT_NE(shared.find("Indexing finished successfully."), std::string::npos) << shared;
  EXPECT_NE(shared.find("Warning: The word store of this textbase is full: "), std::string::npos)
      << shared;
}

// Pieces of words beside a full store give way to words: a bucket filled
// first by thousands of pieces ("c17(zqaa..." cuts the piece "zqaa...", on
// two pages each; the whole words spread over the buckets) still takes
// every word met later on one page, and the log counts the pieces left out
// apart and says no word was lost.
TEST_F(IndexerRunTest, PiecesOfWordsGiveWayToWordsWhenTheStoreIsFull) {
  WriteStandardDocs();
  const std::vector<std::string> values = vorn_test::OneBucketWords(6000);
  const std::vector<std::string> pieces(values.begin(), values.begin() + 4000);
  const std::vector<std::string> words(values.begin() + 4000, values.end());
  std::string code;
  for (std::size_t i = 0; i < pieces.size(); ++i) code += "c" + std::to_string(i) + "(" + pieces[i] + " ";
  WriteDoc("code1.txt", "Code one", code);
  WriteDoc("code2.txt", "Code two", code);
  WriteDoc("words.txt", "Words", vorn_test::Joined(words));
  ASSERT_EQ(RunPlugin(), 1) << ProjectLog();
  EXPECT_TRUE(Loadable(Cfg()));
  const std::string log = ProjectLog();
  EXPECT_NE(log.find("The word store of this textbase is full: 0 words and"), std::string::npos) << log;
  EXPECT_NE(log.find("pieces of words and words joined across tags gave way first"), std::string::npos) << log;
  EXPECT_NE(log.find("No word a search can name was lost."), std::string::npos) << log;
  EXPECT_EQ(log.find("split the documents"), std::string::npos) << log;
}

TEST_F(IndexerRunTest, DocumentTypesWithoutAHandlerAreSkipped) {
  WriteStandardDocs();
  std::string cfg = ReadFile(Cfg());
  cfg.replace(cfg.find("Format=PlainText"), 16, "Format=NoSuchFormat");
  indexer_test::WriteFile(Cfg(), cfg);
  EXPECT_EQ(RunPlugin(), 0);
  const std::string log = ProjectLog();
  EXPECT_NE(log.find("Error finding talking head of type NoSuchFormat"), std::string::npos);
  EXPECT_NE(log.find("Skipping files of type 'Text'..."), std::string::npos);
  EXPECT_NE(log.find("No input files."), std::string::npos);
  EXPECT_NE(SharedLog().find("Indexing failed (error code 17): "), std::string::npos) << SharedLog();
}

TEST_F(IndexerRunTest, FolderSettingsAreCheckedBeforeAnything) {
  WriteStandardDocs();
  ProjectOptions no_index;
  no_index.indexFolder = "";
  WriteProject(no_index);
  EXPECT_EQ(RunPlugin(), 0);
  EXPECT_NE(SharedLog().find("The destination directory must be specified."), std::string::npos);

  // A file where the index folder should be.
  ProjectOptions file_as_index;
  file_as_index.indexFolder = "docs/a.txt";
  WriteProject(file_as_index);
  EXPECT_EQ(RunPlugin(), 0);
  EXPECT_NE(SharedLog().find("Cannot create directory '" + Path("docs/a.txt") + "': "), std::string::npos);
  EXPECT_EQ(ReadFile(Path("proj.acc")), "");  // no access was asked for

  // No configuration: the message goes to the program's own log.
  std::filesystem::remove(Cfg());
  EXPECT_EQ(RunPlugin(), 0);
  const std::string own_log = ReadFile(indexer_test::SharedLogFolder() + "/index_tests.txt");
  EXPECT_NE(own_log.find("Cannot load project configuration file '" + Cfg() + "'."), std::string::npos);
}

}  // namespace
