#pragma once
// CVornDatabase: one opened textbase. It holds the project's configuration
// and field definitions, the language pack, the tables the readers keep in
// memory (the letter-range tables of the word table, the address table of
// the position index, the heads of the text-list and title stores from the
// preload file), the open-file cache, the result-list cache, the sort
// readers, and one document handler per document type of the project.
//
// The search server makes one object per running project and keeps it under
// a 16-bit database number; query nodes, result lists and readers carry the
// number and reach the object through the host (search_host.h).
//
// Opening (the constructor) never throws: the first failing step writes its
// message to the log under the project's name and sets the failure flag.
// After a successful open the server calls OpenTreeNosFile, OpenHeaderFile,
// OpenDocumentList and LoadTalkingHeads, in that order.
//
// Threads: built and destroyed by one thread while no query uses it; then any
// number of query threads may use it at once. Its caches and readers carry
// their own locks; the document dictionary is serialised here.
#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "format/layouts.h"
#include "search/readers/file_cache.h"
#include "support/project/doc_dictionary.h"
#include "support/text/language_pack.h"

class CVornFileCFG;
class CVornFileINI;
class VornHandlerLibrary;
class VornInput;
class VornParseFile;
class VornTHWrapper;

namespace vorn::search {

class SortedTableWords;
class VornDecodedUnits;
class CVornHeaderFile;
class CVornResultListCache;
class CVornSortFiles;

// Field number that stands for "all fields" in word keys.
inline constexpr unsigned VORN_ALL_FIELDS = vorn::format::kAllFields;

class CVornDatabase {
 public:
  // Letter-range tables of the word table (INDEX/TABLES): table 0 has 20
  // rows (words of 1-20 bytes that occur in table fields), table 1 has 61.
  static constexpr int kTableRows[2] = {vorn::format::kTableSection0Lengths, vorn::format::kTableSection1Lengths};

  // Opens the textbase of the project whose configuration file is cfgPath.
  // With load 0 only the configuration is read (the not-loaded flag is set).
  CVornDatabase(const std::string& cfgPath, int load);
  virtual ~CVornDatabase();
  CVornDatabase(const CVornDatabase&) = delete;
  CVornDatabase& operator=(const CVornDatabase&) = delete;

  // The title line stored for text `key` (empty when none); returns out.
  virtual std::string& GetHeaderString(std::string& out, uint32_t key);

  // 1 once any step of opening failed.
  int IsFailed() const { return m_failed; }
  int IsNotLoaded() const { return m_notLoaded; }

  // ---- Steps after opening (server, once, before the first query)
  int OpenTreeNosFile();
  int OpenHeaderFile();
  // Binds the document dictionary (TEXT/DICT.TBX). 1 on success.
  int OpenDocumentList();
  // Loads the document handler of every document type (once). A type whose
  // handler cannot be loaded is skipped here and reported by GetParser.
  void LoadTalkingHeads();
  void UnloadTalkingHeads();
  // A highlight parser of the document type with its own output, ready to
  // write; null (and a trace line) when the type has no handler. Give it back
  // with ReleaseParser. Any thread.
  VornParseFile* GetParser(int fileType);
  // Deletes the parser's output and gives the parser back to its handler;
  // the handler's answer (0 when the type has no handler).
  int ReleaseParser(int fileType, VornParseFile* parser);
  // Number of document types of the project.
  int GetFileTypeCount() const;

  // ---- Files
  // The file of a code through the open-file cache; null without a cache.
  CVornRealFile* OpenFile(uint32_t fileCode);
  CVornFileCache* GetFileCache() const { return m_fileCache.get(); }
  // Reads INDEX/TABLES into the letter-range tables. 1 or 0 (with a message).
  int OpenIndexTables();
  // Reads the head of INDEX/ADDRESS; on failure the table stays empty.
  int LoadAddressTable();

