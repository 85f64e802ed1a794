/*
 * Opens one textbase and gives its readers shared access to the files and tables. Opening runs as
 * a chain: configuration, install recovery, language pack, preload file, file cache, field
 * definitions, letter-range tables and address table; a failing step that matters logs its message
 * and ends the chain. The later steps and the readers reach files through the cache made there.
 * Larger data is read on first use under a once flag or a mutex, so query threads can share it.
 * Document handlers are loaded per format and lend out parsers that must be given back.
 */
#include "search/readers/database.h"


#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "format/file_table.h"
#include "format/layouts.h"
#include "format/little_endian.h"
#include "search/readers/header_reader.h"
#include "search/readers/position_readers.h"
#include "search/results/result_cache.h"
#include "search/readers/sorted_words.h"
#include "search/readers/search_log.h"
#include "search/readers/sort_files.h"
#include "search/readers/word_index.h"
#include "support/handler/doc_handler.h"
#include "support/handler/doc_handler_library.h"
#include "support/project/field_defs.h"
#include "support/project/index_request.h"
#include "support/handler/parse_file.h"
#include "support/handler/parse_input.h"
#include "support/handler/parse_output.h"
#include "support/util/paths.h"
#include "support/project/project_cfg.h"
#include "support/project/textbase_install.h"
#include "support/runtime/trace.h"
#include "platform/file_system.h"

