#pragma once
// The index request of a project: its document types (file types) and, per
// type, the files and folders to index.
//
// The file types' names, formats, languages and field-template ("FTD")
// files live in the project's configuration (sections "FileType<n>", see
// LoadFileTypes); filters and entries live in the index-request file (".idx"),
// read and written here:
//
//   (empty line)
//   [File Type List]
//   File Types=<count>
//   <name>[,<filters>]            one line per type; name quoted when it holds
//                                 a blank or a comma
//   (empty line)
//   [Files to Index]
//   then per type: an empty line, "[<name>]" (never quoted), one line per
//   entry, an empty line.
//
// Entry lines: "F,<path>" for a file, "D,<path>[,<S><sep><filters>]" for a
// folder (S: subfolders included; sep "," when filters follow); the path is
// quoted when it holds a comma. E.g. "D,/docs,S,*.htm", "D,/docs,*.htm".
//
// None of these classes locks; use one object from one thread at a time.
#include <memory>
#include <string>
#include <vector>

class CVornProfileReader;
class CVornProfileWriter;
class INIWorker;
class CDirScan;

// One entry: a single file or a folder to scan.
class CVornFileIDXitem {
 public:
  enum IDXitemType : int { IDX_FILE = 0, IDX_FOLDER = 1 };

  CVornFileIDXitem() = default;  // an empty file entry
  CVornFileIDXitem(std::string path, int type, int subdirs, std::string filters);

  const std::string& GetName() const { return m_path; }
  void SetName(std::string path) { m_path = std::move(path); }
  int GetType() const { return m_type; }
  void SetType(int type) { m_type = type; }
  int IsFolder() const { return m_type == IDX_FOLDER ? 1 : 0; }
  int GetSubdirs() const { return m_subdirs; }
  void SetSubdirs(int subdirs) { m_subdirs = subdirs; }
  const std::string& GetFilters() const { return m_filters; }
  void SetFilters(std::string filters) { m_filters = std::move(filters); }

  // Parses an entry line. 1 on success; 0 (entry unchanged) for any other
  // form: not "D," or "F,", or an empty path.
  int Read(const std::string& line);
  // The entry line (see the file comment).
  void Write(std::string& line) const;

 private:
  int m_type = IDX_FILE;
  std::string m_path;
  int m_subdirs = 0;        // folders only
  std::string m_filters;    // folders only; empty: the file type's filters
};

// One document type and its entries.
class CVornFileType {
 public:
  // Progress of a walk over the files of the entries (see GetNextFilePath).
  struct Scan;
  struct ScanDeleter {
    void operator()(Scan* scan) const;
  };
  using ScanPosition = std::unique_ptr<Scan, ScanDeleter>;

  CVornFileType();
  CVornFileType(std::string name, std::string filters);
  CVornFileType(std::string name, std::string ftdFileName, std::string format, std::string filters);
  CVornFileType(std::string name, std::string ftdFileName, std::string format, std::string filters,
                std::string language);
  ~CVornFileType();
  CVornFileType(const CVornFileType& other);
  CVornFileType& operator=(const CVornFileType& other);

  const std::string& GetName() const { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }
  const std::string& GetFilters() const { return m_filters; }
  void SetFilters(std::string filters) { m_filters = std::move(filters); }
  const std::string& GetFormat() const { return m_format; }
  void SetFormat(std::string format) { m_format = std::move(format); }
  const std::string& GetLanguage() const { return m_language; }
  void SetLanguage(std::string language) { m_language = std::move(language); }
  const std::string& GetFTDfileName() const { return m_ftd; }
  void SetFTDfileName(std::string name) { m_ftd = std::move(name); }

  int GetNumOfIDXitems() const { return static_cast<int>(m_items.size()); }
  // Null when i is out of range.
  CVornFileIDXitem* GetIDXitem(int i);
  const CVornFileIDXitem* GetIDXitem(int i) const;
  // Takes ownership (null is refused with -1) / adds a copy. The new index.
  int AddIDXitem(std::unique_ptr<CVornFileIDXitem> item);
  int AddIDXitem(const CVornFileIDXitem& item);
  void DeleteIDXitem(int i);
  void DeleteAllIDXitems() { m_items.clear(); }

