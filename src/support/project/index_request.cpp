/*
 * Holds the request that says what to index: file types, each with filters and a list of files and
 * folders. LoadFileTypes takes name, FTD, format and language from a configuration, and Load adds
 * filters and entries from the request file, matching types by name. LoadFileTypes clears the
 * types first, so it has to run before Load when both are used. GetStartPosition and
 * GetNextFilePath then turn a type's entries into file paths. Several CVornFileIDX methods act on
 * a current type, an index that adding and removing types keep in step.
 */
#include "support/project/index_request.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/ini_file.h"
#include "support/util/dir_scan.h"
#include "support/project/ini_worker.h"
#include "support/util/profile_reader.h"
#include "support/util/profile_writer.h"
#include "support/util/string_utils.h"

namespace {

constexpr const char* kTypeListSection = "File Type List";
constexpr const char* kTypeCountKey = "File Types";
constexpr const char* kFilesSection = "Files to Index";

// Marks the end of a list: Load stops at such a line and leaves it for the next section search.
bool OpensSection(const std::string& line) { return !line.empty() && line[0] == '['; }

// A string read that never raises, from an explicit section, leaving the
// worker's current section as it was.
std::string ReadText(INIWorker& worker, const std::string& section, const char* key) {
  const std::string saved = worker.GetSection();
  worker.SetSection(section);
  std::string text;
  worker.GetStringWithDefault(key, text, "");
  worker.SetSection(saved);
  return text;
}

}  // namespace

// ---- CVornFileIDXitem ----------------------------------------------------------

CVornFileIDXitem::CVornFileIDXitem(std::string path, int type, int subdirs, std::string filters)
    : m_type(type), m_path(std::move(path)), m_subdirs(subdirs), m_filters(std::move(filters)) {}

// A line holds F or D, a path and, for a folder, an optional S and filters; ReadFileName moves
// cursor past the path. For "D,/data,S,*.htm" the rest "S,*.htm" sets subdirs to 1 and leaves
// "*.htm" as the filters.
int CVornFileIDXitem::Read(const std::string& line) {
  if (line.size() < 2 || (line[0] != 'D' && line[0] != 'F') || line[1] != ',') return 0;
  const char* cursor = line.c_str() + 2;
  std::string path = ReadFileName(cursor);
  if (path.empty()) return 0;
  const bool folder = line[0] == 'D';
  int subdirs = 0;
  if (folder && *cursor == 'S') {
    subdirs = 1;
    ++cursor;
    if (*cursor == ',') ++cursor;
  }
  // The members are set only after the path is accepted, so a rejected line leaves the item as it
  // was.
  m_type = folder ? IDX_FOLDER : IDX_FILE;
  m_path = std::move(path);
  m_subdirs = subdirs;
  m_filters = cursor;
  return 1;
}

// Mirrors Read: a folder /data with subfolders and filters *.htm gives "D,/data,S,*.htm", without
// subfolders "D,/data,*.htm", apart from any quoting of the path. S and the filters need a comma
// between them only when both are there.
void CVornFileIDXitem::Write(std::string& line) const {
  line = IsFolder() ? "D," : "F,";
  line += QuoteString(m_path, ",");
  if (!IsFolder()) return;
  std::string suffix = m_subdirs ? "S" : "";
  if (m_subdirs && !m_filters.empty()) suffix += ',';
  suffix += m_filters;
  if (!suffix.empty()) line += ',' + suffix;
}

// ---- CVornFileType --------------------------------------------------------------

struct CVornFileType::Scan {
  std::size_t next = 0;            // entry to take after the current one
  std::unique_ptr<CDirScan> folder;  // scan of the folder entry being walked
};

// Defined here, where Scan is a complete type: the deleter must see the whole struct to destroy
// the folder scan in it.
void CVornFileType::ScanDeleter::operator()(Scan* scan) const { delete scan; }

CVornFileType::CVornFileType() = default;

CVornFileType::CVornFileType(std::string name, std::string filters)
    : m_name(std::move(name)), m_filters(std::move(filters)) {}

CVornFileType::CVornFileType(std::string name, std::string ftdFileName, std::string format,
                             std::string filters)
    : m_name(std::move(name)),
      m_filters(std::move(filters)),
      m_format(std::move(format)),
      m_ftd(std::move(ftdFileName)) {}

CVornFileType::CVornFileType(std::string name, std::string ftdFileName, std::string format,
                             std::string filters, std::string language)
    : CVornFileType(std::move(name), std::move(ftdFileName), std::move(format), std::move(filters)) {
  m_language = std::move(language);
}

