#pragma once
// VornFileSFM: a form set, the container of search screens saved as a
// project's form-set file (".sfm", see docs/formats/form-set.md), and the
// default-screen wizard that fills it from the project's field list.
//
// File layout: section "Screens" with "Show Tabs" (YES/NO), "Number" (of
// screens), "Web Style", "Export Directory"; then "Screen 1" ... "Screen
// <Number>", each written by VornSearchScreen::Save with its children's
// sections. The personal-profile screen and the wizard fields are not
// written.
//
// Ownership: the form set owns its screens and its personal-profile screen;
// it deletes the project, field list and look file only when it loaded them
// itself (the objects given to it stay the caller's). One thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CVornFileCFG;
class CVornFileINI;
class CVornFileLCL;

namespace vorn::calvora {

class VornSearchControl;
class VornSearchScreen;

// Screens beyond this many are not read from a file.
inline constexpr int kMaxScreens = 256;
// A form set read from a file is at most this large, and none of its lines
// (a key and its value) longer: a default form set is a few kilobytes, and a
// huge file or a label of megabytes would hold the program for seconds.
inline constexpr uint64_t kMaxFormSetBytes = uint64_t{4} << 20;
inline constexpr size_t kMaxFormSetLine = size_t{64} << 10;

// The look and geometry of the default screen (lengths in screen pixels,
// colours RGB with red in the low byte).
struct DefaultScreenLayout {
  uint32_t screenBackground;
  int firstRowTop;
  int rowHeight;
  int rowGap;
  int bottomMargin;
  int buttonWidth;
  int controlHeight;
  uint32_t controlBackground;
  uint32_t controlForeground;
  int labelLeft;
  int labelRight;
  const char* screenWebFont;
  const char* screenFont;
  int screenFontSize;
  const char* controlWebFont;
  const char* controlFont;
  int controlFontSize;
  int screenWidth;
  int labelMirrorOffset;
  int editLeft;
  int dictionaryButtonLeft;
  int editWidth;
  int dictionaryButtonWidth;
  const char* dictionaryAction;
  const char* resetAction;
  const char* searchCaption;
  const char* resetCaption;
  const char* dictionaryCaption;
  const char* screenPicture;
  uint32_t labelForeground;
  uint32_t labelBackground;
};

// The built-in layout of the default screen.
extern const DefaultScreenLayout kDefaultScreenLayout;

// Field-rule bits of fields that never get a row on the default screen:
// "NOINDEX", "ID", "Link", "Entry".
inline constexpr uint32_t kNoFormFieldRules = 0x00E00020;

class VornFileSFM {
 public:
  static constexpr const char* kPersonalProfile = "Personal Profile";

  VornFileSFM();
  // The objects stay the caller's.
  VornFileSFM(CVornFileCFG* project, CVornFileINI* fields);
  ~VornFileSFM();
  VornFileSFM(const VornFileSFM&) = delete;
  VornFileSFM& operator=(const VornFileSFM&) = delete;

  // ---- File
  // Sets the path and writes; on failure the previous path comes back.
  int SaveAs(const std::string& path);
  // Replaces the file at the current path in one atomic write. 1 on
  // success; a failed write raises VornINIException (the previous file
  // stays whole) or gives 0.
  int Write();
  // Reads a form set: the screens of the file replace the current ones
  // only when every screen loaded. Never raises. 1 or 0; after 0,
  // GetLoadError says why in words for the user. A UTF-8 byte-order mark
  // at the start is read past.
  int Load(const std::string& path);
  const std::string& GetLoadError() const { return m_loadError; }
  const std::string& GetPath() const { return m_path; }

