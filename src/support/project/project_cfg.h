#pragma once
// The configuration file of a project (".cfg"): its name (also its database
// ID), folders, language, the names of its other project files, its update
// schedule, its index status and its path-to-URL map. Every other project
// file is found through it; the indexer, the search library, the server and
// the document handlers open a project by loading its ".cfg".
//
// Layout, in the order Save writes it (keys missing on load take the default
// in brackets):
//   [General Definitions]  IndexName (required), IndexFolder [""],
//       IndexDynamic [0], Language [""], RTLResultView YES/NO [NO],
//       ToolbarURL [""], ToolbarSize ["80"], UseSpider YES/NO [NO],
//       File Types (only with a file-type object attached) [none],
//       Loadable YES/NO (written only by the update marks) [NO]
//   [FileType<n>]          Name, FTD, Format, Language (see index_request.h)
//   [File Names]           INIFile, IDXFile, FINFile, LOGFile, SFMFile,
//       LCLFile, SPDFile, AccessFile, TempFolder [all ""]
//   [Schedule]             Unit [0], Mask [0], Time (seconds) [0],
//       Automatic [0], ReplaceLater [0], Encrypted [0], Index OK YES/NO [YES],
//       Last Index Time "%H:%M:%S %d/%m/%Y" local [time 0]
//   [Path2URL]             Count, Path<i>, URL<i> (see path_to_url.h)
//
// Project file names: an empty stored name stands for the index name plus
// the file's extension; a relative name is resolved against the folder of
// the ".cfg" file; the stored form is what Save writes back.
//
// Every write reaches the file in one atomic replace: a failed or interrupted
// save leaves the previous file whole, and other keys, sections and comments
// of the file stay as they were.
//
// Not thread-safe: one object per thread (the file itself may be read and
// written by several processes; each write is atomic).
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "support/project/path_to_url.h"
#include "support/project/update_schedule.h"

class CVornFileIDX;
class CVornFileType;
class INIWorker;
class VornLangPack;

class CVornFileCFG {
 public:
  // Empty: every member reset.
  CVornFileCFG();
  // Loads the file; the result is not reported (see IsLoadable,
  // GetIndexName, or call Load).
  explicit CVornFileCFG(const std::string& path);
  // Deletes the file-type object when this object owns it.
  ~CVornFileCFG();
  CVornFileCFG(const CVornFileCFG&) = delete;
  CVornFileCFG& operator=(const CVornFileCFG&) = delete;

  // 1 on success; 0 when the file cannot be read (object unchanged) or has
  // no "IndexName" (object reset, file name set). Never raises.
  int Load(const std::string& path);
  // Loads through a worker pointed at the file (its file name becomes this
  // object's). Never raises, whatever the worker's throw flag.
  int Load(INIWorker& worker);

  // Writes to the file's own path in one atomic replace. 1 on success; 0 (the
  // old file whole, nothing raised) when the name is empty or the write fails.
  int Save();
  // Sets the file name first, then Save.
  int SaveAs(const std::string& path);
  // Writes through the given worker (use a batch for one atomic write). 1 on
  // success; a failed write gives 0, or raises VornINIException when the
  // worker's throw flag is set.
  int Save(INIWorker& worker);

  // Sets name, index folder and dynamic flag, clears the loadable flag and
  // applies the defaults. The file is written by a later SaveAs. Returns 1.
  int Create(const std::string& indexName, const std::string& indexFolder, int dynamic);
  // Empties every string except the file name, the configuration folder,
  // the toolbar URL and size; numbers and flags 0 except last-update-OK (1);
  // no schedule, last update time 0. Keeps the map and the file types.
  void Reset();

  // The ".cfg" path; the configuration folder is the part before its last
  // "/", or the current directory for a bare name.
  void SetFileName(const std::string& path);

  // ---- Getters (copies)
  std::string GetFileName() const { return m_fileName; }
  std::string GetCFGFolder() const { return m_cfgFolder; }
  std::string GetIndexName() const { return m_indexName; }
  std::string GetDatabaseID() const { return m_indexName; }
  std::string GetIndexFolder() const { return m_indexFolder; }
  std::string GetTempFolder() const { return m_tempFolder; }
  std::string GetLanguage() const { return m_language; }
  std::string GetToolbarURL() const { return m_toolbarURL; }
  std::string GetToolbarSize() const { return m_toolbarSize; }
  // Resolved paths of the project files (see the file comment).
  std::string GetFileINI() const;
  std::string GetFileIDX() const;
  std::string GetFileFIN() const;
  std::string GetFileLOG() const;
  std::string GetFileLCL() const;
  std::string GetFileSFM() const;
  std::string GetFileSPD() const;
  std::string GetAccessFile() const;
  // Where the indexer builds the textbase: "<temp folder>/index" with the
  // replace-later flag set, else the index folder.
  std::string GetIndexDestFolder() const;
  // The path translated by the path-to-URL map (call PreparePath2URL once
  // after changing the map); an unmapped path comes back unchanged.
  std::string GetURL(const std::string& path) const;
  void GetURL(std::string& url, const std::string& path) const { url = GetURL(path); }

  int IsDynamicIndex() const { return m_dynamic; }
  int IsResultViewRTL() const { return m_rtl; }
  int IsSpideringEnabled() const { return m_spidering; }
  int IsAutomatic() const { return m_automatic; }
  int IsReplaceLater() const { return m_replaceLater; }
  int IsEncrypted() const { return m_encrypted; }
  int IsLoadable() const { return m_loadable; }
  int IsLastUpdateOK() const { return m_lastUpdateOK; }

