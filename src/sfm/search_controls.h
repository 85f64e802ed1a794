#pragma once
// The other controls of a search screen: label, edit (the input box of a
// search field), bitmap, frame, radio button, list of searches and list of
// previous searches.
//
// Keys after the common ones (missing: the value in brackets; "required"
// fails the load):
//   label               Background Picture [""], Transparent (required),
//                       HREF [""]
//   edit                Transparent (required)
//   bitmap              Picture [""], Stretch [NO], HREF [""]
//   frame               none
//   radio button        "Radio button check" (array), Group box number [0],
//                       If radio checked [NO]
//   list                List Type [0], Use Display List (required), Search
//                       List (array, required), Display List (array, only
//                       with Use Display List; required then)
//   previous searches   Transparent (required)
#include <memory>
#include <string>
#include <vector>

#include "sfm/search_control.h"

namespace vorn::calvora {

inline constexpr int kPropPicture = 21;   // label: Background Picture; bitmap: Picture
inline constexpr int kPropTransparent = 22;  // label, edit, previous searches (bitmap: Stretch)
inline constexpr int kPropHREF = 23;
inline constexpr int kPropRadioGroup = 21;
inline constexpr int kPropRadioAction = 22;
inline constexpr int kPropRadioChecked = 23;

// Group numbers a radio button can take.
inline constexpr int kMaxRadioGroup = 15;

class VornSearchLabel : public VornSearchControl {
 public:
  VornSearchLabel() = default;
  // Common fields (not bound), the background picture and Transparent.
  VornSearchLabel(const ControlParams& params, const std::string& picture, int transparent);
  VornSearchLabel(const VornSearchLabel& other) = default;

  int Load(INIWorker& worker) override;
  int Save(INIWorker& worker) const override;
  int CreateWnd(WindowHost* host, int live) override;
  std::unique_ptr<VornSearchControl> Clone() const override;
  const PropertyTable& GetPropertyTable() const override { return Properties(); }

  const std::string& GetStoredPicture() const { return m_picture; }
  std::string GetPicturePath() const;
  int IsTransparent() const { return m_transparent; }
  const std::string& GetHREF() const { return m_href; }
  void SetHREF(const std::string& href) { m_href = href; }

 private:
  static const PropertyTable& Properties();
  std::string m_picture;
  int m_transparent = 0;
  std::string m_href;
};

class VornSearchEdit : public VornSearchControl {
 public:
  VornSearchEdit() { m_bound = 1; }
  // Common fields (bound, Text Vertical Align bottom; a centred horizontal
  // alignment becomes left), then Transparent.
  VornSearchEdit(const ControlParams& params, int transparent);
  VornSearchEdit(const VornSearchEdit& other) = default;

  int Load(INIWorker& worker) override;
  int Save(INIWorker& worker) const override;
  int CreateWnd(WindowHost* host, int live) override;
  std::unique_ptr<VornSearchControl> Clone() const override;
  const PropertyTable& GetPropertyTable() const override { return Properties(); }
  int InsertDictionaryWord(int field) override;
  int AcceptsDictionaryWord() const override { return 1; }
  int InsertDictionaryEntry(int field, int controlField) override;
  std::string GetDisplayText() const override { return m_live ? m_text : m_designText; }

  // Live: takes a new text (leading blanks removed); 1.
  int SetText(const std::string& text);
  int IsTransparent() const { return m_transparent; }
  const std::string& GetDesignText() const { return m_designText; }

 private:
  static const PropertyTable& Properties();
  void MakeDesignText(const char* unnamedFormat);
  int m_transparent = 0;
  std::string m_designText;
};

class VornSearchBitmap : public VornSearchControl {
 public:
  VornSearchBitmap() = default;
  VornSearchBitmap(const VornSearchBitmap& other) = default;

  int Load(INIWorker& worker) override;
  int Save(INIWorker& worker) const override;
  int CreateWnd(WindowHost* host, int live) override;
  std::unique_ptr<VornSearchControl> Clone() const override;
  const PropertyTable& GetPropertyTable() const override { return Properties(); }

