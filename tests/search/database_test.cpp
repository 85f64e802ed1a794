// Opening a textbase: every refusal with its message, the limits of the
// word table, document handlers per document type, and the file layer.
#include <algorithm>
#include <filesystem>
#include <random>

#include "format/file_table.h"
#include "format/little_endian.h"
#include "search/readers/dict_reader.h"
#include "search/readers/header_reader.h"
#include "search/readers/position_readers.h"
#include "search/results/result_list.h"
#include "search/readers/sort_files.h"
#include "search_test_support.h"
#include "support/handler/parse_file.h"
#include "support/project/project_cfg.h"
#include "support/util/registry.h"

namespace vorn::search::test {
namespace {

using vorn::format::FileCode;
using vorn::format::RelativePathOf;
using vorn::format::TextbasePath;
using vorn::format::kRowAddress;
using vorn::format::kRowDict;
using vorn::format::kRowHeader;
using vorn::format::kRowLocation;
using vorn::format::kRowParag;
using vorn::format::kRowPreload;
using vorn::format::kRowSentence;
using vorn::format::kRowSort;
using vorn::format::kRowTables;
using vorn::format::kRowText;
using vorn::format::kRowTreeNos;
using vorn::format::kRowWordText;
using vorn::format::kRowWords;

namespace fs = std::filesystem;

// Field 0 is the general one, and the word pairs looked up under VORN_ALL_FIELDS rest on such a
// field. Fields 1 and 2 both carry kDictionary, which is why the tests below can open
// FileCode(kRowDict, 1) and FileCode(kRowDict, 2); dropping the flag would take those files away
// from them.
std::vector<TestField> Fields() {
  return {{0, "general", kGeneral | kIndexed | kProximity},
          {1, "title", kIndexed | kProximity | kWildcardField | kDictionary},
          {2, "body", kIndexed | kProximity | kDictionary}};
}

// Builds three texts whose content can be told apart: 3000 times 'a', 6000 times 'b' and 9000
// times 'c'. Each text holds all eight words, rotated by its index, so a word changes its field
// from text to text: "gamma" is third in the first text (field 1), second in the second (field 2)
// and first in the third (field 1).
std::vector<TestDocument> Documents() {
  std::vector<TestDocument> docs(3);
  const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
  for (size_t d = 0; d < docs.size(); ++d) {
    docs[d].title = "Title " + std::to_string(d + 1);
    docs[d].text = std::string(3000 * (d + 1), static_cast<char>('a' + d));
    // The keys run against the text numbers: texts 1, 2 and 3 get "c", "b" and "a", so an order by
    // sort key 1 differs from the order by number.
    docs[d].sortKeys = {{1, std::string(1, static_cast<char>('c' - d))}};
    for (size_t i = 0; i < 8; ++i) {
      docs[d].items.push_back(W(words[(i + d) % 8], i % 2 == 0 ? 1u : 2u));
      // The break after the fourth word splits each text into two sentences of four words.
      if (i == 3) docs[d].items.push_back(Sentence());
    }
  }
  return docs;
}

// Each test gets a freshly written textbase in a folder of its own, so damage done by one test
// cannot reach the next. m_folder is declared before m_project and is therefore destroyed after
// it; keep that order, since the project's files live in the folder.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { m_project = std::make_unique<TestProject>(m_folder.Path(), Fields(), Documents()); }
  std::string TbxPath(uint32_t code) const { return TextbasePath(m_project->Root(), code); }

