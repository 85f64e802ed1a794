/*
 * Builds small but complete textbases on disk for the search tests and opens them as databases. A
 * TestProject writes its documents through the textbase writers in the order of the indexing
 * passes, where later passes read the files of earlier ones, and on the way works out the texts
 * and positions a search should find. OpenDatabase then opens the finished project by its
 * configuration path, and a TestHost makes the database known under a number. Temporary folders
 * and a settings store of its own keep a test program away from the user's files.
 */
#include "search_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "index/textbase/messages.h"
#include "index/textbase/orders.h"
#include "index/textbase/preload.h"
#include "index/textbase/text_store.h"
#include "index/textbase/textbase_files.h"
#include "index/textbase/word_index_builder.h"
#include "index/textbase/word_list.h"
#include "index/textbase/word_table.h"
#include "index/textbase/word_tree.h"
#include "index/textbase/work_files.h"
#include "support/project/doc_dictionary.h"
#include "support/project/field_defs.h"
#include "support/runtime/log.h"
#include "support/project/project_cfg.h"
#include "support/util/registry.h"

namespace vorn::search::test {

namespace tb = vorn::textbase;

namespace {

// Every test program of this folder gets its own settings store, so that the
// log and the trace read an empty one.
class RegistryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The variable has to be set before the first SetVornValue, so that the log settings go into
    // the store in this folder.
    m_folder = std::make_unique<TempFolder>();
    ::setenv("VORN_REGISTRY", (m_folder->Path() + "/registry.reg").c_str(), 1);
    std::filesystem::create_directories(m_folder->Path() + "/log");
    SetVornValue("Orvex Info\\Log", "LogFilePath", m_folder->Path() + "/log");
    SetVornValue("Orvex Info\\Log", "Level", uint32_t{1});
  }
  // Deletes the folder with the settings store and the log after the last test, not at some later
  // point of program exit.
  void TearDown() override { m_folder.reset(); }

 private:
  std::unique_ptr<TempFolder> m_folder;
};
// Registered while the program's globals are initialised, so SetUp runs before the first test
// without a call from the tests. googletest owns the object, which must not be deleted here.
const auto* const g_registry = ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);

// Turns an error reported by a textbase writer into a failure of the running test; messages below
// the error level are dropped.
class FailingSink : public tb::MessageSink {
 public:
  void Message(int level, std::string_view text) override {
    if (level >= tb::kLevelError) ADD_FAILURE() << "textbase writer: " << text;
  }
};

}  // namespace

// mkdtemp replaces the six X in place, which is why the pattern is a writable string. An unset or
// empty TMPDIR falls back to /tmp. If no folder can be made, the path stays empty.
TempFolder::TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/searchtest.XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
}

