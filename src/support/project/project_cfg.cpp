/*
 * Keeps a project's configuration in memory and moves it to and from an INI file through
 * INIWorker. Loading resets the object, takes the file name from the worker, reads the sections in
 * turn and fills in defaults; saving applies the defaults again and writes the sections back. File
 * names are held as stored and turned into full paths only when asked for, from the configuration
 * folder and the index name. The update marks and the folder move bypass that cycle and write just
 * their own keys, through a worker of their own.
 */
#include "support/project/project_cfg.h"

#include <cerrno>
#include <set>
#include <unistd.h>

#include "platform/ini_file.h"
#include "platform/temp_file.h"
#include "support/project/index_request.h"
#include "support/project/ini_worker.h"
#include "support/text/language_pack.h"
#include "support/util/paths.h"
#include "support/util/string_utils.h"
#include "platform/file_system.h"

namespace {

constexpr const char* kGeneral = "General Definitions";
constexpr const char* kFileNames = "File Names";
constexpr const char* kSchedule = "Schedule";

std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  // Falls back to the relative "." when getcwd fails, for example because the path does not fit
  // the buffer.
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
  // getcwd ends the path with a zero byte; cutting there drops the unused rest of the buffer.
  buffer.resize(buffer.find('\0'));
  return buffer;
}

// A string key; empty when missing. Never raises.
std::string ReadString(INIWorker& worker, const char* key) {
  std::string text;
  worker.GetStringWithDefault(key, text, "");
  return text;
}

// The last component of a path ("/a/b/c.ini" -> "c.ini").
std::string FileNamePart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CVornFileCFG::CVornFileCFG() = default;

CVornFileCFG::CVornFileCFG(const std::string& path) { Load(path); }

CVornFileCFG::~CVornFileCFG() { DropIDX(); }

// Clearing both members makes a second call do nothing, so the destructor can follow an earlier
// drop.
void CVornFileCFG::DropIDX() {
  if (m_ownsIdx) delete m_idx;  // ownership handed over through SetIDX
  m_idx = nullptr;
  m_ownsIdx = 0;
}

void CVornFileCFG::SetIDX(CVornFileIDX* idx, int owns) {
  // Attaching the object already held changes only who owns it; dropping it first could leave
  // m_idx pointing at a deleted object.
  if (idx != m_idx) DropIDX();
  m_idx = idx;
  m_ownsIdx = owns;
}

int CVornFileCFG::GetNumOfFileTypes() const { return m_idx ? m_idx->GetNumOfFileTypes() : 0; }

void CVornFileCFG::SetFileName(const std::string& path) {
  m_fileName = path;
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    m_cfgFolder = CurrentDirectory();
  } else {
    // A slash at position 0 is the root itself: "/p.cfg" gives "/", where substr would give an
    // empty folder. "/a/p.cfg" gives "/a".
    m_cfgFolder = slash == 0 ? std::string("/") : path.substr(0, slash);
  }
}

// Runs before the sections are read, so that a load that stops at a missing index name does not
// leave the former project's names, flags or schedule behind.
void CVornFileCFG::Reset() {
  m_indexName.clear();
  m_indexFolder.clear();
  m_language.clear();
  m_fileINI.clear();
  m_fileIDX.clear();
  m_fileFIN.clear();
  m_fileLOG.clear();
  m_fileLCL.clear();
  m_fileSPD.clear();
  m_fileSFM.clear();
  m_accessFile.clear();
  m_tempFolder.clear();
  m_dynamic = m_rtl = m_automatic = m_replaceLater = m_spidering = m_encrypted = m_loadable = 0;
  m_lastUpdateOK = 1;
  m_lastUpdate = 0;
  m_unit = SCHEDULE_NONE;
  m_time = std::chrono::seconds(0);
  m_mask = 0;
}

// Called after loading, on Create and before saving. The defaults go into the stored members, so
// Save writes them to the file: with index name "docs", an empty access file becomes "docs.acc".
void CVornFileCFG::ApplyDefaults() {
  RemoveLastSlash(m_indexFolder);
  RemoveLastSlash(m_cfgFolder);
  if (m_accessFile.empty()) m_accessFile = m_indexName + ".acc";
  if (m_tempFolder.empty()) m_tempFolder = vorn::platform::TemporaryFolder();
  RemoveLastSlash(m_tempFolder);
}