  // Walking the files the entries name, in entry order: a file entry gives
  // its path; a folder entry gives the files of a directory scan with its own
  // filters (else this type's), into subfolders when its flag is set.
  // GetStartPosition gives null when there are no entries. GetNextFilePath
  // gives 1 and the next path, or 0 at the end, when it also releases the
  // position (sets it to null). CloseScan abandons a walk.
  ScanPosition GetStartPosition() const;
  int GetNextFilePath(ScanPosition& position, std::string& path) const;
  void CloseScan(ScanPosition& position) const;

 private:
  std::string m_name;
  std::string m_filters;
  std::string m_format;
  std::string m_language;
  std::string m_ftd;
  std::vector<std::unique_ptr<CVornFileIDXitem>> m_items;
};

// The file types of a project; entry and filter calls act on the current one.
class CVornFileIDX {
 public:
  CVornFileIDX() = default;
  virtual ~CVornFileIDX();
  CVornFileIDX(const CVornFileIDX&) = delete;
  CVornFileIDX& operator=(const CVornFileIDX&) = delete;

  // Deletes all file types; none is current.
  void Reset();
  // The same, under the names the server's project wizard uses.
  void Init() { Reset(); }
  void Cleanup() { Reset(); }

  int GetNumOfFileTypes() const { return static_cast<int>(m_types.size()); }
  // Null when out of range / unknown.
  CVornFileType* GetFileType(int i);
  const CVornFileType* GetFileType(int i) const;
  CVornFileType* GetFileType(const std::string& name);
  // Index of the type of that exact (case-sensitive) name; -1 when unknown.
  int FindFileType(const std::string& name) const;
  // Replaces type i (takes ownership; out of range or null: nothing happens).
  void SetFileType(int i, std::unique_ptr<CVornFileType> type);
  // Appends (takes ownership); the first type added becomes current when none
  // is. Returns the new index, -1 for null.
  int AddFileType(std::unique_ptr<CVornFileType> type);
  void RemoveFileType(int i);
  // An index in range selects that type; any other clears the current type.
  void SetCurrentFileType(int i);
  int GetCurrentFileTypeIndex() const { return m_current; }
  CVornFileType* GetCurrentFileType();

  // On the current type (empty text, 0, null or nothing without one).
  std::string GetFilters() const;
  void SetFilters(const std::string& filters);
  std::string GetFTDfileName() const;
  void SetFTDfileName(const std::string& name);
  int GetNumOfIDXitems() const;
  CVornFileIDXitem* GetIDXitem(int i);
  int AddIDXitem(const CVornFileIDXitem& item);  // -1 without a current type
  void DeleteIDXitem(int i);
  void DeleteAllIDXitems();

  // The index-request file. Load(path): 0 (errno set) when the file cannot be
  // opened, else as Load(reader). Save(path): replaces the file atomically;
  // 0 (errno set, old file whole) when it cannot be written.
  int Load(const std::string& path);
  int Save(const std::string& path) const;
  // Load(reader): 0 only when the reader has no stream. Missing sections and
  // short files read what is there. Entry lines that do not parse are
  // skipped, each noted in GetLoadWarnings() for the caller to report. When
  // no type is current afterwards, the first becomes current.
  int Load(CVornProfileReader& reader);
  // 0 when the writer has no stream, else 1.
  int Save(CVornProfileWriter& writer) const;
  // The full text that Save writes.
  std::string ToText() const;
  // Messages about lines the last Load skipped ("<file>(<line>): ...").
  const std::vector<std::string>& GetLoadWarnings() const { return m_warnings; }

  // The configuration side: "File Types" in the worker's current section and
  // "Name", "FTD", "Format", "Language" in each "FileType<n>" (n from 1).
  // LoadFileTypes replaces all types (filters empty; a missing or 0 count
  // gives none); SaveFileTypes quotes a name or FTD that holds a blank. Both
  // return 1; a failed write gives 0 or raises VornINIException as the
  // worker's throw flag says. The worker's current section stays.
  int LoadFileTypes(INIWorker& worker);
  int SaveFileTypes(INIWorker& worker) const;

 private:
  std::vector<std::unique_ptr<CVornFileType>> m_types;
  int m_current = -1;
  std::vector<std::string> m_warnings;
};