CVornFileType::~CVornFileType() = default;

CVornFileType::CVornFileType(const CVornFileType& other)
    : m_name(other.m_name),
      m_filters(other.m_filters),
      m_format(other.m_format),
      m_language(other.m_language),
      m_ftd(other.m_ftd) {
  // Entries are owned through pointers, so a copy gets entries of its own and later edits do not
  // reach the original.
  for (const auto& item : other.m_items) m_items.push_back(std::make_unique<CVornFileIDXitem>(*item));
}

CVornFileType& CVornFileType::operator=(const CVornFileType& other) {
  if (this != &other) {
    // The copy is made first and then swapped in, so an exception while copying leaves this object
    // unchanged. The old entries die with copy, and pointers from GetIDXitem with them.
    CVornFileType copy(other);
    std::swap(m_name, copy.m_name);
    std::swap(m_filters, copy.m_filters);
    std::swap(m_format, copy.m_format);
    std::swap(m_language, copy.m_language);
    std::swap(m_ftd, copy.m_ftd);
    std::swap(m_items, copy.m_items);
  }
  return *this;
}

CVornFileIDXitem* CVornFileType::GetIDXitem(int i) {
  return i >= 0 && i < GetNumOfIDXitems() ? m_items[static_cast<std::size_t>(i)].get() : nullptr;
}

const CVornFileIDXitem* CVornFileType::GetIDXitem(int i) const {
  return i >= 0 && i < GetNumOfIDXitems() ? m_items[static_cast<std::size_t>(i)].get() : nullptr;
}

int CVornFileType::AddIDXitem(std::unique_ptr<CVornFileIDXitem> item) {
  if (!item) return -1;
  m_items.push_back(std::move(item));
  return GetNumOfIDXitems() - 1;
}

int CVornFileType::AddIDXitem(const CVornFileIDXitem& item) {
  return AddIDXitem(std::make_unique<CVornFileIDXitem>(item));
}

void CVornFileType::DeleteIDXitem(int i) {
  if (i >= 0 && i < GetNumOfIDXitems()) m_items.erase(m_items.begin() + i);
}

// Null means that there is nothing to scan, which GetNextFilePath accepts as the end.
CVornFileType::ScanPosition CVornFileType::GetStartPosition() const {
  if (m_items.empty()) return nullptr;
  return ScanPosition(new Scan);
}

// Entries are walked in order, and a folder stays open in position across calls until its files
// run out. With a file entry followed by a folder, the first call returns the file, and the second
// opens the folder and returns its first match. A folder without matches is passed over within the
// same call. At the end position becomes null, so further calls return 0.
int CVornFileType::GetNextFilePath(ScanPosition& position, std::string& path) const {
  if (!position) return 0;
  for (;;) {
    if (position->folder) {
      if (position->folder->FindNextFile(path)) return 1;
      position->folder.reset();
    }
    if (position->next >= m_items.size()) {
      position.reset();
      return 0;
    }
    const CVornFileIDXitem& item = *m_items[position->next++];
    if (!item.IsFolder()) {
      path = item.GetName();
      return 1;
    }
    // A folder's own filters replace those of the type; the two are not combined.
    const std::string& filters = item.GetFilters().empty() ? m_filters : item.GetFilters();
    position->folder = std::make_unique<CDirScan>(item.GetName(), filters, item.GetSubdirs());
  }
}

void CVornFileType::CloseScan(ScanPosition& position) const { position.reset(); }

// ---- CVornFileIDX -----------------------------------------------------------------

CVornFileIDX::~CVornFileIDX() = default;

void CVornFileIDX::Reset() {
  m_types.clear();
  m_current = -1;
}

CVornFileType* CVornFileIDX::GetFileType(int i) {
  return i >= 0 && i < GetNumOfFileTypes() ? m_types[static_cast<std::size_t>(i)].get() : nullptr;
}

const CVornFileType* CVornFileIDX::GetFileType(int i) const {
  return i >= 0 && i < GetNumOfFileTypes() ? m_types[static_cast<std::size_t>(i)].get() : nullptr;
}

CVornFileType* CVornFileIDX::GetFileType(const std::string& name) {
  return GetFileType(FindFileType(name));
}

int CVornFileIDX::FindFileType(const std::string& name) const {
  for (std::size_t i = 0; i < m_types.size(); ++i) {
    if (m_types[i]->GetName() == name) return static_cast<int>(i);
  }
  return -1;
}