// Resolved on request rather than kept, so that a later change of the index
// name or the file name never leaves a stale path behind.
std::string CVornFileCFG::Resolve(const std::string& stored, const char* extension) const {
  // With index name "docs" and folder "/p", an empty stored IDX name becomes "docs.idx" under
  // "/p"; a stored "x.idx" is used in its place.
  return ConnectPaths(m_cfgFolder, stored.empty() ? m_indexName + extension : stored);
}

std::string CVornFileCFG::GetFileINI() const { return Resolve(m_fileINI, ".ini"); }
std::string CVornFileCFG::GetFileIDX() const { return Resolve(m_fileIDX, ".idx"); }
std::string CVornFileCFG::GetFileFIN() const { return Resolve(m_fileFIN, ".fin"); }
std::string CVornFileCFG::GetFileLOG() const { return Resolve(m_fileLOG, ".log"); }
std::string CVornFileCFG::GetFileLCL() const { return Resolve(m_fileLCL, ".lcl"); }
std::string CVornFileCFG::GetFileSFM() const { return Resolve(m_fileSFM, ".sfm"); }
std::string CVornFileCFG::GetFileSPD() const { return Resolve(m_fileSPD, ".spd"); }
std::string CVornFileCFG::GetAccessFile() const { return Resolve(m_accessFile, ".acc"); }

std::string CVornFileCFG::GetIndexDestFolder() const {
  return m_replaceLater ? m_tempFolder + "/index" : m_indexFolder;
}

std::string CVornFileCFG::GetURL(const std::string& path) const { return m_path2url.TranslatePath(path); }

std::time_t CVornFileCFG::GetNextUpdateTime() const {
  std::time_t next = 0;
  // The leading :: picks the free function, which the member of the same name would otherwise
  // hide. Its result tells whether next holds a usable time.
  return ::GetNextUpdateTime(m_unit, m_mask, m_time, &next) ? next : 0;
}

std::shared_ptr<const VornLangPack> CVornFileCFG::GetLangPack() const { return VornLangPack::Get(m_language); }

std::string CVornFileCFG::GetLanguageOf(const CVornFileType& type) const {
  return type.GetLanguage().empty() ? m_language : type.GetLanguage();
}

void CVornFileCFG::SetFileTypeSection(int n, INIWorker& worker) const {
  worker.SetFilename(m_fileName);
  worker.SetSection("FileType" + std::to_string(n + 1));
}

void CVornFileCFG::SetOptionsSection(INIWorker& worker) const {
  worker.SetFilename(m_fileName);
  worker.SetSection("Options");
}

int CVornFileCFG::Create(const std::string& indexName, const std::string& indexFolder, int dynamic) {
  m_indexName = indexName;
  m_indexFolder = indexFolder;
  m_dynamic = dynamic;
  m_loadable = 0;
  // Must follow the assignments above, since the default access file is built from the new index
  // name.
  ApplyDefaults();
  return 1;
}

// ---- Loading -------------------------------------------------------------------

int CVornFileCFG::Load(const std::string& path) {
  // Tested before anything is reset, so an unreadable path leaves the object as it was.
  if (vorn::platform::Files().Access(path, R_OK) != 0) return 0;
  INIWorker worker(path, 0);
  // One read of the file: every key below comes from the same version of it.
  worker.BeginBatch();
  return Load(worker);
}

int CVornFileCFG::Load(INIWorker& worker) {
  Reset();
  SetFileName(worker.GetFilename());
  // The worker belongs to the caller, so its throw setting is remembered, switched off while the
  // keys are read, and put back afterwards.
  const int saved_throw = worker.GetThrowException();
  worker.SetThrowException(0);
  const int result = LoadSections(worker);
  worker.SetThrowException(saved_throw);
  return result;
}