TempFolder::~TempFolder() {
  // With an error code remove_all reports a failed deletion without throwing, which a destructor
  // must not do. The empty path of a failed constructor is skipped.
  std::error_code ec;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

// There is one current host, so hosts must not overlap: a second one would replace the first, and
// the end of either leaves none.
TestHost::TestHost() { SetVornSearchHost(this); }
TestHost::~TestHost() { SetVornSearchHost(nullptr); }

// An unknown number gives null, not an error.
CVornDatabase* TestHost::GetDatabase(int16_t number) {
  const auto it = m_databases.find(number);
  return it != m_databases.end() ? it->second : nullptr;
}

// Keeps a plain pointer, so the caller stays the owner and must call Remove before it deletes the
// database while the host is in use. The database also learns its number here.
void TestHost::Add(int16_t number, CVornDatabase* db) {
  m_databases[number] = db;
  db->SetDatabaseNumber(number);
}

void TestHost::Remove(int16_t number) { m_databases.erase(number); }

// A file that cannot be opened gives an empty string, the same as an empty file. The stream buffer
// is read directly, so white space is kept.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Without a log or a log folder the result is empty, so a test that expects no entries should make
// sure that logging works.
std::string LoggedFor(const std::string& project) {
  VornLog* log = VornLog::GetLog();
  if (log == nullptr || log->GetFolder().empty()) return {};
  return ReadFileBytes(log->FilePath(project));
}

// The further files are opened only when the database itself came up. A failed one is returned as
// well, so callers must check IsFailed before they use it.
std::unique_ptr<CVornDatabase> OpenDatabase(const std::string& cfgPath) {
  auto db = std::make_unique<CVornDatabase>(cfgPath, 1);
  if (!db->IsFailed()) {
    db->OpenTreeNosFile();
    db->OpenHeaderFile();
    db->OpenDocumentList();
  }
  return db;
}

// ---- TestProject -------------------------------------------------------------------------

TestProject::TestProject(const std::string& folder, std::vector<TestField> fields, std::vector<TestDocument> documents,
                         TestProjectOptions options)
    : m_fields(std::move(fields)), m_documents(std::move(documents)), m_options(std::move(options)), m_folder(folder) {
  m_textNumbers = m_options.textNumbers;
  // Documents without a given number go on from how many were given, not from the highest: the
  // numbers 1 and 2 with four documents are followed by 3 and 4.
  for (uint32_t t = static_cast<uint32_t>(m_textNumbers.size()) + 1; m_textNumbers.size() < m_documents.size(); ++t) {
    m_textNumbers.push_back(t);
  }
  m_root = m_folder + "/tbx";
  m_cfgPath = m_folder + "/" + m_options.name + ".cfg";
  // Comes last because Build uses the root, the configuration path and the text numbers set above.
  Build();
}

// 0 can stand for an unknown word because Build stores no word whose code is 0.
uint32_t TestProject::CodeOf(const std::string& word) const {
  const auto it = m_codes.find(word);
  return it != m_codes.end() ? it->second : 0;
}

// Expected texts of a word in a field, in ascending order; VORN_ALL_FIELDS as the field gives
// those of the fields together.
std::vector<uint32_t> TestProject::TextsOf(const std::string& word, unsigned field) const {
  const auto it = m_lists.find({word, field});
  return it != m_lists.end() ? it->second : std::vector<uint32_t>{};
}

std::vector<uint16_t> TestProject::PositionsOf(const std::string& word, uint32_t text) const {
  const auto it = m_positions.find({word, text});
  return it != m_positions.end() ? it->second : std::vector<uint16_t>{};
}

// Also contains a pair with VORN_ALL_FIELDS for the words, because Build adds those lists to the
// same map.
std::set<std::pair<std::string, unsigned>> TestProject::IndexedPairs() const {
  std::set<std::pair<std::string, unsigned>> pairs;
  for (const auto& [key, texts] : m_lists) pairs.insert(key);
  return pairs;
}

void TestProject::Build() {
  std::filesystem::create_directories(m_root);
  std::filesystem::create_directories(m_folder + "/tmp");
  // Declared before the files object that refers to it, so that it is destroyed after it.
  FailingSink sink;
  tb::TextbaseFiles files(sink);
  files.SetRoot(m_root);
  files.SetTempFolder(m_folder + "/tmp");

  // Fields that the test does not define keep the flags 0. The field number is the index, so it
  // must lie within the table.
  tb::FieldFlagTable flags{};
  for (const TestField& f : m_fields) flags[static_cast<size_t>(f.number)] = f.rules;

  // Pass 1: texts, titles, document dictionary, marker stream, word codes,
  // and the expectations (the position rule of the format).
  tb::WordTree tree(files);
  tb::TextStore texts(files);
  tb::HeaderStore headers(files);
  tb::MarkerWriter markers(files);
  CVornFileDict dictionary(files.BuildTextbasePath(tb::FileCode(tb::kRowDocDict)));
  std::map<unsigned, std::vector<std::pair<std::string, uint32_t>>> sortKeys;
  uint32_t highest = 0;
  uint32_t written = 0;
  for (size_t d = 0; d < m_documents.size(); ++d) {
    const TestDocument& doc = m_documents[d];
    const uint32_t t = m_textNumbers[d];
    highest = std::max(highest, t);
    texts.SelectTextFile(t);
    texts.WriteTextBytes(doc.text.data(), doc.text.size());
    headers.AddTextHeader(doc.title.data(), doc.title.size(), t);
    const std::string path = doc.path.empty() ? "doc" + std::to_string(t) + ".html" : doc.path;
    // The dictionary has one record per text number: fill the gaps.
    for (; written + 1 < t; ++written) dictionary.PutFileName(0, 0, "");
    // With the texts 1 and 4 the loop above writes empty names for 2 and 3, and this count then
    // stands at 4. The text numbers have to ascend for the records to match them.
    ++written;
    dictionary.PutFileName(static_cast<char>(doc.fileType), 0, path.c_str());
    markers.MarkTextStart(t);
    // Positions start again with each text, and the first word that takes one gets 1. Sentence and
    // paragraph marks take none.
    uint16_t position = 0, last = 0;
    for (const TestItem& item : doc.items) {
      if (item.kind == TestItem::Sentence) {
        markers.MarkSentenceBreak();
        continue;
      }
      if (item.kind == TestItem::Paragraph) {
        markers.MarkParagraphBreak();
        continue;
      }
      const uint32_t code = tree.AddWordToTree(item.word);
      // As the indexer: a word the tree does not take (longer than a query
      // can name) gets no marker.
      if (code == 0) continue;
      m_codes[item.word] = code;
      markers.MarkWord(tb::WithField(code, item.field), (flags[item.field] & kProximity) != 0, item.noPosition);
      // Words of such a field have a code and a marker by now, but they take no position and are
      // left out of the expected lists.
      if (flags[item.field] & 0x20) continue;
      // An item without a position shares that of the word before it: for A, B without position, C
      // the positions are 1, 1, 2. Before the first word it gets 0.
      if (!item.noPosition) last = ++position;
      auto& list = m_lists[{item.word, item.field}];
      // A text's items are handled together, so looking at the last entry is enough to keep a
      // repeated word from entering the text twice.
      if (list.empty() || list.back() != t) list.push_back(t);
      auto& positions = m_positions[{item.word, t}];
      if (std::find(positions.begin(), positions.end(), last) == positions.end()) positions.push_back(last);
    }
    for (const auto& [field, key] : doc.sortKeys) sortKeys[field].emplace_back(key, t);
  }
  // Joins the fields to the list for all fields. The positions are kept by word and text and not
  // by field, so a text comes up once for a word, however many of its fields have it.
  for (auto& [key, positions] : m_positions) {
    std::sort(positions.begin(), positions.end());
    auto& all = m_lists[{key.first, VORN_ALL_FIELDS}];
    if (all.empty() || all.back() != key.second) all.push_back(key.second);
  }
  for (auto& [key, list] : m_lists) std::sort(list.begin(), list.end());
  texts.SelectTextFile(0);
  headers.Close();
  // The marker stream has to be complete on disk before pass 2 opens it for reading.
  markers.Close();
  dictionary.Close();
  tree.WriteWordTree();
  {
    tb::TextNumbers numbers(files);
    // Counts up to the highest number and not to the number of documents: the texts 1 and 4 need
    // four calls.
    for (uint32_t t = 0; t < highest; ++t) numbers.NewTextNumber();
    numbers.WriteTextNo();
  }

  // Pass 2: text lists, positions, units.
  {
    tb::WordIndexBuilder builder(files, flags);
    tb::MarkerReader reader(files);
    EXPECT_TRUE(reader.Open());
    // An empty piece marks the end of the stream; Finish may follow only after the last piece was
    // fed.
    for (auto piece = reader.NextPiece(); !piece.empty(); piece = reader.NextPiece()) builder.Feed(piece);
    builder.Finish();
  }

  // Passes 4-6: the word list, the word table, the dictionaries.
  EXPECT_TRUE(tb::ScanWordList(files));
  std::vector<tb::WordListRecord> words;
  {
    tb::WordListReader reader(files);
    EXPECT_TRUE(reader.Open());
    tb::WordListRecord record;
    while (reader.Next(record)) words.push_back(record);
  }
  std::map<int, unsigned> tableNumber;
  unsigned tableFields = 0;
  for (const TestField& f : m_fields) {
    // Numbers the wildcard fields from 1 in the order they were given. Other fields, and general
    // ones even with the wildcard flag, are missing from the map.
    if ((f.rules & kWildcardField) && !(f.rules & kGeneral)) tableNumber[f.number] = ++tableFields;
  }
  uint8_t lowest = 0xFF, highestChar = 0;
  for (const auto& w : words) {
    // The table has no place for words longer than 61, so they must not widen the character range
    // either.
    if (w.word.size() > 61) continue;
    lowest = std::min(lowest, tb::LowestChar(w.word));
    highestChar = std::max(highestChar, tb::HighestChar(w.word));
  }
  {
    tb::WordTableWriter table(files, lowest, highestChar, tableFields);
    // Section 0 takes words of up to 20 characters that occur in a wildcard field, with a bitmap
    // of those fields. Section 1 takes the others up to 61, without a bitmap; a word of 25
    // characters goes there even if it is in a wildcard field.
    for (unsigned section = 0; section < 2; ++section) {
      for (unsigned length = 1; length <= (section == 0 ? 20u : 61u); ++length) {
        std::vector<std::pair<const tb::WordListRecord*, std::vector<uint8_t>>> chosen;
        for (const auto& w : words) {
          if (w.word.size() != length) continue;
          // One bit per wildcard field, rounded up to whole bytes. Field 9 of 9 makes two bytes
          // and sets bit 0 of the second.
          std::vector<uint8_t> bitmap((tableFields + 7) / 8, 0);
          bool inTable = false;
          for (const auto& f : w.fields) {
            const auto it = tableNumber.find(f.field);
            if (it == tableNumber.end()) continue;
            inTable = true;
            bitmap[(it->second - 1) / 8] |= static_cast<uint8_t>(1u << ((it->second - 1) % 8));
          }
          // Compares two truth values, so a word is chosen in exactly one of the two sections.
          if ((section == 0) == (inTable && length <= 20)) chosen.emplace_back(&w, bitmap);
        }
        if (chosen.empty()) continue;
        // Orders by highest and then lowest character. The stable sort keeps words with the same
        // pair in the order of the word list, which makes the file repeatable.
        std::stable_sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) {
          const auto ka = std::make_pair(tb::HighestChar(a.first->word), tb::LowestChar(a.first->word));
          const auto kb = std::make_pair(tb::HighestChar(b.first->word), tb::LowestChar(b.first->word));
          return ka < kb;
        });
        table.BeginLength(section, length);
        for (const auto& [w, bitmap] : chosen) {
          table.AddWord(w->word, tb::CodeNumber(w->code), section == 0 ? bitmap.data() : nullptr);
        }
        table.EndLength();
      }
    }
    table.Close();
  }
  const tb::SortTable identity = tb::IdentitySortTable();
  for (const TestField& f : m_fields) {
    if (!(f.rules & kDictionary)) continue;
    std::vector<std::pair<std::string, uint32_t>> entries;
    for (const auto& w : words) {
      // Words that start with "~" or contain "@" stay out of the dictionaries, though they are in
      // the word list.
      if (w.word.empty() || w.word[0] == '~' || w.word.find('@') != std::string::npos) continue;
      for (const auto& wf : w.fields) {
        if (wf.field == f.number) entries.emplace_back(w.word, wf.texts);
      }
    }
    std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
      return tb::CompareBySortTable(identity, a.first, b.first) < 0;
    });
    tb::DictionaryWriter writer(files, static_cast<unsigned>(f.number));
    for (const auto& [word, count] : entries) writer.Add(word, count);
    writer.Close();
  }

  // Pass 7: sort orders (rank 1 for the smallest key, equal keys sharing).
  for (auto& [field, keys] : sortKeys) {
    std::vector<std::string> distinct;
    for (const auto& k : keys) distinct.push_back(k.first);
    std::sort(distinct.begin(), distinct.end());
    // unique drops only neighbours that are equal, so the sort before it is needed.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    tb::SortOrderWriter writer(files, field);
    for (const auto& [key, t] : keys) {
      // The index in the sorted distinct keys plus 1: the keys b, a, b give the ranks 2, 1, 2. A
      // text without a key in this field gets no rank.
      const auto rank = std::lower_bound(distinct.begin(), distinct.end(), key) - distinct.begin() + 1;
      writer.SetRank(t, static_cast<uint32_t>(rank));
    }
    writer.Close();
  }

  // Pass 8 and the preload file.
  if (m_options.scramble) tb::ScrambleTextFiles(files, m_options.name.c_str());
  tb::WritePreloadFile(files, m_options.scramble);

  // Project files.
  CVornFileINI ini;
  for (const TestField& f : m_fields) ini.AddField(new CVornField(f.name, f.name, f.rules, f.number));
  const std::string iniPath = m_folder + "/" + m_options.name + ".ini";
  EXPECT_EQ(ini.Save(iniPath), 1);
  CVornFileCFG cfg;
  cfg.Create(m_options.name, m_root, 0);
  EXPECT_EQ(cfg.SaveAs(m_cfgPath), 1);
  // Works on the path, so the configuration must have been saved there first.
  CVornFileCFG::SetLoadable(m_cfgPath, 1);
}

}  // namespace vorn::search::test