  TempFolder m_folder;
  TestHost m_host;
  std::unique_ptr<TestProject> m_project;
};

TEST_F(DatabaseTest, RefusedTextbasesWithTheirMessages) {
  const std::string preload = TbxPath(FileCode(kRowPreload));
  const std::string tables = TbxPath(FileCode(kRowTables));
  const std::string goodPreload = ReadFileBytes(preload), goodTables = ReadFileBytes(tables);
  // Overwrites bytes in place and keeps the length, so a case changes one value without moving
  // what follows. The image is taken by value, which leaves goodPreload intact for the next case
  // and for the restore.
  const auto patch = [](std::string bytes, size_t at, const std::string& with) {
    bytes.replace(at, with.size(), with);
    return bytes;
  };
  // The message is only a fragment to be searched for in the log. The damage is a closure because
  // it must run just before its own open, not while the table is being built.
  struct Case {
    const char* message;
    std::function<void()> damage;
  };
  const std::string cfg = m_project->CfgPath();
  const std::string ini = m_folder.Path() + "/manual.ini";
  // Patched numbers are two bytes, low byte first: 0a 00 is 10, and 2c 01 is 44 + 256 = 300, as
  // the expected messages show. The explicit string lengths are needed because a plain literal
  // would end at its first NUL byte.
  const std::vector<Case> cases = {
      {"Can't read CFG file - database initialization failed", [&] { fs::rename(cfg, cfg + ".x"); }},
      {"Database must be indexed before loading.", [&] { CVornFileCFG::SetLoadable(cfg, 0); }},
      {"Can't get status of ini-file", [&] { fs::rename(ini, ini + ".x"); }},
      {"Can't open preload.ini", [&] { fs::remove(preload); }},
      {"is corrupted (or wrong version)", [&] { WriteFileBytes(preload, goodPreload.substr(0, 200)); }},
      {"HASH 10", [&] { WriteFileBytes(preload, patch(goodPreload, 20, std::string("\x0a\x00", 2))); }},
      {"MaxHash 300", [&] { WriteFileBytes(preload, patch(goodPreload, 22, std::string("\x2c\x01", 2))); }},
      {"TEXTLIST", [&] { WriteFileBytes(preload, patch(goodPreload, 280, std::string("\xff\xff\x00\x00", 4))); }},
      {"TEXTLIST", [&] { WriteFileBytes(preload, patch(goodPreload, 284, std::string("\x09\x00", 2))); }},
      {"TEXTHEAD", [&] { WriteFileBytes(preload, patch(goodPreload, 296, std::string("\x04\x00", 2))); }},
      {"Can't open Filename Table", [&] { fs::remove(tables); }},
      {"is corrupted (or wrong version)", [&] { WriteFileBytes(tables, std::string("\x62\x61", 2)); }},
      {"Can't read WWTable", [&] { WriteFileBytes(tables, goodTables.substr(0, 50)); }},
      {"Can't read NWTable", [&] { WriteFileBytes(tables, goodTables.substr(0, goodTables.size() - 4)); }},
  };
  for (const Case& c : cases) {
    // Only what this case logs (another test in the process may have
    // logged for the project before).
    const size_t loggedBefore = LoggedFor("manual").size();
    c.damage();
    // A refused open does not throw: the object is constructed all the same and reports the
    // refusal through IsFailed.
    auto db = std::make_unique<CVornDatabase>(cfg, 1);
    EXPECT_TRUE(db->IsFailed()) << c.message;
    const std::string all = LoggedFor("manual");
    // The min keeps substr from throwing std::out_of_range should the log be shorter now than
    // before the case.
    const std::string logged = all.substr(std::min(loggedBefore, all.size()));
    // If the log has not grown, the refusal itself is all that is checked for this case.
    if (!logged.empty()) {
      EXPECT_NE(logged.find(c.message), std::string::npos) << c.message;
    }
    // Put everything back.
    if (fs::exists(cfg + ".x")) fs::rename(cfg + ".x", cfg);
    if (fs::exists(ini + ".x")) fs::rename(ini + ".x", ini);
    // The configuration must be back under its own name before this call, which works on that
    // path. The flag and both files are reset after each case, whichever of them it touched.
    CVornFileCFG::SetLoadable(cfg, 1);
    WriteFileBytes(preload, goodPreload);
    WriteFileBytes(tables, goodTables);
    // Opening again proves that the restore was complete, so the next case fails through its own
    // damage and not through leftovers of this one.
    EXPECT_FALSE(CVornDatabase(cfg, 1).IsFailed()) << c.message;
  }
  // Not loaded: the configuration only.
  CVornDatabase light(cfg, 0);
  // Being not loaded is a state of its own, apart from failure, and the index name is already
  // available in it.
  EXPECT_FALSE(light.IsFailed());
  EXPECT_TRUE(light.IsNotLoaded());
  EXPECT_EQ(light.GetIndexName(), "manual");
}

// Random bytes changed (and some files cut short) in every file of the
// textbase. The format has no checksums, so a changed byte may well give a
// different answer; what the reader may never do is answer beyond what the
// textbase holds. Each round ends in one of the allowed outcomes: opening
// is refused with the reason logged, a read fails with a user error, or
// every answer stays within the textbase: hits only on its texts (the
// intact textbase has three), as many as the list counts, positions in
// ascending order, a text no longer than its file, dictionary entries no
// more than the dictionary counts.
TEST_F(DatabaseTest, RandomDamageToTheTextbaseGivesOnlyAllowedAnswers) {
  const std::vector<uint32_t> codes = {
      FileCode(kRowPreload),  FileCode(kRowTables),   FileCode(kRowWords),
      FileCode(kRowTreeNos),  FileCode(kRowWordText), FileCode(kRowHeader),
      FileCode(kRowText, 0),  FileCode(kRowAddress),  FileCode(kRowLocation),
      FileCode(kRowParag),    FileCode(kRowSentence), FileCode(kRowSort, 1),
      FileCode(kRowDict, 1),  FileCode(kRowDict, 2),
  };
  // The questions are taken from the intact project before any damage, so every round asks the
  // same ones.
  const auto pairs = m_project->IndexedPairs();
  // The fixed seed repeats the same damage on every run, so the round number in a failure message
  // is enough to find the case again.
  std::mt19937 random(99);
  int refused = 0, userErrors = 0, answered = 0;
  for (int round = 0; round < 300; ++round) {
    // The 300 rounds go through the 14 files in turn: 21 rounds for each and one more for the
    // first six.
    const uint32_t code = codes[static_cast<size_t>(round) % codes.size()];
    const std::string path = TbxPath(code);
    const std::string good = ReadFileBytes(path);
    ASSERT_FALSE(good.empty()) << path;
    std::string bad = good;
    // Between 1 and 16 writes. Two may hit the same place and a new byte may equal the old one, so
    // a round can leave the file unchanged; the checks below hold for that too.
    const int flips = 1 + static_cast<int>(random() % 16);
    for (int f = 0; f < flips; ++f) bad[random() % bad.size()] = static_cast<char>(random());
    // The remainder is always less than the size, so the file really gets shorter, possibly down
    // to nothing.
    if (round % 4 == 3) bad.resize(random() % bad.size());
    WriteFileBytes(path, bad);
    const std::string where = RelativePathOf(code) + " round " + std::to_string(round);
    {
      // The database lives in this inner block so that it is destroyed before the good bytes are
      // written back.
      auto db = OpenDatabase(m_project->CfgPath());
      if (db->IsFailed()) {
        ++refused;
        // The reason is logged (a repeat of the last line may be folded
        // into it, so the log's end is read, not its growth).
        const std::string logged = LoggedFor("manual");
        // The size is compared first because the unsigned subtraction would wrap for a log shorter
        // than 300 bytes.
        const std::string end = logged.substr(logged.size() > 300 ? logged.size() - 300 : 0);
        EXPECT_TRUE(end.find("corrupted") != std::string::npos || end.find("Can't") != std::string::npos ||
                    end.find("HASH") != std::string::npos || end.find("TEXTLIST") != std::string::npos ||
                    end.find("TEXTHEAD") != std::string::npos || end.find("Invalid") != std::string::npos)
            << where << ": refused without a reason; the log ends\n" << end;
      } else {
        // Result lists name their database by number, here 1, so it has to be registered before
        // the first list is made.
        m_host.Add(1, db.get());
        try {
          const uint32_t highest = db->GetHighestTextNumber();
          EXPECT_LE(highest, 3u) << where;
          // The readers are constructed inside the try, so a user error thrown while they open
          // their files counts as an allowed outcome too. An exception of another type is not
          // caught here and fails the test.
          CVornLocationReader locations(*db);
          CVornUnitReader units(*db, round % 2 == 0);
          for (const auto& [word, field] : pairs) {
            const uint32_t key = db->LookupWord(word, field);
            CVornResultList list(1, key);
            list.SetSortKey(1);
            // A list without a set counts as having no texts, so its GetCount must then be 0.
            const std::vector<uint32_t> texts = list.GetSet() != nullptr ? list.GetSet()->GetTexts() : std::vector<uint32_t>{};
            EXPECT_EQ(list.GetCount(), static_cast<int32_t>(texts.size())) << where << " " << word;
            for (uint32_t t : texts) EXPECT_TRUE(t >= 1 && t <= highest) << where << " " << word << ": hit on text " << t;
            // The first five places are enough of a sample. GetAt returns a signed number, so the
            // lower bound is tested before the cast, which would turn a negative value into a huge
            // one.
            for (int32_t i = 0; i < list.GetCount() && i < 5; ++i) {
              const int32_t t = list.GetAt(i);
              EXPECT_TRUE(t >= 1 && static_cast<uint32_t>(t) <= highest) << where << " " << word << ": text " << t;
            }
            // Positions are read only once Seek has found the key, and only for the pairs that
            // span all fields.
            if (field == VORN_ALL_FIELDS && locations.Seek(key)) {
              std::vector<uint16_t> positions;
              // The bound is the fixed 3 and not highest, so the reader is also asked for texts
              // that a damaged textbase no longer counts.
              for (uint32_t t = 1; t <= 3; ++t) {
                if (locations.ReadPositions(t, positions)) {
                  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << where << " " << word;
                }
              }
            }
          }
          // Measured while the damaged file is still in place, so the limit is that of the file
          // the reader sees.
          const int64_t textBytes = static_cast<int64_t>(fs::file_size(TbxPath(FileCode(kRowText, 0))));
          for (uint32_t t = 1; t <= 3; ++t) {
            std::string title;
            db->GetHeaderString(title, t);
            EXPECT_LE(static_cast<int64_t>(CVornTextFile(*db, t).GetText().size()), textBytes) << where;
            uint32_t unit = 0;
            uint8_t unitField = 0;
            // The answers are not checked: each call has only to return or to throw a user error.
            for (uint32_t p = 1; p < 10; ++p) units.GetUnit(t, p, unit, unitField);
          }
          for (unsigned field : {1u, 2u}) {
            CVornDictFile dict(field, *db);
            int n = 0;
            // The bound stops a walk that damage has turned into a loop. With a count of 8 such a
            // walk ends at n = 9, and the check below then fails; a negative count lets no step
            // through and n stays 0.
            for (int ok = dict.SeekEntry(0); ok && n <= dict.GetCount(); ok = dict.MoveNext()) ++n;
            EXPECT_LE(n, std::max(dict.GetCount(), 0)) << where << ": dictionary of field " << field;
            dict.SeekWord("gamma");
          }
          ++answered;
        } catch (const CVornUserException& e) {
          ++userErrors;
          EXPECT_FALSE(std::string(e.what()).empty()) << where;
        }
        // Reached after an answered round and after a user error alike. The entry must go before
        // db is destroyed, as the host was given a plain pointer.
        m_host.Remove(1);
      }
    }
    WriteFileBytes(path, good);
  }
  // Most damage leaves the textbase open, so the readers did meet it.
  EXPECT_GT(answered, 100) << refused << " refused, " << userErrors << " user errors";
}

TEST_F(DatabaseTest, OneHundredTwentyFourTableFields) {
  std::vector<TestField> fields = {{0, "general", kGeneral | kIndexed}};
  for (int f = 1; f <= 124; ++f) fields.push_back({f, "f" + std::to_string(f), kIndexed | kWildcardField});
  std::vector<TestDocument> docs(2);
  // Word i goes to field 1 + i % 124, so all 124 fields are used. "word7" is in field 8 of text 1
  // and, through the next line, in field 124 of text 2, so its result depends on the field asked
  // for.
  for (int i = 0; i < 400; ++i) docs[0].items.push_back(W("word" + std::to_string(i), 1 + i % 124));
  docs[1].items = {W("word7", 124), W("last", 3)};
  TempFolder folder;
  TestProject project(folder.Path(), fields, docs);
  auto db = OpenDatabase(project.CfgPath());
  ASSERT_FALSE(db->IsFailed());
  m_host.Add(1, db.get());
  EXPECT_EQ(db->GetTableFieldCount(), 124);
  EXPECT_EQ(db->GetTableFieldNumber(124), 124);
  for (const auto& [word, field] : project.IndexedPairs()) {
    const uint32_t key = db->LookupWord(word, field);
    // The mask clears bits 16 to 22, the part of the key that may differ with the field; the rest
    // must be the word's own code. Seven bits reach 127, enough for field 124.
    EXPECT_EQ(key & 0xFF80FFFFu, project.CodeOf(word)) << word;
    EXPECT_EQ(CVornResultList(1, key).GetSet()->GetTexts(), project.TextsOf(word, field)) << word << " " << field;
  }
  // A 61-byte word is in the table, a 62-byte one never is.
  std::vector<TestDocument> longDocs(1);
  longDocs[0].items = {W(std::string(61, 'q'), 1), W(std::string(62, 'r'), 1), W(std::string(21, 's'), 1)};
  TempFolder longFolder;
  TestProject longProject(longFolder.Path(), Fields(), longDocs);
  auto longDb = OpenDatabase(longProject.CfgPath());
  ASSERT_FALSE(longDb->IsFailed());
  EXPECT_NE(longDb->LookupWord(std::string(61, 'q'), 1), 0u);
  EXPECT_NE(longDb->LookupWord(std::string(21, 's'), 1), 0u);
  // The long word is part of the indexed document, so building the project must cope with it; the
  // lookup answers with key 0, which stands for not found.
  EXPECT_EQ(longDb->LookupWord(std::string(62, 'r'), 1), 0u);
}

TEST_F(DatabaseTest, TextsPastSixteenMegabytesAndDirectoryGaps) {
  // Text 2 is not stored: its directory entry stays 0 and is no wrap.
  std::vector<TestDocument> docs(3);
  // Two texts of 9 MB put the third past 2^24 bytes. An offset cut to 24 bits would come back near
  // 2 MB and fail the comparison with 16 MB below.
  docs[0].text = std::string(9u << 20, 'x');
  docs[1].text = std::string(9u << 20, 'y');
  docs[2].text = "small text past 16 MB";
  for (auto& d : docs) d.items = {W("common", 1)};
  TempFolder folder;
  TestProjectOptions options;
  // Numbers pair with docs by index: docs[1] becomes text 3 and docs[2] text 4, so number 2 is
  // left out.
  options.textNumbers = {1, 3, 4};
  TestProject project(folder.Path(), Fields(), docs, options);
  auto db = OpenDatabase(project.CfgPath());
  ASSERT_FALSE(db->IsFailed());
  CVornTextFile fourth(*db, 4);
  EXPECT_GT(fourth.GetOffset(), int64_t{16} << 20);
  EXPECT_EQ(fourth.TakeText(), docs[2].text);
  EXPECT_EQ(CVornTextFile(*db, 3).GetText(), docs[1].text);
  // Asking for a number that is not stored is no error: it gives offset 0 and an empty text.
  EXPECT_EQ(CVornTextFile(*db, 2).GetOffset(), 0);
  EXPECT_EQ(CVornTextFile(*db, 2).GetText(), "");
}

TEST_F(DatabaseTest, ScrambledTextsReadBackPlain) {
  TempFolder folder;
  TestProjectOptions options;
  options.scramble = true;
  const auto docs = Documents();
  TestProject project(folder.Path(), Fields(), docs, options);
  auto db = OpenDatabase(project.CfgPath());
  ASSERT_FALSE(db->IsFailed());
  EXPECT_EQ(db->IsEncrypted(), 1);
  const std::string raw = ReadFileBytes(TextbasePath(project.Root(), FileCode(kRowText, 0)));
  // Makes sure that there is enough stored data for the search below to mean something; in a
  // nearly empty file the plain text would be missing anyway.
  ASSERT_GT(raw.size(), 8192u + 3000u);
  EXPECT_EQ(raw.find(docs[0].text.substr(0, 100)), std::string::npos) << "stored scrambled";
  for (size_t d = 0; d < docs.size(); ++d) {
    EXPECT_EQ(CVornTextFile(*db, static_cast<uint32_t>(d + 1)).GetText(), docs[d].text);
  }
  // Only the TEXT files are restored: the other files read as stored.
  CVornFile header(*db, FileCode(kRowHeader));
  std::string start(4, '\0');
  // An ASSERT, because after a short read the comparison would run on the NUL bytes that fill the
  // buffer.
  ASSERT_EQ(header.ReadAt(0, start.data(), 4), 4);
  EXPECT_EQ(start, ReadFileBytes(TextbasePath(project.Root(), FileCode(kRowHeader))).substr(0, 4));
}

TEST_F(DatabaseTest, OpenFilesStayWithinTheHandleLimit) {
  auto db = OpenDatabase(m_project->CfgPath());
  ASSERT_FALSE(db->IsFailed());
  CVornFileCache& cache = *db->GetFileCache();
  EXPECT_EQ(cache.GetHandleLimit(), 10u);
  // Twelve files against a limit of ten handles, so one pass cannot keep them all open and the
  // cache has to close some.
  const std::vector<uint32_t> codes = {
      FileCode(kRowWords),    FileCode(kRowTreeNos),  FileCode(kRowWordText),
      FileCode(kRowHeader),   FileCode(kRowText, 0),  FileCode(kRowAddress),
      FileCode(kRowLocation), FileCode(kRowParag),    FileCode(kRowSentence),
      FileCode(kRowSort, 1),  FileCode(kRowDict, 1),  FileCode(kRowDict, 2),
  };
  std::vector<uint8_t> first;
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t code : codes) {
      CVornFile file(*db, code);
      std::vector<uint8_t> block;
      EXPECT_EQ(file.ReadBlocks(0, 1, block), 1u) << RelativePathOf(code);
      EXPECT_LE(cache.GetOpenCount(), 10u);
      // The first file's block is kept from pass 0 and compared in pass 1, after eleven other
      // files have been read, to show that giving up handles does not change what is read.
      if (code == codes[0] && pass == 0) first = block;
      if (code == codes[0] && pass == 1) {
        EXPECT_EQ(block, first);
      }
    }
  }
  // One read delivers at most 30 blocks; a read past the end none.
  CVornFile text(*db, FileCode(kRowText, 0));
  std::vector<uint8_t> blocks;
  // The three texts total 18000 bytes, well under 30 * 2048 = 61440, so here the end of the file
  // sets the count and not the limit per read.
  EXPECT_EQ(text.ReadBlocks(0, 40, blocks), static_cast<uint32_t>(text.GetSize() / 2048)) << "the file's blocks";
  cache.SetHandleLimit(2);
  CVornFile words(*db, FileCode(kRowWords));
  // The lowered limit is checked after another file has been read, not straight after the call
  // that sets it.
  EXPECT_EQ(words.ReadBlocks(0, 1, blocks), 1u);
  EXPECT_LE(cache.GetOpenCount(), 2u);
  // Block 1000 starts at byte 2048000, far behind the end of this file.
  EXPECT_EQ(text.ReadBlocks(1000, 5, blocks), 0u);
  // A file that does not exist reads as nothing.
  CVornFile missing(*db, FileCode(kRowSort, 9));
  EXPECT_EQ(missing.ReadBlocks(0, 1, blocks), 0u);
  // The size of a missing file is -1, so callers must not take it for a byte count.
  EXPECT_EQ(missing.GetSize(), -1);
}