namespace vorn::search {

using vorn::format::FileCode;
using vorn::format::GetU16;
using vorn::format::GetU32;

namespace {

constexpr size_t kPreloadLimit = 16u << 20;  // far above any real preload file

// The size is tested before the read, so an oversized file is not loaded, and again after it,
// because the file may have grown in between. The output is left as it was on failure.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
  vorn::platform::FileStatus status;
  std::string bytes;
  if (vorn::platform::Files().Stat(path, status) != 0 || status.size > limit) return false;
  if (!vorn::platform::ReadFile(path, bytes) || bytes.size() > limit) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

// ---- opening ---------------------------------------------------------------------------

CVornDatabase::CVornDatabase(const std::string& cfgPath, int load)
    : m_resultCache(std::make_unique<CVornResultListCache>(this)),
      m_cfg(std::make_unique<CVornFileCFG>()),
      m_ini(std::make_unique<CVornFileINI>()) {
  m_cfg->SetIDX(new CVornFileIDX(), 1);
  // Set before Open, which can return early and replaces the pack only when the project's own one
  // is available.
  m_langPack = VornLangPack::GetDefault();
  Open(cfgPath, load);
}

CVornDatabase::~CVornDatabase() {
  if (m_headsLoaded) UnloadTalkingHeads();
  // Readers and cached sets hold files of the open-file cache: they go first.
  m_header.reset();
  m_treeNos.reset();
  m_sortFiles.reset();
  m_resultCache.reset();
  m_fileCache.reset();
}

// Logs the message, cut to 1,023 characters, and raises the failure flag. It does not end the
// opening; the caller has to return by itself.
void CVornDatabase::Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  VornSearchLog(3, m_indexName, "%s", text);
  m_failed = 1;
}

bool CVornDatabase::Open(const std::string& cfgPath, int load) {
  if (!m_cfg->Load(cfgPath)) {
    Fail("Can't read CFG file - database initialization failed");
    return false;
  }
  m_indexName = m_cfg->GetIndexName();
  if (!m_cfg->IsLoadable()) {
    Fail("Database must be indexed before loading.");
    return false;
  }
  m_indexFolder = m_cfg->GetIndexFolder();
  // A configuration-only open ends here with the name and folder known but no file cache, so
  // OpenFile answers null and the steps after opening that need the cache return 0.
  if (load == 0) {
    m_notLoaded = 1;
    return true;
  }
  // An install that a crash cut short is rolled back before any textbase
  // file is read (the caller holds search access, so no install runs).
  if (std::string why; !vorn::project::RecoverTextbaseInstall(m_indexFolder, why)) {
    Fail("Cannot recover an interrupted textbase install: %s", why.c_str());
    return false;
  }
  if (VornLangPackPtr pack = m_cfg->GetLangPack()) {
    m_langPack = std::move(pack);
  } else {
    // Not a failure: the default pack from the constructor stays in use.
    VornSearchLog(3, m_indexName, "Cannot load langpack '%s'; using default.\n", m_cfg->GetLanguage().c_str());
  }
  vorn::platform::FileStatus st;
  if (vorn::platform::Files().Stat(m_cfg->GetFileINI(), st) != 0) {
    Fail("Can't get status of ini-file");
    return false;
  }
  // Saved result sets carry this as a 32-bit value.
  m_iniTime = static_cast<int32_t>(st.modified);
  // Must come before the file cache is made, because the cache is given the encryption flag that
  // this reads.
  if (!ReadPreload()) return false;
  m_fileCache = std::make_unique<CVornFileCache>(m_indexFolder, m_encrypted != 0, m_cfg->GetDatabaseID(), this);
  if (!m_ini->Load(m_cfg->GetFileINI())) {
    Fail("Can't read INI-file");
    return false;
  }
  NumberTableFields();
  // NumberTableFields returns nothing, so its failure is seen through the flag.
  if (m_failed) return false;
  if (m_ini->GetField(0) == nullptr) {
    // Added after the numbering, which gives field 0 the number 0 whether or not it is defined.
    m_ini->AddField(new CVornField("<dummy general field>", "<dummy general field>", 0, 0));
  }
  if (!OpenIndexTables()) return false;
  m_cfg->PreparePath2URL();
  // The result is not tested: without the address table the database still opens, with an empty
  // table.
  LoadAddressTable();
  return true;
}

// Checks the file's size and hash settings first, then takes the flags and copies the two heads
// that readers use from memory. Each check that fails logs its own message and stops the opening.
bool CVornDatabase::ReadPreload() {
  const std::string path = vorn::format::TextbasePath(m_indexFolder, FileCode(vorn::format::kRowPreload));
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, kPreloadLimit)) {
    Fail("Can't open preload.ini");
    return false;
  }
  if (bytes.size() < vorn::format::kPreloadHeaderBytes) {
    Fail("File %s is corrupted (or wrong version).", path.c_str());
    return false;
  }
  const uint32_t hash = GetU16(bytes.data() + vorn::format::kPreloadHashAt);
  const uint32_t maxHash = GetU16(bytes.data() + vorn::format::kPreloadMaxHashAt);
  // Word buckets are computed with the format's fixed values, so a textbase built with other ones
  // would be searched in the wrong buckets.
  if (hash != vorn::format::kPreloadHash || maxHash != vorn::format::kPreloadMaxHash) {
    Fail("Unsupported word index in %s: HASH %u, MaxHash %u (only HASH 9 and MaxHash 257 are read).", path.c_str(),
         hash, maxHash);
    return false;
  }
  m_hash = static_cast<int>(hash);
  m_maxHash = static_cast<int>(maxHash);
  m_encrypted = bytes[vorn::format::kPreloadScrambledAt] == 1 ? 1 : 0;
  m_highestText = GetU32(bytes.data() + vorn::format::kPreloadHighestTextAt);
  // A copied head must lie in the file and have the size its own count says.
  const auto head = [&](vorn::format::PreloadHead which, std::vector<uint8_t>& out, auto expected) {
    // An entry is a 32-bit offset followed by a 16-bit length.
    const uint32_t entry = vorn::format::PreloadEntryAt(which);
    const uint32_t offset = GetU32(bytes.data() + entry);
    const uint32_t length = GetU16(bytes.data() + entry + 4);
    // At least 2 bytes are needed for the count read below. The sum is made in 64 bits: offset
    // 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32 bits and pass the test.
    if (length < 2 || static_cast<uint64_t>(offset) + length > bytes.size()) return false;
    out.assign(bytes.begin() + offset, bytes.begin() + offset + length);
    return length == expected(GetU16(out.data()));
  };
  if (!head(vorn::format::PreloadHead::WordText, m_textListHead, vorn::format::TextListHeadSize)) {
    Fail("TEXTLIST");
    return false;
  }
  if (!head(vorn::format::PreloadHead::Header, m_headerHead, vorn::format::HeaderHeadSize)) {
    Fail("TEXTHEAD");
    return false;
  }
  return true;
}