  const std::string& GetStoredPicture() const { return m_picture; }
  std::string GetPicturePath() const;
  void SetPicture(const std::string& path);
  int IsStretch() const { return m_stretch; }
  const std::string& GetHREF() const { return m_href; }
  void SetHREF(const std::string& href) { m_href = href; }

 private:
  static const PropertyTable& Properties();
  std::string m_picture;
  int m_stretch = 0;
  std::string m_href;
};

class VornSearchFrame : public VornSearchControl {
 public:
  VornSearchFrame() = default;
  VornSearchFrame(const VornSearchFrame& other) = default;

  int Load(INIWorker& worker) override;
  int Save(INIWorker& worker) const override;
  int CreateWnd(WindowHost* host, int live) override;
  std::unique_ptr<VornSearchControl> Clone() const override;
  void Draw(Painter& painter) override;
  const PropertyTable& GetPropertyTable() const override { return Properties(); }

 private:
  static const PropertyTable& Properties();
};

class VornSearchRadioButton : public VornSearchControl {
 public:
  VornSearchRadioButton() = default;
  VornSearchRadioButton(int group, int checked) : m_group(group), m_checked(checked) {}
  VornSearchRadioButton(const VornSearchRadioButton& other) = default;

  int Load(INIWorker& worker) override;
  int Save(INIWorker& worker) const override;
  int CreateWnd(WindowHost* host, int live) override;
  std::unique_ptr<VornSearchControl> Clone() const override;
  void AfterLoad() override;
  void Draw(Painter& painter) override;
  const PropertyTable& GetPropertyTable() const override { return Properties(); }

  int GetGroup() const { return m_group; }
  int IsChecked() const { return m_checked; }
  // Live: the user checked the button. It becomes the checked one of its
  // group on the screen (the others are cleared) and runs its check lines;
  // a failed run is shown to the user once.
  void OnChecked();
  const std::vector<std::string>& GetCheckLines() const { return m_checkLines; }
  void SetCheckLines(const std::vector<std::string>& lines) { m_checkLines = lines; }

 private:
  static const PropertyTable& Properties();
  void RunCheckLines();

  std::vector<std::string> m_checkLines;
  int m_group = 1;
  int m_checked = 0;
};

class VornSearchList : public VornSearchControl {
 public:
  VornSearchList() { m_bound = 1; }
  // Copies the list type, the display flag and the two lists; no current item.
  VornSearchList(const VornSearchList& other);

  int Load(INIWorker& worker) override;
  int Save(INIWorker& worker) const override;
  int CreateWnd(WindowHost* host, int live) override;
  std::unique_ptr<VornSearchControl> Clone() const override;

  int GetListType() const { return m_listType; }
  int IsUseDisplayList() const { return m_useDisplay; }
  const std::vector<std::string>& GetSearchList() const { return m_search; }
  const std::vector<std::string>& GetDisplayList() const { return m_display; }
  void SetLists(const std::vector<std::string>& search, const std::vector<std::string>& display, int useDisplay) {
    m_search = search;
    m_display = display;
    m_useDisplay = useDisplay;
  }

 private:
  int m_listType = 1;
  int m_useDisplay = 0;
  std::vector<std::string> m_search;
  std::vector<std::string> m_display;
  std::vector<std::string> m_third;
  int m_current = -1;
};

class CVornSearchPrevSrch : public VornSearchControl {
 public:
  CVornSearchPrevSrch() { m_bound = 1; }
  CVornSearchPrevSrch(const CVornSearchPrevSrch& other) = default;

  int Load(INIWorker& worker) override;
  int Save(INIWorker& worker) const override;
  int CreateWnd(WindowHost* host, int live) override;
  std::unique_ptr<VornSearchControl> Clone() const override;
  const PropertyTable& GetPropertyTable() const override { return Properties(); }

  int IsTransparent() const { return m_transparent; }

 private:
  static const PropertyTable& Properties();
  int m_transparent = 0;
};

// "Search <field name>", or the format with the number when the form set
// has no such field.
std::string FieldDesignText(const VornSearchControl& control, const char* unnamedFormat);
// The text with its leading blanks removed.
std::string TrimLeadingBlanks(const std::string& text);

}  // namespace vorn::calvora