  // ---- Words
  // `code` with the field bits (16-22) replaced by the low bits of `part`;
  // 0 when the textbase's HASH is not the one this library reads.
  uint32_t MakeWordCode(uint32_t code, uint32_t part) const;
  // The bucket of a word: h = (h * 2) XOR byte (16 bits), mod MaxHash.
  uint32_t HashName(std::string_view word) const;
  // The word key of a word (index form) in a field (126 = all fields): 0
  // when the word is not in the word table.
  uint32_t LookupWord(std::string_view word, unsigned field);
  // The language pack's index form of a word, in place; returns word.
  std::string& ToIndex(std::string& word) const;

  // ---- Identity and settings
  std::string GetIndexFolder() const { return m_indexFolder; }
  std::string GetIndexName() const { return m_indexName; }
  int16_t GetDatabaseNumber() const { return m_number; }
  void SetDatabaseNumber(int16_t number) { m_number = number; }
  uint32_t GetHighestTextNumber() const { return m_highestText; }
  // Modification time of the field-definition file when the database was
  // opened; saved result sets carry it.
  int32_t GetFieldDefinitionTime() const { return m_iniTime; }
  int IsEncrypted() const { return m_encrypted; }
  int GetHash() const { return m_hash; }
  int GetMaxHash() const { return m_maxHash; }
  const VornLangPack& GetLangPack() const { return *m_langPack; }
  const VornLangPackPtr& GetLangPackPtr() const { return m_langPack; }
  CVornFileCFG& GetCFG() const { return *m_cfg; }
  CVornFileINI& GetINI() const { return *m_ini; }

  // ---- Document dictionary (serialised: any thread)
  // 1 and the document's path; 0 (path empty) when the text has no record.
  int GetDocumentFileName(uint32_t textNo, std::string& path);
  // The document type of a text; -1 when the text has no record.
  int GetDocumentFileType(uint32_t textNo);

  // ---- In-memory tables for the readers
  uint8_t GetLowestLetter() const { return m_lowestLetter; }
  uint8_t GetHighestLetter() const { return m_highestLetter; }
  // Row (length - 1) of table 0 or 1: (highest - lowest + 2) entries, -1 for
  // none (the first entry of an empty row is filled from the rows after it).
  // Null for a row outside the table or before OpenIndexTables succeeded.
  const int32_t* GetTableRow(int table, unsigned length) const;
  // Entries per row.
  unsigned GetTableRowLength() const { return m_rowLength; }
  // A field's number among the table fields (1..n), 0 for field 0, -1 for a
  // field that is not a table field.
  int GetTableFieldNumber(int field) const;
  int GetTableFieldCount() const { return m_tableFieldCount; }
  // The head of INDEX/WORDTEXT as the preload file copies it.
  const std::vector<uint8_t>& GetTextListHead() const { return m_textListHead; }
  // The head of TEXT/HEADER as the preload file copies it.
  const std::vector<uint8_t>& GetHeaderHead() const { return m_headerHead; }
  // MaxHash + 1 offsets into INDEX/ADDRESS; empty when it could not be read.
  const std::vector<uint32_t>& GetAddressTable() const { return m_addressTable; }
  // The head page (16384 bytes) of a text-list file read from the file
  // itself (a WORDTEXT part INDEX/WRDTXT%02d, or INDEX/NUMB%04d), read once
  // and kept; null when it cannot be read. Any thread.
  std::shared_ptr<const std::vector<uint8_t>> GetTextListFileHead(uint32_t fileCode);

  // ---- Owned readers and caches
  CVornFile* GetTreeNosFile() const { return m_treeNos.get(); }
  CVornHeaderFile* GetHeaderFile() const { return m_header.get(); }
  // The sort readers, made on first use. Any thread.
  CVornSortFiles& GetSortFiles();
  CVornResultListCache& GetResultListCache() const { return *m_resultCache; }
  // The table words in byte order for wildcard terms, read on first use
  // (see sorted_words.h). Any thread.
  const SortedTableWords& GetSortedTableWords();
  // The whole of one of the files that searches read again and again
  // (INDEX/ADDRESS and LOCATION for every word of a proximity search,
  // TEXT/HEADER for every title of a page), read on first use and kept, so
  // their readers take bytes in place instead of reading blocks each time. Null for other files, for a file larger than kResidentFileLimit
  // (read as before), and when it cannot be read. Any thread.
  const std::vector<uint8_t>* GetResidentFile(uint32_t code);
  static constexpr int64_t kResidentFileLimit = int64_t{64} << 20;
  // The unit data of every text (INDEX/PARAG or SENTENCE) decoded once on
  // first use (position_readers.h); null when the file is larger than
  // kResidentFileLimit or cannot be read. Any thread.
  const VornDecodedUnits* GetDecodedUnits(bool paragraphs);
  // Test hook: unit files larger than `bytes` are not decoded (as those past
  // kResidentFileLimit are not), so a small textbase reads its units the
  // way a large one does. Before the first GetDecodedUnits.
  void SetUnitDecodeLimitForTest(int64_t bytes) { m_unitDecodeLimit = bytes; }