// A bad index leaves the list as it is, and the type passed in is destroyed with the argument.
void CVornFileIDX::SetFileType(int i, std::unique_ptr<CVornFileType> type) {
  if (type && i >= 0 && i < GetNumOfFileTypes()) m_types[static_cast<std::size_t>(i)] = std::move(type);
}

int CVornFileIDX::AddFileType(std::unique_ptr<CVornFileType> type) {
  if (!type) return -1;
  m_types.push_back(std::move(type));
  const int index = GetNumOfFileTypes() - 1;
  // The first type added becomes current; after the current type was removed, the next one added
  // takes over.
  if (m_current < 0) m_current = index;
  return index;
}

void CVornFileIDX::RemoveFileType(int i) {
  if (i < 0 || i >= GetNumOfFileTypes()) return;
  m_types.erase(m_types.begin() + i);
  // Keep the current type pointing at the same object, or at none.
  if (m_current == i) {
    m_current = -1;
  } else if (m_current > i) {
    // With current 2, removing type 0 moves the current object to index 1, and m_current follows
    // it.
    --m_current;
  }
}

void CVornFileIDX::SetCurrentFileType(int i) { m_current = i >= 0 && i < GetNumOfFileTypes() ? i : -1; }

CVornFileType* CVornFileIDX::GetCurrentFileType() { return GetFileType(m_current); }

// Without a current type this getter and those below give empty, zero or null results, and the
// setters do nothing.
std::string CVornFileIDX::GetFilters() const {
  const CVornFileType* type = GetFileType(m_current);
  return type ? type->GetFilters() : std::string();
}

void CVornFileIDX::SetFilters(const std::string& filters) {
  if (CVornFileType* type = GetCurrentFileType()) type->SetFilters(filters);
}

std::string CVornFileIDX::GetFTDfileName() const {
  const CVornFileType* type = GetFileType(m_current);
  return type ? type->GetFTDfileName() : std::string();
}

void CVornFileIDX::SetFTDfileName(const std::string& name) {
  if (CVornFileType* type = GetCurrentFileType()) type->SetFTDfileName(name);
}

int CVornFileIDX::GetNumOfIDXitems() const {
  const CVornFileType* type = GetFileType(m_current);
  return type ? type->GetNumOfIDXitems() : 0;
}

CVornFileIDXitem* CVornFileIDX::GetIDXitem(int i) {
  CVornFileType* type = GetCurrentFileType();
  return type ? type->GetIDXitem(i) : nullptr;
}

int CVornFileIDX::AddIDXitem(const CVornFileIDXitem& item) {
  CVornFileType* type = GetCurrentFileType();
  return type ? type->AddIDXitem(item) : -1;
}

void CVornFileIDX::DeleteIDXitem(int i) {
  if (CVornFileType* type = GetCurrentFileType()) type->DeleteIDXitem(i);
}

void CVornFileIDX::DeleteAllIDXitems() {
  if (CVornFileType* type = GetCurrentFileType()) type->DeleteAllIDXitems();
}

// ---- The index-request file ---------------------------------------------------------

int CVornFileIDX::Load(const std::string& path) {
  CVornProfileReader reader(path);
  if (!reader.IsOpen()) return 0;
  return Load(reader);
}

// Adds to what is there instead of replacing it: types known by name get the filters read, new
// names are appended, and entries join those present. Bad lines go to m_warnings and do not stop
// the load; 0 comes back only when the reader is not open.
int CVornFileIDX::Load(CVornProfileReader& reader) {
  if (!reader.IsOpen()) return 0;
  m_warnings.clear();
  auto warn = [&](const std::string& what, const std::string& line) {
    m_warnings.push_back(reader.GetFileName() + "(" + std::to_string(reader.GetLineNumber()) +
                         "): " + what + ": " + line);
  };

  reader.ReadSectionTitle(kTypeListSection);
  int count = 0;
  if (!reader.ReadInt(kTypeCountKey, count)) count = 0;
  std::string line;
  for (int i = 0; i < count; ++i) {
    // A count larger than the list must not swallow the next section.
    if (!reader.ReadLine(line, 1) || OpensSection(line)) break;
    // The line is consumed only once it is known to belong to this list; a section line stays put
    // for the next ReadSectionTitle.
    reader.GotoNextLine();
    const char* cursor = line.c_str();
    std::string name = ReadFileName(cursor);
    if (name.empty()) {
      warn("file type without a name skipped", line);
      continue;
    }
    if (CVornFileType* type = GetFileType(name)) {
      // A known type keeps its FTD, format and entries; only the filters change. A name listed
      // twice thus ends up with the later filters.
      type->SetFilters(cursor);
    } else {
      AddFileType(std::make_unique<CVornFileType>(std::move(name), std::string(cursor)));
    }
  }

  reader.ReadSectionTitle(kFilesSection);
  for (auto& type : m_types) {
    if (!reader.ReadSectionTitle(type->GetName())) continue;
    while (reader.ReadLine(line, 1) && !OpensSection(line)) {
      reader.GotoNextLine();
      CVornFileIDXitem item;
      if (item.Read(line)) {
        type->AddIDXitem(item);
      } else {
        warn("invalid entry skipped", line);
      }
    }
  }

  // Types may be present with none current, for example after the current one was removed.
  if (m_current < 0 && !m_types.empty()) m_current = 0;
  return 1;
}

