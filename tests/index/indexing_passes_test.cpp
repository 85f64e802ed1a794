// Pieces of the passes on their own: the values the input scan's sink
// refuses, the sort-order ranks, which words reach a dictionary, and the
// driver's small formats.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/file_table.h"
#include "index/finishing_passes.h"
#include "index/indexing_session.h"
#include "index/indexing_sink.h"
#include "index/input_scan.h"
#include "index/pass_context.h"
#include "index/pass_driver.h"
#include "index/sorting_passes.h"
#include "index/textbase/word_list.h"
#include "index/textbase/work_files.h"
#include "indexer_test_util.h"
#include "support/text/date_text.h"
#include "support/project/field_defs.h"
#include "support/text/language_pack.h"
#include "support/project/project_cfg.h"

namespace {

using indexer_test::ReadFile;
using indexer_test::U32;
using vorn::format::FileCode;
using vorn::index::IndexingObserver;
using vorn::index::IndexingSession;

// Keeps each message with its level so that a test can look for it after the call. It can also
// throw, which lets a test see what the code that reports a message does when its observer fails.
class Messages : public IndexingObserver {
 public:
  void OnMessage(int level, std::string_view text) override {
    // The text is copied because the view need not outlive the call. It is recorded before the
    // throw, so a message that fails is still seen.
    seen.emplace_back(level, std::string(text));
    if (throwOnMessage) throw std::runtime_error("observer failed");
  }
  bool throwOnMessage = false;
  bool Saw(const std::string& part) const {
    for (const auto& m : seen) {
      if (m.second.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::pair<int, std::string>> seen;
};

// Sets up what a pass needs without a whole run: a session, a configuration, four fields with
// different rules, and a root and a temporary folder. Tests write a stream with a sink or writer,
// finish it, then read it back or run the next pass on it. The member order matters: the observer
// is declared before the session and so outlives it, and the context, made from the session,
// configuration and fields, is destroyed first.
class PassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = indexer_test::MakeTempFolder("passes");
    ASSERT_FALSE(m_dir.empty());
    std::filesystem::create_directories(m_dir + "/root");
    std::filesystem::create_directories(m_dir + "/tmp");
    m_session.SetObserver(&m_messages);
    // The fields must be in m_ini before PrepareFieldTables runs below, because that call builds
    // the context's tables from them. A field added later would be missing there.
    AddField(0, "All Fields", FIELDRULE_EXPRESSIONS);
    AddField(1, "Name", FIELDRULE_EXPRESSIONS | FIELDRULE_DICTIONARY | FIELDRULE_ALTSORT);
    AddField(2, "Count", FIELDRULE_EXPRESSIONS | FIELDRULE_NUMFIELD);
    AddField(3, "When", FIELDRULE_EXPRESSIONS | FIELDRULE_DATE);
    m_context = std::make_unique<vorn::index::PassContext>(m_session, m_cfg, m_ini);
    m_context->files.SetRoot(m_dir + "/root");
    m_context->files.SetTempFolder(m_dir + "/tmp");
    vorn::index::PrepareFieldTables(*m_context);
  }
  void TearDown() override {
    // The context goes first so that nothing it holds still uses the folder when the folder is
    // removed.
    m_context.reset();
    std::filesystem::remove_all(m_dir);
  }
  void AddField(int number, const std::string& name, uint32_t rules) {
    m_ini.AddField(new CVornField(name, name, rules, number));
  }
  // Reads the numeric stream to its end, in stored order. A stream that cannot be opened gives an
  // empty list, so callers check the count before they index into it. The sink must have finished
  // before this is called.
  std::vector<vorn::textbase::NumericRecord> NumericRecords() {
    vorn::textbase::NumericReader reader(m_context->files);
    std::vector<vorn::textbase::NumericRecord> records;
    if (!reader.Open()) return records;
    vorn::textbase::NumericRecord r;
    while (reader.Next(r)) records.push_back(r);
    return records;
  }

  std::string m_dir;
  Messages m_messages;
  IndexingSession m_session;
  CVornFileCFG m_cfg;
  CVornFileINI m_ini;
  std::unique_ptr<vorn::index::PassContext> m_context;
};

TEST_F(PassTest, NumericAndDateValuesThatCannotBeStoredAreReported) {
  {
    vorn::index::IndexingSink sink(*m_context);
    struct Case {
      const char* value;
      int field;
      uint32_t flags;
      const char* message;  // nullptr: stored
    };
    // Numbers are stored plus one, so 4294967294 is the largest that fits: it becomes 4294967295,
    // while one more would wrap to 0. The two values around that limit pin it down. The dates
    // cover a valid one, a day that its month does not have, and a year before 1900.
    const Case cases[] = {
        {"42", 2, FIELDRULE_NUMFIELD, nullptr},
        {"4294967294", 2, FIELDRULE_NUMFIELD, nullptr},
        {"4294967295", 2, FIELDRULE_NUMFIELD, "INDEX: number 4294967295 out of range (textno 1, field Count)."},
        {"99999999999", 2, FIELDRULE_NUMFIELD, "INDEX: number 99999999999 out of range"},
        {"many", 2, FIELDRULE_NUMFIELD, "INDEX: number many out of range"},
        {"2028-01-31", 3, FIELDRULE_DATE, nullptr},
        {"31 April 2024", 3, FIELDRULE_DATE, "Invalid date: 31 April 2024"},
        {"1899-12-31", 3, FIELDRULE_DATE, "Invalid date: 1899-12-31 (years before 1900 are not stored)"},
    };
    for (const Case& c : cases) {
      // Cleared for each case, so that an earlier case's message can neither satisfy nor fail this
      // one.
      m_messages.seen.clear();
      sink.IndexFieldValue(c.value, c.field, c.flags, 1, 0);
      if (c.message) {
        EXPECT_TRUE(m_messages.Saw(c.message)) << c.value;
      } else {
        // The streamed text is evaluated only when the check fails, and then there is at least one
        // message, so front() is never called on an empty list.
        EXPECT_TRUE(m_messages.seen.empty()) << c.value << ": " << m_messages.seen.front().second;
      }
    }
    sink.Finish();
  }
  const auto records = NumericRecords();
  // Three of the eight cases are stored; a refused value leaves no record at all, not even a zero.
  ASSERT_EQ(records.size(), 3u);
  // Stored values are one above the value: 42 gives 43. A date is first packed with the day in the
  // low 5 bits, the month from bit 5 and the years since 1900 from bit 9: 2028-01-31 is 31 + 32 +
  // 65536 = 65599, stored as 65600.
  EXPECT_EQ(records[0].stored, 43u);
  EXPECT_EQ(records[1].stored, 4294967295u);
  // 2028 keeps its own code: it does not wrap round to 1900.
  EXPECT_EQ(records[2].stored, (31u | 1u << 5 | 128u << 9) + 1);
  EXPECT_EQ(records[2].field, 3);
}

TEST_F(PassTest, OverlongAndNotIndexedWordsNeverReachTheMarkerStream) {
  {
    vorn::index::IndexingSink sink(*m_context);
    sink.MarkTextStart(1);
    // One character over the limit of 256. The message quotes only the first 40 characters,
    // followed by " ...".
    sink.IndexFieldValue(std::string(257, 'x').c_str(), 1, FIELDRULE_EXPRESSIONS, 1, 0);
    sink.IndexFieldValue("hidden", 1, FIELDRULE_EXPRESSIONS | FIELDRULE_NOINDEX, 1, 0);
    sink.IndexFieldValue("kept", 1, FIELDRULE_EXPRESSIONS | FIELDRULE_PROXIMITY, 1, 1);
    sink.Finish();
  }
  EXPECT_TRUE(m_messages.Saw("Word longer than 256 characters ignored(textno 1, field Name):\n" +
                             std::string(40, 'x') + " ..."));
  vorn::textbase::MarkerReader reader(m_context->files);
  ASSERT_TRUE(reader.Open());
  const auto items = reader.NextPiece();
  // The start of text 1 and the word "kept". The overlong word and the one under FIELDRULE_NOINDEX
  // add nothing, not even a placeholder.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].flags, vorn::textbase::kMarkerProximity | vorn::textbase::kMarkerNoPosition);
  EXPECT_EQ(vorn::textbase::CodeField(items[1].value), 1u);
}

// In a run, pass 1 hands its marker items to the sorting pass's builder as it
// makes them: no FULLLIST.WRK is written, and pass 2 writes the same lists,
// positions and units as from the file. With no item at all, pass 2 stops
// with "No words" either way.
TEST_F(PassTest, TheMarkerItemsReachTheSortingPassWithoutAFile) {
  using vorn::format::kRowFullList;
  const vorn::format::FileRow outputs[] = {vorn::format::kRowWordText, vorn::format::kRowLocation,
                                           vorn::format::kRowParag, vorn::format::kRowSentence};
  // Runs passes 1 and 2 once on the shared context and returns the bytes of the four outputs. With
  // direct set, a builder is put in the context before the sink is made; otherwise the items go
  // through the file. With words unset the loop body never runs, so the sink finishes without
  // having had an item.
  auto scan = [&](bool direct, bool words) {
    if (direct) {
      m_context->occurrences = std::make_unique<vorn::textbase::WordIndexBuilder>(
          m_context->files, m_context->fieldFlags, true, vorn::index::kVirtualField);
    }
    {
      vorn::index::IndexingSink sink(*m_context);
      for (uint32_t text = 1; words && text <= 3; ++text) {
        sink.MarkTextStart(text);
        sink.IndexFieldValue("alpha", 1, FIELDRULE_EXPRESSIONS | FIELDRULE_PROXIMITY, text, 0);
        sink.MarkSentenceBreak();
        sink.IndexFieldValue(text == 2 ? "beta" : "gamma", 1, FIELDRULE_EXPRESSIONS, text, 0);
        sink.MarkParagraphBreak();
        sink.IndexFieldValue("alpha", 0, FIELDRULE_EXPRESSIONS, text, 1);
      }
      sink.Finish();
    }
    // A file scan leaves the file even when it had no items. The direct scans come after file
    // scans, so this also needs the earlier SortInputData to have removed its input.
    EXPECT_EQ(m_context->files.Exists(FileCode(kRowFullList)), !direct);
    m_messages.seen.clear();
    EXPECT_EQ(vorn::index::SortInputData(*m_context), words);
    EXPECT_EQ(m_messages.Saw("No words in textbase."), !words);
    // The pass uses up the builder, also when it stops for want of words, so the next scan starts
    // with none.
    EXPECT_EQ(m_context->occurrences, nullptr);
    std::string bytes;
    for (vorn::format::FileRow row : outputs) {
      // Without words the outputs are not read, since files of an earlier scan may still be there.
      // The '|' marks where each file ends, so bytes that move from one file to the next show up
      // as a difference.
      if (words) bytes += ReadFile(m_context->files.BuildTextbasePath(FileCode(row))) + '|';
    }
    return bytes;
  };
  const std::string from_file = scan(false, true);
  // Guards the comparison below against passing on empty or missing files.
  EXPECT_GT(from_file.size(), 2048u);
  EXPECT_EQ(scan(true, true), from_file);
  scan(false, false);
  scan(true, false);
}

TEST_F(PassTest, StatusValuesAreIndexedByTheirNames) {
  // Ties the value "is-open" to the name "Open"; no status has the value "is-closed".
  m_ini.AddStatus("Open", "is-open", "");
  {
    vorn::index::IndexingSink sink(*m_context);
    sink.BeginDocumentFile(nullptr, VornLangPack::GetDefault());
    sink.MarkTextStart(1);
    sink.IndexFieldValue("is-open", 1, FIELDRULE_EXPRESSIONS | FIELDRULE_STATUS, 1, 0);
    sink.IndexFieldValue("is-closed", 1, FIELDRULE_EXPRESSIONS | FIELDRULE_STATUS, 1, 0);
    std::string open = "Open";  // as a handler sends it: in index form
    // Converts the string in place. The status name has to end up in this same form for the two
    // items below to match.
    VornLangPack::GetDefault()->ToIndex(open);
    sink.IndexFieldValue(open.c_str(), 1, FIELDRULE_EXPRESSIONS, 1, 0);
    sink.EndDocumentFile();
    sink.Finish();
  }
  vorn::textbase::MarkerReader reader(m_context->files);
  ASSERT_TRUE(reader.Open());
  const auto items = reader.NextPiece();
  // The known status and the plain word are the same word; the unknown
  // status is nothing.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].value, items[2].value);
}

// An exception must not cross a handler's code, so the sink catches it, does no more work for that
// document and throws it again from EndDocumentFile. The next BeginDocumentFile starts afresh.
TEST_F(PassTest, AFailureInsideAParseIsKeptUntilTheParseHasReturned) {
  vorn::index::IndexingSink sink(*m_context);
  sink.BeginDocumentFile(nullptr, nullptr);
  m_messages.throwOnMessage = true;
  EXPECT_NO_THROW(sink.ReportMessage("a handler's message", 3));  // never through the handler
  // Switched off before EndDocumentFile, so what is thrown there can only be the failure that was
  // kept.
  m_messages.throwOnMessage = false;
  EXPECT_EQ(sink.NewTextNumber(0), 0u);  // nothing more is done
  EXPECT_THROW(sink.EndDocumentFile(), std::runtime_error);
  sink.BeginDocumentFile(nullptr, nullptr);
  // Still number 1: the call refused after the failure used up no text number.
  EXPECT_EQ(sink.NewTextNumber(0), 1u);
  sink.EndDocumentFile();
  sink.Finish();
}

TEST_F(PassTest, SortOrdersRankEqualKeysAlike) {
  {
    vorn::textbase::SortListWriter writer(m_context->files);
    // Piece 1 is field 1's key; text 4 has none, text 5 an empty one.
    writer.AddSortKey(1, "\x13pear\x13");
    // The literal is split because a hex escape takes in all hex digits that follow, and the "a"
    // of "apple" is one. "pear" and "quince" need no split.
    writer.AddSortKey(2, "\x13" "apple\x13");
    writer.AddSortKey(3, "\x13pear\x13");
    writer.AddSortKey(5, "\x13\x13");
    writer.AddSortKey(6, "\x13quince-long-key\x13");
    writer.AddSortKey(7, "\x13quince-longer\x13");  // equal to text 6 in its first 8 bytes
    writer.Close();
  }
  // Both quince keys are cut to "quince-l" and so share a rank.
  m_context->maxSortKeySize = 8;
  ASSERT_TRUE(vorn::index::CreateSortOrders(*m_context));
  const std::string order = ReadFile(m_context->files.BuildTextbasePath(FileCode(vorn::format::kRowSort, 1)));
  // The order has one 4-byte rank per text, text t at byte 4 * (t - 1), and here fills 4096 bytes,
  // room for 1024 texts.
  ASSERT_EQ(order.size(), 4096u);
  // "apple" ranks 1, both "pear" 2 and both quince keys 3: equal keys share a rank and the next
  // key takes the next number. A missing key, an empty key and text 8, past the last one, all give
  // 0.
  const uint32_t expected[] = {2, 1, 2, 0, 0, 3, 3, 0};
  for (uint32_t t = 1; t <= 8; ++t) EXPECT_EQ(U32(order, 4 * (t - 1)), expected[t - 1]) << "text " << t;
  EXPECT_FALSE(m_context->files.Exists(FileCode(vorn::format::kRowSortList)));
}

TEST_F(PassTest, DictionariesTakeWordsAndPhrasesOfTheirFieldsOnly) {
  {
    vorn::textbase::WordListWriter writer(m_context->files);
    auto add = [&](uint32_t code, std::vector<vorn::textbase::WordListField> fields, std::string word) {
      writer.Add(code, fields, word);
    };
    // The words are added out of sort order, so the order in the dictionary has to come from the
    // pass. Each pair is a field and the number of its texts that hold the word.
    add(130, {{1, 2}, {126, 2}}, "zebra");
    add(140, {{1, 1}}, "~tilde");
    add(150, {{1, 1}}, "mail@host");
    add(160, {{0, 1}, {1, 1}}, "two\xA0words\xA0");
    add(170, {{1, 3}, {2, 1}}, "apple");
    writer.Close();
  }
  ASSERT_TRUE(vorn::index::WriteDictionaries(*m_context));
  EXPECT_FALSE(m_context->files.Exists(FileCode(vorn::format::kRowWordList)));
  // Field 0 holds expressions only (no DICTIONARY rule): its phrase.
  const std::string general = ReadFile(m_context->files.BuildTextbasePath(FileCode(vorn::format::kRowDict, 0)));
  // Entries start after the first 8192 bytes. In an entry the count of texts takes 4 bytes, the
  // offset of the next entry is at byte 4, and the word starts at byte 7 and ends with a zero
  // byte.
  ASSERT_GT(general.size(), 8192u);
  EXPECT_EQ(general.substr(8192 + 7, 10), "two\xA0words\xA0");
  // Field 1: its words in sort order, then its phrase; never "~" or "@".
  const std::string names = ReadFile(m_context->files.BuildTextbasePath(FileCode(vorn::format::kRowDict, 1)));
  ASSERT_GT(names.size(), 8192u);
  std::vector<std::string> words;
  // Follows the entries by their offsets, which count from byte 8192; an offset of 0 ends the
  // chain.
  for (size_t at = 8192;;) {
    words.push_back(names.substr(at + 7, names.find('\0', at + 7) - at - 7));
    const uint16_t next = indexer_test::U16(names, at + 4);
    if (next == 0) break;
    at = 8192 + next;
  }
  // The phrase takes its place by sort order, between "apple" and "zebra".
  EXPECT_EQ(words, (std::vector<std::string>{"apple", "two\xA0words\xA0", "zebra"}));
  EXPECT_EQ(U32(names, 8192), 3u);  // texts of "apple" in field 1
  // "apple" was also counted for field 2, but that field has no DICTIONARY rule and gets no file.
  EXPECT_FALSE(m_context->files.Exists(FileCode(vorn::format::kRowDict, 2)));
}

TEST_F(PassTest, DictionariesAndSortOrdersFollowTheLanguagesSortOrder) {
  // A pack that sorts the letters backwards: their sort values are negative.
  indexer_test::WriteFile(m_dir + "/reverse.lng", "[Flags]\n'a'-'z'=A\n[Sort]\n'a'-'z'~=0\n");
  // Must be set before the two passes run, since both take their order from the context's pack.
  m_context->langPack = VornLangPack::LoadFromFile("Reverse", m_dir + "/reverse.lng");
  ASSERT_TRUE(m_context->langPack);
  {
    vorn::textbase::WordListWriter writer(m_context->files);
    writer.Add(130, std::vector<vorn::textbase::WordListField>{{1, 1}}, "ab");
    writer.Add(140, std::vector<vorn::textbase::WordListField>{{1, 1}}, "b");
    writer.Add(150, std::vector<vorn::textbase::WordListField>{{1, 1}}, "a");
    writer.Close();
    vorn::textbase::SortListWriter sorts(m_context->files);
    sorts.AddSortKey(1, "\x13" "a\x13");
    sorts.AddSortKey(2, "\x13" "b\x13");
    sorts.AddSortKey(3, "\x13" "ab\x13");
    sorts.Close();
  }
  ASSERT_TRUE(vorn::index::WriteDictionaries(*m_context));
  ASSERT_TRUE(vorn::index::CreateSortOrders(*m_context));
  // "b" before "a", and a prefix first: b, a, ab.
  const std::string names = ReadFile(m_context->files.BuildTextbasePath(FileCode(vorn::format::kRowDict, 1)));
  ASSERT_GT(names.size(), 8192u);
  // The terminating zero is compared too, so a longer word starting with "b" would not pass. The
  // length argument is needed to keep that zero in the expected string.
  EXPECT_EQ(names.substr(8192 + 7, 2), std::string("b\0", 2));
  const std::string order = ReadFile(m_context->files.BuildTextbasePath(FileCode(vorn::format::kRowSort, 1)));
  // Ranks by text: "a" of text 1 is second, "b" of text 2 first and "ab" of text 3 third.
  EXPECT_EQ(U32(order, 0), 2u);
  EXPECT_EQ(U32(order, 4), 1u);
  EXPECT_EQ(U32(order, 8), 3u);
}

TEST(PassFormats, ElapsedTimesAndCounts) {
  // 3725 seconds are 3600 + 2 * 60 + 5. Hours are not padded; minutes and seconds take two digits.
  EXPECT_EQ(vorn::index::FormatElapsed(3725), "1:02:05");
  EXPECT_EQ(vorn::index::FormatElapsed(0), "0:00:00");
  EXPECT_EQ(vorn::index::GroupThousands(1234567), "1,234,567");
  // 999 and 1000 lie on either side of the first separator.
  EXPECT_EQ(vorn::index::GroupThousands(999), "999");
  EXPECT_EQ(vorn::index::GroupThousands(1000), "1,000");
  EXPECT_EQ(vorn::index::GroupThousands(0), "0");
}

TEST(PassFormats, FileListLinesQuotePathsWithCommas) {
  const std::string dir = indexer_test::MakeTempFolder("filelist");
  const std::string plain = dir + "/plain.txt";
  const std::string comma = dir + "/a,b.txt";
  indexer_test::WriteFile(plain, "x");
  indexer_test::WriteFile(comma, "x");
  const std::string line = vorn::index::FileListLine(plain);
  ASSERT_EQ(line.size(), plain.size() + 1 + 16);  // path, comma, "MM/DD/YYYY,hh:mm"
  // The comma follows the path at index size(), so the month is at +1 and +2, the first slash at
  // +3, and the comma between date and time at +11.
  EXPECT_EQ(line[plain.size() + 3], '/');
  EXPECT_EQ(line[plain.size() + 11], ',');
  // The two quotes and the comma after them make the 3 extra characters. Unquoted, the comma in
  // "a,b.txt" would read as the end of the path.
  EXPECT_EQ(vorn::index::FileListLine(comma).substr(0, comma.size() + 3), "\"" + comma + "\",");
  std::filesystem::remove_all(dir);
}

}  // namespace
