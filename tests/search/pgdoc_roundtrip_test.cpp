// Round trip on real data: the PostgreSQL manual is indexed by the indexer
// plug-in through the HTML handler, and the readers must give back what the
// indexer was given. The inputs are recorded by running the same handler
// over the same pages with a recording sink; every expectation is derived
// from those recordings by the rules of docs/formats/textbase.md, never from
// the readers themselves.
//
// The manual comes from VORN_PGDOC_DIR, else from the cache of
// scripts/fetch-pgdoc.sh (fetched when missing); without it the test is
// skipped with the reason.
#include "common/pgdoc.h"
#include "common/test_project.h"
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/dynamic_library.h"
#include "search/readers/dict_reader.h"
#include "search/readers/header_reader.h"
#include "search/readers/position_readers.h"
#include "search/results/result_list.h"
#include "search/readers/sort_files.h"
#include "search_test_support.h"
#include "support/handler/doc_handler.h"
#include "support/handler/doc_handler_library.h"
#include "support/project/field_defs.h"
#include "support/project/field_layout.h"
#include "interfaces/indexing_wrapper.h"
#include "support/handler/parse_file.h"
#include "support/handler/parse_index.h"
#include "support/util/registry.h"

namespace vorn::search::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMaxPosition = 65516;
constexpr size_t kMaxPositionsPerText = 10240;
constexpr size_t kMaxWord = 256;

// ---- what the handler gives the indexer --------------------------------------------

struct Item {
  enum Kind : uint8_t { Word, Sentence, Paragraph } kind;
  uint8_t field;
  bool repeat;
  uint32_t flags;
  uint32_t word;  // index into the recorder's words
};

struct RecordedDocument {
  std::string name;
  std::vector<Item> items;
  std::string title;
  std::string text;
  std::string sortKeys;
  int texts = 0;  // text numbers asked for
};

class Recorder {
 public:
  Recorder() {
    m_sink.m_context = this;
    m_sink.m_newTextNumber = [](void* c, uint16_t) { return static_cast<uint32_t>(++Self(c)->Current().texts); };
    m_sink.m_word = [](void* c, const char* word, int field, uint32_t flags, uint32_t, int repeat) {
      Self(c)->Current().items.push_back({Item::Word, static_cast<uint8_t>(field), repeat != 0, flags, Self(c)->Intern(word)});
    };
    m_sink.m_paragraphBreak = [](void* c) { Self(c)->Current().items.push_back({Item::Paragraph, 0, false, 0, 0}); };
    m_sink.m_sentenceBreak = [](void* c) { Self(c)->Current().items.push_back({Item::Sentence, 0, false, 0, 0}); };
    m_sink.m_title = [](void* c, const char* title, int length, uint32_t) {
      Self(c)->Current().title.assign(title, static_cast<size_t>(std::max(length, 0)));
    };
    m_sink.m_textBytes = [](void* c, const char* bytes, uint32_t length) {
      if (bytes != nullptr) Self(c)->Current().text.append(bytes, length);
    };
    m_sink.m_sortKey = [](void* c, uint32_t, const char* keys) { Self(c)->Current().sortKeys = keys ? keys : ""; };
  }
  VornIndexingWrapper& Sink() { return m_sink; }
  void Begin(const std::string& name) { m_documents.push_back({name, {}, {}, {}, {}, 0}); }
  std::vector<RecordedDocument>& Documents() { return m_documents; }
  const std::string& Word(uint32_t id) const { return m_words[id]; }

 private:
  static Recorder* Self(void* c) { return static_cast<Recorder*>(c); }
  RecordedDocument& Current() { return m_documents.back(); }
  uint32_t Intern(const char* word) {
    const auto [it, added] = m_ids.emplace(word, static_cast<uint32_t>(m_words.size()));
    if (added) m_words.push_back(word);
    return it->second;
  }

  VornIndexingWrapper m_sink;
  std::vector<RecordedDocument> m_documents;
  std::unordered_map<std::string, uint32_t> m_ids;
  std::vector<std::string> m_words;
};