int CVornFileCFG::LoadSections(INIWorker& worker) {
  worker.SetSection(kGeneral);
  m_indexName = ReadString(worker, "IndexName");
  // The one key a load cannot do without. Returning here also skips ApplyDefaults, so no ".acc"
  // name is made from an empty index name.
  if (m_indexName.empty()) return 0;
  m_indexFolder = ReadString(worker, "IndexFolder");
  worker.GetNum("IndexDynamic", m_dynamic, 0);
  m_language = ReadString(worker, "Language");
  worker.GetBoolean("RTLResultView", m_rtl, 0);
  m_toolbarURL = ReadString(worker, "ToolbarURL");
  worker.GetStringWithDefault("ToolbarSize", m_toolbarSize, "80");
  worker.GetBoolean("UseSpider", m_spidering, 0);
  worker.GetBoolean("Loadable", m_loadable, 0);
  // File types are read only when an object was attached through SetIDX before the load; attaching
  // one later does not fetch them.
  if (m_idx) m_idx->LoadFileTypes(worker);

  worker.SetSection(kFileNames);
  m_fileINI = ReadString(worker, "INIFile");
  m_fileIDX = ReadString(worker, "IDXFile");
  m_fileFIN = ReadString(worker, "FINFile");
  m_fileLOG = ReadString(worker, "LOGFile");
  m_fileSFM = ReadString(worker, "SFMFile");
  m_fileLCL = ReadString(worker, "LCLFile");
  m_fileSPD = ReadString(worker, "SPDFile");
  m_accessFile = ReadString(worker, "AccessFile");
  m_tempFolder = ReadString(worker, "TempFolder");

  worker.SetSection(kSchedule);
  // GetNum fills an int, so unit and mask pass through this variable and are then converted. The
  // mask has to fit a short.
  int number = 0;
  worker.GetNum("Unit", number, 0);
  m_unit = static_cast<SCHEDULE>(number);
  worker.GetNum("Mask", number, 0);
  m_mask = static_cast<short>(number);
  worker.GetTimeSpan("Time", m_time, std::chrono::seconds(0));
  worker.GetNum("Automatic", m_automatic, 0);
  worker.GetNum("ReplaceLater", m_replaceLater, 0);
  worker.GetNum("Encrypted", m_encrypted, 0);
  worker.GetBoolean("Index OK", m_lastUpdateOK, 1);
  worker.GetTime("Last Index Time", m_lastUpdate, 0);

  m_path2url.Load(worker, 0);
  // Comes last because it works on the values just read; run earlier, its defaults would be
  // overwritten by the reads above.
  ApplyDefaults();
  return 1;
}

// ---- Saving ---------------------------------------------------------------------

int CVornFileCFG::Save(INIWorker& worker) {
  // Setters store what they are given, so a trailing slash or an emptied temporary folder is dealt
  // with again before writing.
  ApplyDefaults();
  worker.SetSection(kGeneral);
  // The chain stops at the first key that fails, with the earlier keys already handed to the
  // worker; only a batch around the call makes the write all or nothing. "Loadable" is not among
  // the keys, so that mark is left to the update methods and SetLoadable.
  if (!worker.PutString("IndexName", m_indexName) || !worker.PutString("IndexFolder", m_indexFolder) ||
      !worker.PutNum("IndexDynamic", m_dynamic) || !worker.PutString("Language", m_language) ||
      !worker.PutBoolean("RTLResultView", m_rtl) || !worker.PutString("ToolbarURL", m_toolbarURL) ||
      !worker.PutString("ToolbarSize", m_toolbarSize) || !worker.PutBoolean("UseSpider", m_spidering)) {
    return 0;
  }
  if (m_idx && !m_idx->SaveFileTypes(worker)) return 0;

  worker.SetSection(kFileNames);
  if (!worker.PutString("INIFile", m_fileINI) || !worker.PutString("IDXFile", m_fileIDX) ||
      !worker.PutString("FINFile", m_fileFIN) || !worker.PutString("LOGFile", m_fileLOG) ||
      !worker.PutString("SFMFile", m_fileSFM) || !worker.PutString("LCLFile", m_fileLCL) ||
      !worker.PutString("SPDFile", m_fileSPD) || !worker.PutString("AccessFile", m_accessFile) ||
      !worker.PutString("TempFolder", m_tempFolder)) {
    return 0;
  }

  worker.SetSection(kSchedule);
  if (!worker.PutNum("Unit", m_unit) || !worker.PutNum("Mask", m_mask) ||
      !worker.PutTimeSpan("Time", m_time) || !worker.PutNum("Automatic", m_automatic) ||
      !worker.PutNum("ReplaceLater", m_replaceLater) || !worker.PutNum("Encrypted", m_encrypted) ||
      !worker.PutBoolean("Index OK", m_lastUpdateOK) || !worker.PutTime("Last Index Time", m_lastUpdate)) {
    return 0;
  }
  return m_path2url.Save(worker);
}