// Gives the table fields consecutive numbers from 1 in the order of the definitions, not of their
// field numbers. If fields 3, 7 and 12 are listed in that order and 7 lacks the wildcard rule, 3
// gets 1, 12 gets 2 and 7 keeps -1.
void CVornDatabase::NumberTableFields() {
  for (auto& n : m_tableFields) n = -1;
  int count = 0;
  for (int position = m_ini->GetStartPosition(); position != 0;) {
    const CVornField* field = m_ini->GetNextField(position);
    if (field == nullptr) break;
    const int number = field->GetFieldno();
    // The number is used as an index into m_tableFields, so one outside the array is skipped.
    if (number < 0 || number > static_cast<int>(vorn::format::kMaxDefinedField)) continue;
    const uint32_t rule = field->GetFieldRule();
    if ((rule & FIELDRULE_WILDCARD) != 0 && (rule & FIELDRULE_GENERAL) == 0) {
      m_tableFields[number] = static_cast<int16_t>(++count);
    }
  }
  m_tableFields[0] = 0;
  if (count > static_cast<int>(vorn::format::kMaxTableFields)) {
    Fail("Invalid number of database fields");
    return;
  }
  m_tableFieldCount = count;
}

// The file holds the lowest and highest letter, one byte each, then the rows of both tables
// without a gap as 32-bit little-endian numbers. The members that describe the rows are set last,
// after all checks have passed.
int CVornDatabase::OpenIndexTables() {
  const std::string path = vorn::format::TextbasePath(m_indexFolder, FileCode(vorn::format::kRowTables));
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, kPreloadLimit)) {
    Fail("Can't open Filename Table");
    return 0;
  }
  if (bytes.size() < 2 || bytes[1] < bytes[0]) {
    Fail("File %s is corrupted (or wrong version).", path.c_str());
    return 0;
  }
  const uint8_t lowest = bytes[0], highest = bytes[1];
  const unsigned rowLength = vorn::format::TablesRowEntries(lowest, highest);
  // For letters 97 to 122 a row has 27 entries, or 108 bytes. The 20 rows of table 0 take 2,160
  // bytes and the 61 rows of table 1 take 6,588, so the file needs at least 8,750 bytes with its
  // two letter bytes.
  const size_t sizes[2] = {kTableRows[0] * rowLength * 4, kTableRows[1] * rowLength * 4};
  if (bytes.size() < 2 + sizes[0]) {
    Fail("Can't read WWTable");
    return 0;
  }
  if (bytes.size() < 2 + sizes[0] + sizes[1]) {
    Fail("Can't read NWTable");
    return 0;
  }
  size_t at = 2;
  for (int t = 0; t < 2; ++t) {
    m_tables[t].resize(sizes[t] / 4);
    for (int32_t& v : m_tables[t]) {
      v = static_cast<int32_t>(GetU32(bytes.data() + at));
      at += 4;
    }
  }
  // An empty length (first entry -1) takes the start of the next length
  // with words, so that every length knows where it ends.
  int32_t carry = -1;
  // Walks backwards through table 1 and then table 0, so the carry passes from the first row of
  // table 1 into the last rows of table 0. Starts of 0, -1 and 50 become 0, 50 and 50: the first
  // length ends at 50 and the second is empty. Empty rows at the very end of table 1 keep -1.
  for (int t = 1; t >= 0; --t) {
    for (int row = kTableRows[t] - 1; row >= 0; --row) {
      int32_t& first = m_tables[t][static_cast<size_t>(row) * rowLength];
      if (first == -1) first = carry;
      carry = first;
    }
  }
  m_lowestLetter = lowest;
  m_highestLetter = highest;
  // A row length of 0 is how GetTableRow knows that the tables are not loaded.
  m_rowLength = rowLength;
  return 1;
}