  SCHEDULE GetSchedule() const { return m_unit; }
  std::chrono::seconds GetScheduleTime() const { return m_time; }
  short GetScheduleMask() const { return m_mask; }
  std::time_t GetLastUpdateTime() const { return m_lastUpdate; }
  // The next scheduled update after now; 0 when the schedule has none.
  std::time_t GetNextUpdateTime() const;

  // ---- Setters
  void SetIndexName(const std::string& name) { m_indexName = name; }
  void SetLanguage(const std::string& language) { m_language = language; }
  void SetTempFolder(const std::string& folder) { m_tempFolder = folder; }
  void SetToolbarURL(const std::string& url) { m_toolbarURL = url; }
  void SetToolbarSize(const std::string& size) { m_toolbarSize = size; }
  void SetRTLResultView(int rtl) { m_rtl = rtl; }
  void EnableSpidering(int on) { m_spidering = on; }
  void SetAutomatic(int on) { m_automatic = on; }
  void SetReplaceLater(int on) { m_replaceLater = on; }
  void SetEncrypted(int on) { m_encrypted = on; }
  void SetSchedule(SCHEDULE unit) { m_unit = unit; }
  void SetScheduleTime(std::chrono::seconds time) { m_time = time; }
  void SetScheduleMask(short mask) { m_mask = mask; }

  // ---- File types (sections "FileType<n>"). With owns non-zero this object
  // deletes the file-type object when it dies or when another one replaces
  // it. Load and Save read and write the file types only while one is
  // attached.
  void SetIDX(CVornFileIDX* idx, int owns);
  CVornFileIDX* GetIDX() const { return m_idx; }
  void SetOwnerIDX(int owns) { m_ownsIdx = owns; }
  // The number of document types (0 without a file-type object).
  int GetNumOfFileTypes() const;

  // ---- Path-to-URL map (owned by this object)
  VornPath2URL& GetPath2URL() { return m_path2url; }
  const VornPath2URL& GetPath2URL() const { return m_path2url; }
  void PreparePath2URL() { m_path2url.Prepare(); }

  // The language pack named by the language (shared, loaded on first use);
  // null when the language is not registered or its file cannot be read.
  std::shared_ptr<const VornLangPack> GetLangPack() const;
  // The language of a document type: its own, else the project's. Its
  // pages are cut with that language's pack, when indexed and when shown.
  std::string GetLanguageOf(const CVornFileType& type) const;

  // Point a worker at this file and section "FileType<n+1>" (callers count
  // file types from 0) or "Options".
  void SetFileTypeSection(int n, INIWorker& worker) const;
  void SetOptionsSection(INIWorker& worker) const;

  // ---- Update marks (write only the keys named; write failures ignored)
  // At the start of an update: a project that has never had a textbase
  // installed (not loadable, no last update time) still says "Index OK"=YES
  // as a new configuration does; it is written NO now, so that an update
  // that dies before its install (killed, or the machine went down) leaves
  // no file that says its index is OK. Only MarkUpdateFinished(1), after
  // the install, writes YES. Any other project is left as it is.
  void MarkFirstUpdatePending();
  // Not loadable; writes "Loadable"=NO.
  void MarkUpdateStarted();
  // ok: last update time = now, loadable, "Loadable"=YES. Always: the
  // last-update-OK flag = ok, "Index OK" and "Last Index Time" written. A
  // failed update leaves the project not loadable.
  void MarkUpdateFinished(int ok);
  // Writes "Loadable" of any ".cfg". Returns 1.
  static int SetLoadable(const std::string& cfgPath, int loadable);

  // Moves a project's files to another folder: "IndexFolder" = newFolder, and
  // INIFile, IDXFile, FINFile, LOGFile, SFMFile, LCLFile and the "FTD" of
  // every existing "FileType<n>" section become "<newFolder>/<file name>".
  // Empty names stay empty; no section is created. One atomic write: 1 on
  // success, 0 with the file unchanged.
  static int UpdateCFGFile(const std::string& cfgPath, const std::string& newFolder);

 private:
  void ApplyDefaults();
  // Stored name, else index name + extension, joined to the folder.
  std::string Resolve(const std::string& stored, const char* extension) const;
  int LoadSections(INIWorker& worker);
  void DropIDX();

  std::string m_fileName;
  std::string m_cfgFolder;
  std::string m_indexName;
  std::string m_indexFolder;
  int m_dynamic = 0;
  int m_rtl = 0;
  std::string m_toolbarURL;
  std::string m_toolbarSize = "80";
  VornPath2URL m_path2url;
  std::string m_fileINI;  // stored names, as in the file
  std::string m_fileIDX;
  std::string m_fileFIN;
  std::string m_fileLOG;
  std::string m_fileLCL;
  std::string m_fileSPD;
  std::string m_accessFile;
  std::string m_tempFolder;
  std::string m_fileSFM;
  std::string m_language;
  int m_automatic = 0;
  int m_replaceLater = 0;
  int m_spidering = 0;
  int m_encrypted = 0;
  int m_loadable = 0;
  int m_lastUpdateOK = 1;
  std::time_t m_lastUpdate = 0;
  SCHEDULE m_unit = SCHEDULE_NONE;
  std::chrono::seconds m_time{0};
  short m_mask = 0;
  CVornFileIDX* m_idx = nullptr;
  int m_ownsIdx = 0;
};
