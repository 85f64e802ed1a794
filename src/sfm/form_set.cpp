/*
 * Holds the screens of a form set and moves them to and from an INI file. Loading first checks the
 * raw file against size bounds, then parses it into local objects, and replaces the members only
 * once the last screen has loaded. Saving collects the sections in one batch that is committed at
 * the end. The project and its field list are fetched on first request and kept, and a flag beside
 * each records whether the destructor must delete it.
 */
#include "sfm/form_set.h"

#include <cstdio>

#include "platform/file_system.h"
#include "sfm/search_screen.h"
#include "sfm/user_prompts.h"
#include "support/project/field_defs.h"
#include "support/project/ini_worker.h"
#include "support/project/project_cfg.h"
#include "support/runtime/trace.h"

namespace vorn::calvora {

namespace {

// Sections are numbered from 1 while the array counts from 0, so index 0 is written and read as
// "Screen 1".
std::string ScreenSection(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%d", "Screen ", i + 1);
  return text;
}

// Tells the user that a project file did not load.
void WarnNotLoaded(const char* format, const std::string& path) {
  // The formats passed in cut the path at 1024 bytes, which leaves room in this buffer for the
  // words around it.
  char text[1100];
  std::snprintf(text, sizeof text, format, path.c_str());
  GetUserPrompts().ShowMessage(text, "SFM");
}

bool IsReadableFile(const std::string& path) {
  return !path.empty() && vorn::platform::IsRegularFile(path);
}

}  // namespace

VornFileSFM::VornFileSFM() = default;

// Both ownership flags stay 0 here, so the destructor leaves these two objects alone.
VornFileSFM::VornFileSFM(CVornFileCFG* project, CVornFileINI* fields) : m_project(project), m_fields(fields) {}

VornFileSFM::~VornFileSFM() {
  // The screens hold a pointer to this form set, through which the project and field list can be
  // reached. Left to the member destructors, they would go only after both deletes below.
  m_screens.clear();
  m_personal.reset();
  if (m_ownsFields) delete m_fields;
  if (m_ownsProject) delete m_project;
}

// ---- File --------------------------------------------------------------------------------

int VornFileSFM::SaveAs(const std::string& path) {
  const std::string previous = m_path;
  // Write takes its target from m_path, so the new path must be in place first. It is put back
  // both when Write gives 0 and when it raises a VornINIException.
  m_path = path;
  try {
    if (Write()) return 1;
  } catch (const VornINIException& error) {
    VORN_TRACE(32, 2, "Cannot write the form set '%s' (error %u)", path.c_str(), error.GetErrorCode());
  }
  m_path = previous;
  return 0;
}

int VornFileSFM::Write() {
  INIWorker worker(m_path, 1);
  // From here the changes are gathered until CommitBatch. An early return below leaves without
  // committing, so a screen that fails to save does not cost the user the previous file.
  worker.BeginBatch();
  worker.DeleteContents();
  worker.SetSection("Screens");
  if (!worker.PutBoolean("Show Tabs", m_showTabs) || !worker.PutNum("Number", GetScreenCount()) ||
      !worker.PutString("Web Style", m_webStyle) || !worker.PutString("Export Directory", m_exportDir))
    return 0;
  for (int i = 0; i < GetScreenCount(); ++i) {
    if (!m_screens[static_cast<size_t>(i)]->Save(worker, ScreenSection(i))) return 0;
  }
  return worker.CommitBatch();
}

namespace {

// Why the file cannot be a form set before its keys are read: missing, not
// a plain file, past the size bounds. Empty when it may be read.
std::string CheckFormSetFile(const std::string& path) {
  if (path.empty()) return "no file was named";
  vorn::platform::FileStatus status;
  if (vorn::platform::Files().Stat(path, status) != 0) return "the file does not exist or cannot be reached";
  if (!status.IsRegular()) return "it is not a plain file";
  char text[160];
  // The size is tested before the content is read, so a huge file is turned away without being
  // loaded into memory.
  if (status.size > kMaxFormSetBytes) {
    std::snprintf(text, sizeof text, "it is %llu bytes long; a form set may be at most %llu bytes",
                  static_cast<unsigned long long>(status.size), static_cast<unsigned long long>(kMaxFormSetBytes));
    return text;
  }
  std::string content;
  if (!vorn::platform::ReadFile(path, content)) return "the file cannot be read";
  // The file can grow between the Stat and the read, so the bound is applied again to the bytes
  // really read.
  if (content.size() > kMaxFormSetBytes) return "the file grew past the size a form set may have";
  size_t line = 1;
  for (size_t start = 0; start < content.size(); ++line) {
    size_t end = content.find('\n', start);
    // A last line without a line break ends at the end of the content. For "ab\ncd" the lines span
    // 0 to 2 and 3 to 5, and start then becomes 6, which ends the loop.
    if (end == std::string::npos) end = content.size();
    if (end - start > kMaxFormSetLine) {
      std::snprintf(text, sizeof text, "line %zu is %zu bytes long; a key and its value may be at most %zu bytes",
                    line, end - start, kMaxFormSetLine);
      return text;
    }
    start = end + 1;
  }
  return "";
}

}  // namespace

int VornFileSFM::Load(const std::string& path) {
  // This also clears the reason left by an earlier failed load, since an accepted file gives an
  // empty text.
  m_loadError = CheckFormSetFile(path);
  if (!m_loadError.empty()) return 0;
  INIWorker worker(path, 0);
  if (!worker.BeginBatch()) {
    m_loadError = "the file cannot be read";
    return 0;
  }
  worker.SetSection("Screens");
  int showTabs = 0;
  worker.GetBoolean("Show Tabs", showTabs, 0);
  int count = 0;
  if (!worker.GetNum("Number", count)) {
    m_loadError = "it has no section [Screens] with the key Number: it is not a form set";
    return 0;
  }
  // The count comes from the file, so it is bounded before it drives the loop that creates
  // screens.
  if (count < 0 || count > kMaxScreens) {
    m_loadError = "it says it holds " + std::to_string(count) + " screens; a form set holds 0 to " +
                  std::to_string(kMaxScreens);
    return 0;
  }
  std::string webStyle, exportDir;
  worker.GetString("Web Style", webStyle);
  worker.GetString("Export Directory", exportDir);
  // Screens collect in a local vector, so a return from the loop destroys the ones already read
  // and leaves the current form set as it was.
  std::vector<std::unique_ptr<VornSearchScreen>> screens;
  for (int i = 0; i < count; ++i) {
    auto screen = std::make_unique<VornSearchScreen>();
    // The screen gets its form set before it loads, so the link is there while its keys are read.
    screen->SetFormSet(this);
    if (!screen->Load(worker, ScreenSection(i))) {
      m_loadError = screen->GetLoadError();
      return 0;
    }
    screens.push_back(std::move(screen));
  }
  // No failure return follows, so the members change together. The previous screens are destroyed
  // here, and pointers obtained earlier from GetScreen or FindScreen must not be used after a
  // successful load.
  m_screens = std::move(screens);
  m_path = path;
  m_showTabs = showTabs;
  m_webStyle = webStyle;
  m_exportDir = exportDir;
  return 1;
}

// ---- Screens -----------------------------------------------------------------------------

void VornFileSFM::InsertScreen(std::unique_ptr<VornSearchScreen> screen, int position) {
  if (!screen) return;
  screen->SetFormSet(this);
  // With three screens, position 1 inserts before the second one, while -1 and 3 both append.
  if (position < 0 || position >= GetScreenCount()) {
    m_screens.push_back(std::move(screen));
  } else {
    m_screens.insert(m_screens.begin() + position, std::move(screen));
  }
}

VornSearchScreen* VornFileSFM::FindScreen(const std::string& name) const {
  if (name == kPersonalProfile) return m_personal.get();
  return GetScreen(FindScreenIndex(name));
}

int VornFileSFM::FindScreenIndex(const std::string& name) const {
  for (int i = 0; i < GetScreenCount(); ++i) {
    if (m_screens[static_cast<size_t>(i)]->GetID() == name) return i;
  }
  return -1;
}

VornSearchScreen* VornFileSFM::GetScreen(int index) const {
  if (index == -1) return m_personal.get();
  return index >= 0 && index < GetScreenCount() ? m_screens[static_cast<size_t>(index)].get() : nullptr;
}

// ---- Project files -----------------------------------------------------------------------

CVornFileCFG* VornFileSFM::GetProject() {
  if (m_project != nullptr) return m_project;
  std::string path;
  // Nothing is stored on cancel or a failed load, so the next call asks the user again.
  if (!GetUserPrompts().ChooseFile("Open Associated Project", "Orvex Projects (.cfg)|*.cfg||", path)) return nullptr;
  auto project = std::make_unique<CVornFileCFG>();
  if (!project->Load(path)) {
    WarnNotLoaded("Project file '%.1024s' cannot be loaded.", path);
    return nullptr;
  }
  // The unique_ptr frees the project on the failure path above. Once released, the raw pointer is
  // deleted only through the flag, so the two lines belong together.
  m_project = project.release();
  m_ownsProject = 1;
  return m_project;
}

CVornFileINI* VornFileSFM::GetFieldList() {
  if (m_fields != nullptr) return m_fields;
  // With no project set, this opens the file dialog, so asking for the field list can prompt the
  // user. PeekFieldList does not.
  CVornFileCFG* project = GetProject();
  const std::string path = project != nullptr ? project->GetFileINI() : std::string();
  if (path.empty()) return nullptr;
  auto fields = std::make_unique<CVornFileINI>();
  if (!IsReadableFile(path) || !fields->Load(path)) {
    WarnNotLoaded("File '%.1024s' cannot be loaded.", path);
    return nullptr;
  }
  // Ownership passes to the member and its flag as in GetProject.
  m_fields = fields.release();
  m_ownsFields = 1;
  return m_fields;
}

int VornFileSFM::GetDictionaryWord(int, std::string& word) {
  word.clear();
  m_notice = kNoDictionaryNotice;
  return 0;
}

int VornFileSFM::OnOpenResult(VornSearchControl&) {
  // The member is tested directly because GetProject would open a file dialog when there is no
  // project.
  m_notice = m_project == nullptr ? kNoProjectNotice : kNoSearchServerNotice;
  return 1;
}

// Nothing in this library shows screens on request.
int VornFileSFM::OnScreenChange(VornSearchScreen*, int) { return 0; }

}  // namespace vorn::calvora