// ---- the expectations of one text, by the format's rules ----------------------------

struct Expected {
  std::map<std::pair<uint32_t, unsigned>, bool> lists;       // (word, field) the text is in
  std::map<uint32_t, std::vector<uint16_t>> positions;       // word -> positions (field 126 list)
  std::vector<std::pair<uint32_t, uint32_t>> units;          // position - 1 -> (sentence, paragraph)
  std::vector<uint8_t> unitFields;
};

Expected Derive(const RecordedDocument& doc, const CVornFileINI& ini) {
  Expected e;
  uint32_t position = 0, last = 0;
  bool lastNone = false;
  uint32_t sentence = 1, paragraph = 1, sentenceWords = 0, paragraphWords = 0;
  int unitField = -1;
  for (const Item& item : doc.items) {
    if (item.kind != Item::Word) {
      ++sentence;
      sentenceWords = 0;
      if (item.kind == Item::Paragraph) {
        ++paragraph;
        paragraphWords = 0;
      }
      continue;
    }
    // The indexer's sink drops these before they reach the marker stream.
    if (item.flags & (FIELDRULE_NOINDEX | FIELDRULE_DATE | FIELDRULE_NUMFIELD | FIELDRULE_STATUS)) continue;
    // (the word itself is checked by the caller for length and emptiness)
    const uint32_t rules = ini.GetFieldRule(item.field);
    if (rules & FIELDRULE_NOINDEX) continue;
    if (!item.repeat) {
      if (position < kMaxPosition) {
        last = ++position;
        lastNone = false;
        const int field = (rules & FIELDRULE_PROXIMITY) && !(rules & FIELDRULE_GENERAL) ? item.field : 0;
        if (unitField >= 0 && field != unitField) {
          if (sentenceWords > 0) ++sentence, sentenceWords = 0;
          if (paragraphWords > 0) ++paragraph, paragraphWords = 0;
        }
        unitField = field;
        ++sentenceWords;
        ++paragraphWords;
        e.units.emplace_back(sentence, paragraph);
        e.unitFields.push_back(static_cast<uint8_t>(field));
      } else {
        lastNone = true;
      }
    }
    if (item.field >= 125) continue;
    e.lists[{item.word, item.field}] = true;
    if (!lastNone) {
      auto& p = e.positions[item.word];
      if (std::find(p.begin(), p.end(), static_cast<uint16_t>(last)) == p.end()) p.push_back(static_cast<uint16_t>(last));
    }
  }
  for (auto& [word, p] : e.positions) {
    std::sort(p.begin(), p.end());
    if (p.size() > kMaxPositionsPerText) p.resize(kMaxPositionsPerText);
  }
  return e;
}

class PostgreSQLManualRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    m_manual = vorn_test::FindPgdoc(reason);
    if (m_manual.empty()) GTEST_SKIP() << "Skipped: " << reason;
    const std::string dir = m_folder.Path();
    // This program's settings store: the HTML handler and a log folder.
    ::setenv("VORN_REGISTRY", (dir + "/registry.reg").c_str(), 1);
    fs::create_directories(dir + "/log");
    SetVornValue("Orvex Info\\Log", "LogFilePath", dir + "/log");
    SetVornValue("Orvex Info\\Log", "Level", uint32_t{1});
    SetVornValue("Divezov Uzoro\\HTML", "Path", std::string(VORN_BIN_DIR) + "/libSorvel.so");

    // Fields: All Fields, Title (dictionary, sort, table field), Body
    // (dictionary), Heading (sort, table field).
    CVornFileINI ini;
    AddGeneralSearchField(ini, "All Fields", FIELDRULE_PROXIMITY);
    AddSearchField(ini, "Title", {"*<title>"},
                   FIELDRULE_PROXIMITY | FIELDRULE_WILDCARD | FIELDRULE_DICTIONARY | FIELDRULE_ALTSORT, 1);
    AddSearchField(ini, "Body", {"*<body>*"}, FIELDRULE_PROXIMITY | FIELDRULE_DICTIONARY, 2);
    AddSearchField(ini, "Heading", {"*<h2>*"}, FIELDRULE_WILDCARD | FIELDRULE_ALTSORT, 3);
    ini.AddTitleItem(new VornTitleItem(1, 0));
    ASSERT_EQ(ini.Save(dir + "/pg.ini"), 1);
    ASSERT_EQ(ini.SaveFTD(0, dir + "/html.ftd", 1), 1);
    m_cfg = vorn_test::TestProject(dir, "pgmanual", "pg")
                .IndexFolder(dir + "/index")
                .CountDocumentTypes()
                .DocumentType("HTML Files", "HTML")
                .FieldTemplate("html.ftd")
                .IndexerFiles()
                .TempFolder(dir + "/tmp")
                .Documents("HTML Files", "*.html", {"D," + m_manual})
                .Write();
    fs::create_directories(dir + "/tmp");
  }

  // The inputs: every page through the handler's index parser.
  void Record() {
    VornHandlerLibrary library;
    ASSERT_EQ(library.LoadFile(std::string(VORN_BIN_DIR) + "/libSorvel.so"), 1) << library.GetError();
    VornTHWrapper* wrapper = library.GetWrapper(m_cfg, 0);
    ASSERT_NE(wrapper, nullptr);
    wrapper->SetLangPack(VornLangPack::GetDefault());
    VornParseFile* parser = wrapper->GetIndexingParser();
    ASSERT_NE(parser, nullptr);
    parser->SetIndexingWrapper(&m_recorder.Sink());
    parser->SetOutput(parser->CreateOutput());
    std::vector<std::string> pages;
    for (const auto& entry : fs::directory_iterator(m_manual)) {
      if (entry.path().extension() == ".html") pages.push_back(entry.path().filename().string());
    }
    std::sort(pages.begin(), pages.end());
    for (const std::string& page : pages) {
      m_recorder.Begin(page);
      EXPECT_EQ(parser->ParseFile(m_manual + "/" + page), 1) << page;
    }
    parser->SetIndexingWrapper(nullptr);
    wrapper->FreeIndexingParser(parser);
    library.ReleaseWrapper(wrapper);
  }

  TempFolder m_folder;
  std::string m_manual;
  std::string m_cfg;
  Recorder m_recorder;
};