TEST_F(DatabaseTest, ThirtyBlocksAtMost) {
  std::vector<TestDocument> docs(1);
  // 200000 bytes fill more than 97 blocks, so the file could serve all 40 asked for and only the
  // limit per read explains the 30.
  docs[0].text = std::string(200000, 'z');
  docs[0].items = {W("z", 1)};
  TempFolder folder;
  TestProject project(folder.Path(), Fields(), docs);
  auto db = OpenDatabase(project.CfgPath());
  ASSERT_FALSE(db->IsFailed());
  CVornFile text(*db, FileCode(kRowText, 0));
  std::vector<uint8_t> blocks;
  EXPECT_EQ(text.ReadBlocks(0, 40, blocks), 30u);
  EXPECT_EQ(blocks.size(), 30u * 2048);
  EXPECT_EQ(text.ReadBlocks(0, 0, blocks), 0u);
}

TEST_F(DatabaseTest, DocumentHandlersPerDocumentType) {
  // The library path has to be set before LoadTalkingHeads is called below.
  SetVornValue("Divezov Uzoro\\HTML", "Path", std::string(VORN_BIN_DIR) + "/libSorvel.so");
  // Two types of the HTML format and one of a format nobody registered.
  const std::string cfg = m_project->CfgPath();
  std::string text = ReadFileBytes(cfg);
  const size_t general = text.find("[General Definitions]");
  ASSERT_NE(general, std::string::npos);
  // Goes in right behind the section's heading line, so the entry belongs to that section whatever
  // follows. Its number must match the [FileType] sections added next.
  text.insert(text.find('\n', general) + 1, "File Types=3\n");
  text += "\n[FileType1]\nName=Pages\nFTD=pages.ftd\nFormat=HTML\n"
          "\n[FileType2]\nName=More pages\nFTD=pages.ftd\nFormat=HTML\n"
          "\n[FileType3]\nName=Odd\nFTD=odd.ftd\nFormat=NoSuchFormat\n";
  WriteFileBytes(cfg, text);
  auto db = OpenDatabase(cfg);
  ASSERT_FALSE(db->IsFailed());
  db->LoadTalkingHeads();
  EXPECT_EQ(db->GetFileTypeCount(), 3);
  // The skip stands after the type count, which needs no library: the type with the unknown format
  // is counted as well.
  if (!fs::exists(std::string(VORN_BIN_DIR) + "/libSorvel.so")) GTEST_SKIP() << "the HTML handler is not built";
  VornParseFile* first = db->GetParser(0);
  VornParseFile* second = db->GetParser(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first->GetOutput(), nullptr);
  // Indexes start at 0, so 2 is [FileType3] with its unknown format. That and the indexes out of
  // range, 7 and -1, all give null and no exception.
  EXPECT_EQ(db->GetParser(2), nullptr);
  EXPECT_EQ(db->GetParser(7), nullptr);
  EXPECT_EQ(db->GetParser(-1), nullptr);
  // Each parser is handed back under the index it was got from, and both before the database goes
  // away.
  db->ReleaseParser(0, first);
  db->ReleaseParser(1, second);
  db.reset();  // releases the handlers and frees the library once
}

}  // namespace
}  // namespace vorn::search::test