 private:
  void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool Open(const std::string& cfgPath, int load);
  bool ReadPreload();
  void NumberTableFields();

  std::string m_indexName;
  std::string m_indexFolder;
  int m_failed = 0;
  int m_notLoaded = 0;
  int64_t m_unitDecodeLimit = kResidentFileLimit;
  int32_t m_iniTime = 0;
  std::unique_ptr<CVornFileCache> m_fileCache;
  std::unique_ptr<CVornResultListCache> m_resultCache;
  uint32_t m_highestText = 0;
  uint8_t m_lowestLetter = 0;
  uint8_t m_highestLetter = 0;
  unsigned m_rowLength = 0;
  std::vector<int32_t> m_tables[2];
  int16_t m_tableFields[vorn::format::kMaxDefinedField + 1] = {};
  int m_tableFieldCount = 0;
  std::unique_ptr<CVornFile> m_treeNos;
  std::unique_ptr<CVornFileCFG> m_cfg;
  std::mutex m_dictMutex;
  CVornFileDict m_documents;
  std::unique_ptr<CVornFileINI> m_ini;
  int m_headsLoaded = 0;
  std::unique_ptr<CVornHeaderFile> m_header;
  int16_t m_number = -1;
  VornLangPackPtr m_langPack;
  std::vector<VornTHWrapper*> m_wrappers;
  std::map<std::string, std::unique_ptr<VornHandlerLibrary>> m_libraries;
  std::vector<VornHandlerLibrary*> m_wrapperLibrary;  // per type, the library its wrapper came from
  int m_encrypted = 0;
  int m_maxHash = vorn::format::kPreloadMaxHash;
  int m_hash = vorn::format::kPreloadHash;
  std::vector<uint8_t> m_textListHead;
  std::vector<uint8_t> m_headerHead;
  std::once_flag m_sortOnce;
  std::unique_ptr<CVornSortFiles> m_sortFiles;
  std::once_flag m_sortedWordsOnce;
  std::unique_ptr<SortedTableWords> m_sortedWords;
  struct ResidentFile {
    std::once_flag once;
    bool valid = false;
    std::vector<uint8_t> bytes;
  };
  std::array<ResidentFile, 3> m_resident;
  std::array<std::once_flag, 2> m_unitsOnce;
  std::array<std::unique_ptr<VornDecodedUnits>, 2> m_units;
  std::vector<uint32_t> m_addressTable;
  std::mutex m_partMutex;
  std::map<uint32_t, std::shared_ptr<const std::vector<uint8_t>>> m_listHeads;
};

// A document of a database as the result and document pages use it.
class CVornDocumentRef {
 public:
  CVornDocumentRef() = default;
  // File type and file name from the document dictionary (an unknown text
  // gives an empty name and type -1).
  void Attach(CVornDatabase* db, uint32_t textNo);
  // Gives the document's text to a handler's input: the stored text of the
  // textbase when the text number is not 0 and the project is not a dynamic
  // index, else the document's own file. 1, or 0 when there is nothing to
  // read (no name, no such file, no stored text, a stored text cut short).
  int ReadText(VornInput* input) const;

  CVornDatabase* m_db = nullptr;
  uint32_t m_textNo = 0;
  int m_fileType = -1;
  std::string m_fileName;
};

}  // namespace vorn::search