TEST_F(PostgreSQLManualRoundTripTest, ReadersGiveBackWhatTheIndexerWasGiven) {
  platform::DynamicLibrary indexer(std::string(VORN_BIN_DIR) + "/libindex.so");
  auto* doIndexing = indexer.Function<int(const char*, uint32_t*)>("DoIndexing");
  ASSERT_NE(doIndexing, nullptr) << indexer.ErrorMessage();
  uint32_t lastUpdate = 0;
  ASSERT_EQ(doIndexing(m_cfg.c_str(), &lastUpdate), 1) << ReadFileBytes(m_folder.Path() + "/pg.log");
  Record();

  TestHost host;
  auto db = OpenDatabase(m_cfg);
  ASSERT_FALSE(db->IsFailed());
  host.Add(1, db.get());
  const CVornFileINI& ini = db->GetINI();

  // Which text each page became, by the document dictionary.
  std::map<std::string, uint32_t> textOf;
  for (uint32_t t = 1; t <= db->GetHighestTextNumber(); ++t) {
    std::string path;
    if (db->GetDocumentFileName(t, path)) textOf[fs::path(path).filename().string()] = t;
  }
  auto& docs = m_recorder.Documents();
  ASSERT_GT(docs.size(), 1000u);
  ASSERT_EQ(textOf.size(), docs.size());
  std::vector<uint32_t> textOfDoc;
  for (const auto& d : docs) {
    ASSERT_EQ(d.texts, 1) << d.name;
    textOfDoc.push_back(textOf.at(d.name));
  }
  const auto indexable = [&](uint32_t word) {
    const std::string& w = m_recorder.Word(word);
    return !w.empty() && w.size() <= kMaxWord;
  };

  // All texts of every (word, field) and the field-126 lists, from the inputs.
  std::map<std::pair<uint32_t, unsigned>, std::vector<uint32_t>> lists;
  std::vector<Expected> expected;
  for (size_t d = 0; d < docs.size(); ++d) {
    expected.push_back(Derive(docs[d], ini));
    for (const auto& [key, present] : expected.back().lists) lists[key].push_back(textOfDoc[d]);
    for (const auto& [word, p] : expected.back().positions) {
      if (!p.empty()) lists[{word, VORN_ALL_FIELDS}].push_back(textOfDoc[d]);
    }
  }
  for (auto& [key, texts] : lists) std::sort(texts.begin(), texts.end());

  // A sample of pages: every word's look-up, text lists, positions, units;
  // the title and the stored text.
  size_t checkedWords = 0;
  for (size_t d = 0; d < docs.size(); d += 45) {
    const RecordedDocument& doc = docs[d];
    const uint32_t t = textOfDoc[d];
    SCOPED_TRACE(doc.name + " (text " + std::to_string(t) + ")");
    std::string title;
    const std::string storedTitle = doc.title.substr(0, std::min(doc.title.find('\x13'), size_t{1024}));
    EXPECT_EQ(db->GetHeaderString(title, t), storedTitle.substr(0, storedTitle.find('\0')));
    CVornTextFile text(*db, t);
    EXPECT_EQ(text.GetText(), doc.text.substr(0, doc.text.find('\0')));

    const Expected& e = expected[d];
    for (const auto& [key, present] : e.lists) {
      if (!indexable(key.first)) continue;
      const std::string& word = m_recorder.Word(key.first);
      const uint32_t wordKey = db->LookupWord(word, key.second);
      if (word.size() > 61) {
        EXPECT_EQ(wordKey, 0u) << word;
        continue;
      }
      ASSERT_NE(wordKey, 0u) << word << " in field " << key.second;
      EXPECT_EQ(CVornResultList(1, wordKey).GetSet()->GetTexts(), lists[key]) << word << " in field " << key.second;
      ++checkedWords;
    }
    for (const auto& [word, p] : e.positions) {
      const std::string& w = m_recorder.Word(word);
      if (!indexable(word) || w.size() > 61) continue;
      const uint32_t key = db->LookupWord(w, VORN_ALL_FIELDS);
      const std::vector<uint32_t>& all = lists[std::make_pair(word, VORN_ALL_FIELDS)];
      EXPECT_EQ(CVornResultList(1, key).GetSet()->GetTexts(), all) << w;
      CVornLocationReader reader(*db);
      ASSERT_TRUE(reader.Seek(key)) << w;
      std::vector<uint16_t> got;
      reader.ReadPositions(t, got);
      EXPECT_EQ(got, p) << w;
    }
    CVornUnitReader sentences(*db, false), paragraphs(*db, true);
    for (uint32_t p = 1; p <= e.units.size(); ++p) {
      uint32_t sentence = 0, paragraph = 0;
      uint8_t field = 0, ignored = 0;
      ASSERT_TRUE(sentences.GetUnit(t, p, sentence, field)) << "position " << p;
      ASSERT_TRUE(paragraphs.GetUnit(t, p, paragraph, ignored));
      EXPECT_EQ(std::make_pair(sentence, paragraph), e.units[p - 1]) << "position " << p;
      EXPECT_EQ(field, e.unitFields[p - 1]) << "position " << p;
    }
  }
  EXPECT_GT(checkedWords, 5000u);

  // Sort ranks of every text: 1 for the smallest key, equal keys sharing.
  const VornLangPack& pack = db->GetLangPack();
  for (unsigned field : {1u, 3u}) {
    std::vector<std::pair<std::string, uint32_t>> keyed;
    for (size_t d = 0; d < docs.size(); ++d) {
      std::string_view joined = docs[d].sortKeys;
      size_t start = 0;
      for (unsigned k = 0; k < field && start != std::string_view::npos; ++k) {
        start = joined.find('\x13', start);
        if (start != std::string_view::npos) ++start;
      }
      std::string key;
      if (start != std::string_view::npos) key = std::string(joined.substr(start, joined.find('\x13', start) - start));
      key = key.substr(0, VORN_DEFAULT_ALT_SORT_KEY_SIZE);
      if (!key.empty()) keyed.emplace_back(key, textOfDoc[d]);
    }
    ASSERT_GT(keyed.size(), 100u) << "field " << field;
    std::vector<std::string> distinct;
    for (const auto& k : keyed) distinct.push_back(k.first);
    std::sort(distinct.begin(), distinct.end(), [&](const auto& a, const auto& b) { return pack.Compare(a, b) < 0; });
    distinct.erase(std::unique(distinct.begin(), distinct.end(), [&](const auto& a, const auto& b) { return pack.Compare(a, b) == 0; }),
                   distinct.end());
    std::set<uint32_t> ranked;
    for (const auto& [key, t] : keyed) {
      const auto rank = std::lower_bound(distinct.begin(), distinct.end(), key,
                                         [&](const auto& a, const auto& b) { return pack.Compare(a, b) < 0; }) -
                        distinct.begin() + 1;
      EXPECT_EQ(db->GetSortFiles().GetSortKey(field, t), static_cast<uint32_t>(rank)) << "text " << t;
      ranked.insert(t);
    }
    for (uint32_t t : textOfDoc) {
      if (!ranked.count(t)) {
        EXPECT_EQ(db->GetSortFiles().GetSortKey(field, t), 0u) << "text " << t;
      }
    }
  }

  // Dictionaries: every word of the field with its number of texts, in the
  // language's order, as stored ('=' moved to the end).
  for (unsigned field : {1u, 2u}) {
    std::map<std::string, uint32_t> counts;
    std::map<std::string, std::string> original;  // stored form -> the word as given
    for (const auto& [key, texts] : lists) {
      const std::string& w = m_recorder.Word(key.first);
      if (key.second != field || !indexable(key.first) || w[0] == '~' || w.find('@') != std::string::npos) continue;
      const std::string stored = w[0] == '=' ? w.substr(1) + "=" : w;
      counts[stored] = static_cast<uint32_t>(texts.size());
      original[stored] = w;
    }
    EXPECT_GT(counts.size(), field == 1 ? 500u : 20000u);
    CVornDictFile dict(field, *db);
    ASSERT_EQ(dict.GetCount(), static_cast<int32_t>(counts.size())) << "field " << field;
    std::string previous;
    size_t seen = 0;
    for (int ok = dict.SeekEntry(0); ok; ok = dict.MoveNext()) {
      ASSERT_EQ(dict.GetEntryNumber(), static_cast<int32_t>(seen));
      const auto it = counts.find(dict.GetWord());
      ASSERT_NE(it, counts.end()) << dict.GetWord();
      EXPECT_EQ(dict.GetEntryCount(), it->second) << dict.GetWord();
      if (seen > 0) {
        EXPECT_LE(pack.Compare(previous, original[dict.GetWord()]), 0) << previous << " / " << dict.GetWord();
      }
      previous = original[dict.GetWord()];
      ++seen;
    }
    EXPECT_EQ(seen, counts.size());
    // Looking stored words up. The writer stores a word that begins with
    // '=' with the '=' moved to its end but orders it by its first form, so
    // the stored words of a field holding such words are not in order and a
    // look-up may land beside them: only the Title field, which has none,
    // is searched word by word.
    if (field != 1) continue;
    for (const auto& [word, count] : counts) {
      ASSERT_EQ(word.find('='), std::string::npos);
      ASSERT_EQ(dict.SeekKey(word), 1) << word;
      EXPECT_EQ(dict.GetWord(), word);
      EXPECT_EQ(dict.GetEntryCount(), count);
    }
  }
}

}  // namespace
}  // namespace vorn::search::test