// All keys go into one batch that replaces the file at once, so a write that
// fails half-way (a value the file cannot hold, a full disk) leaves the old
// file as it was.
int CVornFileCFG::Save() {
  if (m_fileName.empty()) {
    errno = EINVAL;
    return 0;
  }
  // With the throw flag set, a failing put raises, which skips CommitBatch and lands in the
  // handler below.
  INIWorker worker(m_fileName, 1);
  try {
    worker.BeginBatch();
    Save(worker);
    worker.CommitBatch();
  } catch (const VornINIException& e) {
    // The caller finds the cause in errno, just as for the empty name above.
    errno = static_cast<int>(e.GetErrorCode());
    return 0;
  }
  return 1;
}

int CVornFileCFG::SaveAs(const std::string& path) {
  // The new name stays even when the save fails, and relative project files resolve against its
  // folder from now on.
  SetFileName(path);
  return Save();
}

// ---- Update marks ------------------------------------------------------------------

void CVornFileCFG::MarkFirstUpdatePending() {
  // Each test rules out a project with a history: one that is loadable, was updated before, or is
  // already marked as not OK.
  if (m_loadable || m_lastUpdate != 0 || !m_lastUpdateOK) return;
  m_lastUpdateOK = 0;
  INIWorker worker(m_fileName, 0);
  worker.PutBoolean(kSchedule, "Index OK", 0);
}

void CVornFileCFG::MarkUpdateStarted() {
  m_loadable = 0;
  INIWorker worker(m_fileName, 0);
  worker.PutBoolean(kGeneral, "Loadable", 0);
}

void CVornFileCFG::MarkUpdateFinished(int ok) {
  // The members change before the file is touched, so they hold the outcome even when the batch
  // cannot start.
  if (ok) {
    m_lastUpdate = std::time(nullptr);
    m_loadable = 1;
  }
  m_lastUpdateOK = ok;
  INIWorker worker(m_fileName, 0);
  if (!worker.BeginBatch()) return;
  worker.SetSection(kSchedule);
  worker.PutBoolean("Index OK", ok);
  // After a failed update this writes the earlier time again, since m_lastUpdate moves only on
  // success.
  worker.PutTime("Last Index Time", m_lastUpdate);
  // Part of the same batch, so a reader does not find the project loadable beside the old index
  // status.
  if (ok) worker.PutBoolean(kGeneral, "Loadable", 1);
  worker.CommitBatch();
}

int CVornFileCFG::SetLoadable(const std::string& cfgPath, int loadable) {
  INIWorker worker(cfgPath, 0);
  worker.PutBoolean(kGeneral, "Loadable", loadable);
  return 1;
}

// ---- Moving a project ---------------------------------------------------------------

int CVornFileCFG::UpdateCFGFile(const std::string& cfgPath, const std::string& newFolder) {
  INIWorker worker(cfgPath, 0);
  if (!worker.BeginBatch()) return 0;
  // The slash is removed from a copy used for joining: "/new/" and "/old/docs.idx" give
  // "/new/docs.idx". "IndexFolder" itself is written as passed in.
  std::string folder = newFolder;
  RemoveLastSlash(folder);
  auto moved = [&](const std::string& value) { return folder + "/" + FileNamePart(value); };

  // A return before CommitBatch leaves the file alone, because the changes so far exist only in
  // the batch.
  if (!worker.PutString(kGeneral, "IndexFolder", newFolder)) return 0;
  worker.SetSection(kFileNames);
  for (const char* key : {"INIFile", "IDXFile", "FINFile", "LOGFile", "SFMFile", "LCLFile"}) {
    const std::string value = ReadString(worker, key);
    // An empty name means "index name + extension beside the .cfg"; it must
    // stay empty, not become the folder itself.
    if (value.empty()) continue;
    if (!worker.PutString(key, moved(value))) return 0;
  }

  // The existing section names are gathered first, so that the loop below never puts a key into a
  // section the file lacks. They are kept in lower case, so "FILETYPE1" counts as "FileType1".
  std::set<std::string> sections;
  for (std::string name : worker.GetSectionNames()) {
    // Changes only A to Z, whatever the locale; other bytes pass through untouched.
    for (char& c : name) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    sections.insert(std::move(name));
  }
  // Sections are expected to be numbered from 1 without gaps: the first missing number ends the
  // loop.
  for (int n = 1;; ++n) {
    const std::string section = "FileType" + std::to_string(n);
    if (sections.count("filetype" + std::to_string(n)) == 0) break;
    worker.SetSection(section);
    const std::string ftd = ReadString(worker, "FTD");
    if (ftd.empty()) continue;
    if (!worker.PutString(section, "FTD", QuoteString(moved(ftd), " "))) return 0;
  }
  return worker.CommitBatch();
}