// FTD, format and language are not part of this text; SaveFileTypes writes them to the
// configuration.
int CVornFileIDX::Save(CVornProfileWriter& writer) const {
  if (!writer.IsOpen()) return 0;
  writer.WriteSectionTitle(kTypeListSection);
  writer.WriteInt(kTypeCountKey, GetNumOfFileTypes());
  for (const auto& type : m_types) {
    std::string line = QuoteString(type->GetName(), " ,");
    if (!type->GetFilters().empty()) line += ',' + type->GetFilters();
    // The line is passed as an argument, so a percent sign in it is not taken for a format.
    writer.Format("%s\n", line.c_str());
  }
  writer.WriteSectionTitle(kFilesSection);
  std::string line;
  for (const auto& type : m_types) {
    writer.WriteSectionTitle(type->GetName());
    for (int i = 0; i < type->GetNumOfIDXitems(); ++i) {
      type->GetIDXitem(i)->Write(line);
      writer.Format("%s\n", line.c_str());
    }
    writer.WriteNewline();
  }
  return 1;
}

std::string CVornFileIDX::ToText() const {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = ::open_memstream(&buffer, &size);
  if (stream == nullptr) return {};
  {
    CVornProfileWriter writer(stream);
    Save(writer);
    writer.Close();
  }
  std::fclose(stream);
  // open_memstream settles buffer and size on a flush or close, so they are read after fclose. The
  // buffer belongs to the caller of open_memstream and is freed once copied.
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// Written whole and then renamed over the old file, so a failed write leaves
// the previous request in place.
int CVornFileIDX::Save(const std::string& path) const {
  if (path.empty()) {
    // Set by hand, since no system call has run that would report the reason for the failure.
    errno = EINVAL;
    return 0;
  }
  return vorn::platform::ReplaceIniFileText(path, ToText()) ? 1 : 0;
}

// ---- The configuration side ----------------------------------------------------------

int CVornFileIDX::LoadFileTypes(INIWorker& worker) {
  Reset();
  int count = 0;
  // The count comes from the section the worker stands at on entry, and ReadText restores that
  // section after each value.
  worker.GetNum(kTypeCountKey, count, 0);
  // A damaged count must not make us build millions of empty types: there
  // cannot be more types than sections.
  const auto sections = static_cast<int>(worker.GetSectionNames().size());
  if (count > sections) count = sections;
  for (int n = 1; n <= count; ++n) {
    // Sections count from 1 and the list from 0: FileType1 is type 0. Its filters start empty, as
    // they come from the request file.
    const std::string section = "FileType" + std::to_string(n);
    auto type = std::make_unique<CVornFileType>(ReadText(worker, section, "Name"),
                                                ReadText(worker, section, "FTD"),
                                                ReadText(worker, section, "Format"), std::string(),
                                                ReadText(worker, section, "Language"));
    AddFileType(std::move(type));
  }
  return 1;
}

// Stops at the first failed write; what was written before it is not taken back.
int CVornFileIDX::SaveFileTypes(INIWorker& worker) const {
  if (!worker.PutNum(kTypeCountKey, GetNumOfFileTypes())) return 0;
  for (int n = 1; n <= GetNumOfFileTypes(); ++n) {
    const CVornFileType& type = *m_types[static_cast<std::size_t>(n - 1)];
    const std::string section = "FileType" + std::to_string(n);
    if (!worker.PutString(section, "Name", QuoteString(type.GetName(), " ")) ||
        !worker.PutString(section, "FTD", QuoteString(type.GetFTDfileName(), " ")) ||
        !worker.PutString(section, "Format", type.GetFormat()) ||
        !worker.PutString(section, "Language", type.GetLanguage())) {
      return 0;
    }
  }
  return 1;
}