// The table is sized only after a complete read, so a missing or short file leaves it empty and
// not partly filled.
int CVornDatabase::LoadAddressTable() {
  m_addressTable.clear();
  CVornRealFile* file = OpenFile(FileCode(vorn::format::kRowAddress));
  if (file == nullptr) return 0;
  const size_t entries = vorn::format::kAddressHeadEntries;
  std::vector<uint8_t> bytes(entries * 4);
  if (file->ReadAt(0, bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) return 0;
  m_addressTable.resize(entries);
  for (size_t i = 0; i < entries; ++i) m_addressTable[i] = GetU32(bytes.data() + 4 * i);
  return 1;
}

// ---- steps after opening ----------------------------------------------------------------

int CVornDatabase::OpenTreeNosFile() {
  // There is no cache after a configuration-only open, or after one that failed before making it.
  if (!m_fileCache) return 0;
  m_treeNos = std::make_unique<CVornFile>(*this, FileCode(vorn::format::kRowTreeNos));
  // Tells that the reader was made; whether the file could be opened is not tested here.
  return 1;
}

int CVornDatabase::OpenHeaderFile() {
  if (!m_fileCache) return 0;
  m_header = std::make_unique<CVornHeaderFile>(*this);
  return 1;
}

int CVornDatabase::OpenDocumentList() {
  std::lock_guard<std::mutex> lock(m_dictMutex);
  return m_documents.Open(vorn::format::TextbasePath(m_indexFolder, FileCode(vorn::format::kRowDocDict)));
}

// Goes through the document types and fills two parallel arrays indexed by type: the wrapper, and
// the library it must go back to. A type without a usable handler keeps null in both, and
// GetParser reports it when asked.
void CVornDatabase::LoadTalkingHeads() {
  if (m_headsLoaded) return;
  m_headsLoaded = 1;
  CVornFileIDX* idx = m_cfg->GetIDX();
  const int types = idx != nullptr ? idx->GetNumOfFileTypes() : 0;
  m_wrappers.assign(static_cast<size_t>(types), nullptr);
  m_wrapperLibrary.assign(static_cast<size_t>(types), nullptr);
  for (int i = 0; i < types; ++i) {
    const CVornFileType* type = idx->GetFileType(i);
    if (type == nullptr) continue;
    // Read before the handler is looked for, so the field definitions of a type are there even
    // when its handler does not load.
    m_ini->ReadFTD(i, ConnectPaths(m_cfg->GetCFGFolder(), type->GetFTDfileName()), 1, 0);
    // One library per format, shared by every type of that format; a format
    // that failed to load is not tried again.
    auto& library = m_libraries[type->GetFormat()];
    // A library that failed to load stays in the map, which is what keeps the next type of the
    // same format from trying it again.
    if (!library) {
      library = std::make_unique<VornHandlerLibrary>();
      if (!library->Load(type->GetFormat())) {
        VORN_TRACE(VORN_SEARCH_TRACE, 2, "Document handler of format '%s': %s", type->GetFormat().c_str(),
                   library->GetError().c_str());
      }
    }
    if (!library->IsLoaded()) continue;
    VornTHWrapper* wrapper = library->GetWrapper(m_cfg->GetFileName(), i);
    if (wrapper != nullptr) {
      // Shown pages are cut with the pack that cut them for the index, so
      // every word found is also marked.
      VornLangPackPtr pack = VornLangPack::Get(m_cfg->GetLanguageOf(*type));
      wrapper->SetLangPack(pack ? std::move(pack) : m_langPack);
    }
    m_wrappers[static_cast<size_t>(i)] = wrapper;
    // The plain pointer stays good while the map holds the library, until UnloadTalkingHeads
    // clears it.
    m_wrapperLibrary[static_cast<size_t>(i)] = library.get();
  }
}

// Wrappers go back to their libraries before the libraries are destroyed. Clearing the flag lets
// LoadTalkingHeads run again.
void CVornDatabase::UnloadTalkingHeads() {
  for (size_t i = 0; i < m_wrappers.size(); ++i) {
    if (m_wrappers[i] != nullptr && m_wrapperLibrary[i] != nullptr) m_wrapperLibrary[i]->ReleaseWrapper(m_wrappers[i]);
  }
  m_wrappers.clear();
  m_wrapperLibrary.clear();
  m_libraries.clear();
  m_headsLoaded = 0;
}

// Takes a parser from the type's wrapper and gives it an output of its own, with writing switched
// on. Each parser obtained here has to go through ReleaseParser, which deletes that output.
VornParseFile* CVornDatabase::GetParser(int fileType) {
  VornTHWrapper* wrapper =
      fileType >= 0 && static_cast<size_t>(fileType) < m_wrappers.size() ? m_wrappers[static_cast<size_t>(fileType)] : nullptr;
  // Type -1, which the dictionary gives for an unknown text, ends here too, as do numbers past the
  // last type.
  if (wrapper == nullptr) {
    VORN_TRACE(VORN_SEARCH_TRACE, 2,
               "There is talking head DLL of type no.%d, check \"HKEY_LOCAL_MACHINE\\Software\\VORN\\Divezov Uzoro\"\n",
               fileType);
    return nullptr;
  }
  VornParseFile* parser = wrapper->GetHighlightParser();
  if (parser == nullptr) return nullptr;
  if (VornOutput* output = parser->CreateOutput()) {
    output->CloseCurrentFile();
    parser->SetOutput(output);
  }
  parser->SetWrite(1);
  parser->MakeSectionFromContents(1);
  return parser;
}

int CVornDatabase::ReleaseParser(int fileType, VornParseFile* parser) {
  if (parser == nullptr) return 0;
  VornTHWrapper* wrapper =
      fileType >= 0 && static_cast<size_t>(fileType) < m_wrappers.size() ? m_wrappers[static_cast<size_t>(fileType)] : nullptr;
  // The output goes first, since the parser belongs to the handler again after the next call.
  parser->DeleteOutput();
  return wrapper != nullptr ? wrapper->FreeHighlightParser(parser) : 0;
}

int CVornDatabase::GetFileTypeCount() const { return m_cfg->GetNumOfFileTypes(); }

// ---- files, words, tables ---------------------------------------------------------------

CVornRealFile* CVornDatabase::OpenFile(uint32_t fileCode) {
  return m_fileCache ? m_fileCache->GetFile(fileCode) : nullptr;
}

std::string& CVornDatabase::GetHeaderString(std::string& out, uint32_t key) {
  // The string is overwritten even without a header reader, so a caller that reuses it does not
  // see the title of an earlier text.
  out = m_header ? m_header->GetHeaderString(key) : std::string();
  return out;
}

uint32_t CVornDatabase::MakeWordCode(uint32_t code, uint32_t part) const {
  return m_hash == vorn::format::kPreloadHash ? vorn::format::WithField(code, part) : 0;
}

// MaxHash is the format's (a textbase with another one does not open).
uint32_t CVornDatabase::HashName(std::string_view word) const { return vorn::format::WordBucket(word); }

uint32_t CVornDatabase::LookupWord(std::string_view word, unsigned field) {
  // The index reader is made for this one call, so threads looking up words share no reader
  // object.
  return CVornWordIndex(*this).Lookup(word, field);
}

std::string& CVornDatabase::ToIndex(std::string& word) const { return m_langPack->ToIndex(word); }

// Rows lie one after another, so with 27 entries a row, length 3 starts at entry 54. Length 0 is
// refused because it would give row -1.
const int32_t* CVornDatabase::GetTableRow(int table, unsigned length) const {
  if (table < 0 || table > 1 || length == 0 || length > static_cast<unsigned>(kTableRows[table]) || m_rowLength == 0) {
    return nullptr;
  }
  return m_tables[table].data() + static_cast<size_t>(length - 1) * m_rowLength;
}

int CVornDatabase::GetTableFieldNumber(int field) const {
  return field >= 0 && field <= static_cast<int>(vorn::format::kMaxDefinedField) ? m_tableFields[field] : -1;
}

// The lock is held during the read, so two threads asking for the same file do not both read it.
// The shared pointer lets a caller keep the page without holding the lock.
std::shared_ptr<const std::vector<uint8_t>> CVornDatabase::GetTextListFileHead(uint32_t fileCode) {
  std::lock_guard<std::mutex> lock(m_partMutex);
  const auto it = m_listHeads.find(fileCode);
  if (it != m_listHeads.end()) return it->second;
  CVornRealFile* file = OpenFile(fileCode);
  if (file == nullptr) return nullptr;
  auto head = std::make_shared<std::vector<uint8_t>>(vorn::format::kTextListPage);
  const int64_t got = file->ReadAt(0, head->data(), head->size());
  // Fewer than 2 bytes count as unreadable. Nothing is stored then, so a later call tries again.
  if (got < 2) return nullptr;
  // A file shorter than a page gives a shorter head; readers must go by the size of the vector.
  head->resize(static_cast<size_t>(got));
  m_listHeads.emplace(fileCode, head);
  return head;
}

CVornSortFiles& CVornDatabase::GetSortFiles() {
  // Threads that arrive during the construction wait for it to finish. The object is not replaced
  // afterwards, so the reference holds for the life of the database.
  std::call_once(m_sortOnce, [this] { m_sortFiles = std::make_unique<CVornSortFiles>(*this); });
  return *m_sortFiles;
}

const SortedTableWords& CVornDatabase::GetSortedTableWords() {
  std::call_once(m_sortedWordsOnce, [this] { m_sortedWords = std::make_unique<SortedTableWords>(*this); });
  return *m_sortedWords;
}

const std::vector<uint8_t>* CVornDatabase::GetResidentFile(uint32_t code) {
  using namespace vorn::format;
  static constexpr FileRow kRows[] = {kRowAddress, kRowLocation, kRowHeader};
  // Each slot belongs to the row at the same index, so a file added to the list needs a slot in
  // m_resident as well.
  static_assert(std::size(kRows) == std::tuple_size_v<decltype(m_resident)>);
  size_t slot = 0;
  while (slot < std::size(kRows) && FileCode(kRows[slot]) != code) ++slot;
  if (slot == std::size(kRows)) return nullptr;
  ResidentFile& resident = m_resident[slot];
  // The outcome is settled once for the life of the database. After a failed read the flag stays
  // used and valid stays false, so callers keep getting null and read the file in blocks.
  std::call_once(resident.once, [&] {
    CVornFile file(*this, code);
    const int64_t size = file.GetSize();
    if (!file.IsValid() || size <= 0 || size > kResidentFileLimit) return;
    resident.bytes.resize(static_cast<size_t>(size));
    if (file.ReadAt(0, resident.bytes.data(), resident.bytes.size()) != size) {
      resident.bytes.clear();
      return;
    }
    // Set as the last step, so a file that is too large or was read short is not offered.
    resident.valid = true;
  });
  return resident.valid ? &resident.bytes : nullptr;
}

// Paragraphs and sentences have a flag and a slot each, so asking for one does not load the other.
// A file that is empty, too large or unreadable leaves the slot null for good, without a second
// try.
const VornDecodedUnits* CVornDatabase::GetDecodedUnits(bool paragraphs) {
  const size_t slot = paragraphs ? 1 : 0;
  std::call_once(m_unitsOnce[slot], [&] {
    CVornFile file(*this, vorn::format::FileCode(paragraphs ? vorn::format::kRowParag : vorn::format::kRowSentence));
    const int64_t size = file.GetSize();
    if (!file.IsValid() || size <= 0 || size > m_unitDecodeLimit) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (file.ReadAt(0, bytes.data(), bytes.size()) != size) return;
    m_units[slot] = std::make_unique<VornDecodedUnits>(bytes);
  });
  return m_units[slot].get();
}

int CVornDatabase::GetDocumentFileName(uint32_t textNo, std::string& path) {
  // The dictionary has no lock of its own here, so both look-ups and its opening take this mutex.
  std::lock_guard<std::mutex> lock(m_dictMutex);
  return m_documents.GetFileName(textNo, path);
}

int CVornDatabase::GetDocumentFileType(uint32_t textNo) {
  std::lock_guard<std::mutex> lock(m_dictMutex);
  return m_documents.GetFileType(textNo);
}

// ---- CVornDocumentRef ------------------------------------------------------------------

void CVornDocumentRef::Attach(CVornDatabase* db, uint32_t textNo) {
  m_db = db;
  m_textNo = textNo;
  // Cleared before the look-up, so a reference attached again, even to a null database, keeps
  // nothing of its former document.
  m_fileName.clear();
  m_fileType = -1;
  if (db == nullptr) return;
  if (db->GetDocumentFileName(textNo, m_fileName)) {
    m_fileType = db->GetDocumentFileType(textNo);
  } else {
    m_fileName.clear();
  }
}

int CVornDocumentRef::ReadText(VornInput* input) const {
  if (m_db == nullptr || input == nullptr) return 0;
  // Text number 0 and dynamic indexes skip the stored text and go to the document's file. For the
  // others a missing or damaged stored text returns 0 without falling back on the file.
  if (m_textNo != 0 && !m_db->GetCFG().IsDynamicIndex()) {
    CVornTextFile text(*m_db, m_textNo);
    if (text.GetOffset() <= 0) return 0;
    std::string stored = text.TakeText();
    // Tested before the text is handed over, so the input is left untouched when the stored text
    // is cut short.
    if (text.IsDamaged()) return 0;
    input->SetString(std::move(stored));
    return 1;
  }
  if (m_fileName.empty()) return 0;
  std::string contents;
  if (!vorn::platform::ReadFile(m_fileName, contents)) return 0;
  input->SetString(std::move(contents));
  return 1;
}

}  // namespace vorn::search