  // ---- Screens
  int GetScreenCount() const { return static_cast<int>(m_screens.size()); }
  // Inserts at position, or appends when the array is empty or the
  // position is out of range.
  void InsertScreen(std::unique_ptr<VornSearchScreen> screen, int position);
  // "Personal Profile" gives the personal-profile screen; else the first
  // screen whose ID equals the name exactly; null when none.
  VornSearchScreen* FindScreen(const std::string& name) const;
  // The first screen whose ID equals the name exactly; -1 when none.
  int FindScreenIndex(const std::string& name) const;
  // -1 gives the personal-profile screen; an index out of range null.
  VornSearchScreen* GetScreen(int index) const;
  VornSearchScreen* GetPersonalProfileScreen() const { return m_personal.get(); }

  // ---- Project files
  // The project; without one the user is asked for a ".cfg" file, which the
  // form set then loads and owns (null when none is chosen or it does not
  // load).
  CVornFileCFG* GetProject();
  CVornFileCFG* PeekProject() const { return m_project; }
  // The field list; without one, the project's field-definition file is
  // loaded and owned (null without a path or when it does not load).
  CVornFileINI* GetFieldList();
  CVornFileINI* PeekFieldList() const { return m_fields; }
  // The look file used to store picture paths relative to it (not owned).
  void SetLookFile(CVornFileLCL* look) { m_look = look; }
  CVornFileLCL* GetLookFile() const { return m_look; }

  // ---- Hooks of the controls
  // A dictionary word of a field for an edit or combo: none here (0, and
  // the notice says why).
  int GetDictionaryWord(int field, std::string& word);
  // A control's Open Result: nothing here runs a search or shows a result
  // list; the notice says why (no project, no search server). The script
  // goes on (1).
  int OnOpenResult(VornSearchControl& control);
  // What a hook could not do for the user's last action, in words for the
  // user (empty when nothing); a button clears it before its script runs.
  const std::string& GetNotice() const { return m_notice; }
  void SetNotice(std::string text) { m_notice = std::move(text); }
  // A screen asks to be shown: 0 (nothing here shows screens).
  int OnScreenChange(VornSearchScreen* screen, int value);

  // ---- Settings kept in the file
  int IsShowTabs() const { return m_showTabs; }
  void SetShowTabs(int on) { m_showTabs = on ? 1 : 0; }
  const std::string& GetWebStyle() const { return m_webStyle; }
  void SetWebStyle(const std::string& style) { m_webStyle = style; }
  const std::string& GetExportDirectory() const { return m_exportDir; }
  void SetExportDirectory(const std::string& folder) { m_exportDir = folder; }

  // ---- Default-screen wizard
  // Builds one screen from the project's searchable fields (layout null:
  // kDefaultScreenLayout) and appends it. 1 when a screen was added; 0 for
  // no field list, no field or no usable field.
  int CreateDefaultScreen(const DefaultScreenLayout* layout);
  // The fields the wizard put on its screen, in screen order.
  const std::vector<uint32_t>& GetWizardFields() const { return m_wizardFields; }

 private:
  std::string m_path;
  std::string m_loadError;
  std::vector<std::unique_ptr<VornSearchScreen>> m_screens;
  CVornFileCFG* m_project = nullptr;
  CVornFileINI* m_fields = nullptr;
  CVornFileLCL* m_look = nullptr;
  int m_ownsProject = 0;
  int m_ownsFields = 0;
  int m_showTabs = 0;
  std::unique_ptr<VornSearchScreen> m_personal;
  std::vector<uint32_t> m_wizardFields;
  std::string m_webStyle;
  std::string m_exportDir;
  std::string m_notice;
};

// The notices of the hooks above and of the proximity button.
inline constexpr const char* kNoProjectNotice =
    "No project: the form set has no project file beside it (the project's .cfg), so nothing can be searched.";
inline constexpr const char* kNoSearchServerNotice =
    "No search server: this program shows the search screen but does not search. "
    "Search from the project's search page in a browser.";
inline constexpr const char* kNoDictionaryNotice =
    "No search server: the dictionary of a field cannot be listed here. "
    "Open it from the project's search page in a browser.";
inline constexpr const char* kNoProximityNotice =
    "The proximity assistant opens from the project's search page in a browser.";

}  // namespace vorn::calvora
